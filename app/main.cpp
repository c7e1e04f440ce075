// Fennix's entry: the command line is read before any window opens.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <wx/init.h>

#include "app/inspector_app.h"
#include "app/start_arguments.h"

#ifdef __WXMSW__
// WinMain, which wx defines, starts the program; a Windows GUI program has
// no console to print a usage message on, and takes no options.
wxIMPLEMENT_APP(CInspectorApp);
#else
#include "console/standard_streams.h"

wxIMPLEMENT_APP_NO_MAIN(CInspectorApp);

namespace {

// The file named on the command line, as the Open dialog would give it: a
// whole path from the root.
wxString StartFile(const std::string& file) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(file, error);
    if (error) path = file;
    return wxString(path.c_str(), *wxConvFileName);
}

}  // namespace

int main(int argc, char** argv) {
    (void)fennix::console::GuardStandardStreams();
    const fennix::StartArguments start =
        fennix::ParseStartArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (start.action) {
        case fennix::StartArguments::Action::UsageError:
            std::fputs(fennix::kFennixUsage, stderr);
            return 2;
        case fennix::StartArguments::Action::ShowHelp:
            return std::fputs(fennix::kFennixUsage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0
                                                                                             : 1;
        case fennix::StartArguments::Action::Run:
            break;
    }
    // Made here so that it knows the file; wx takes it over.
    wxApp::SetInstance(new CInspectorApp(start.file ? StartFile(*start.file) : wxString()));
    return wxEntry(argc, argv);
}
#endif  // __WXMSW__
