// Fennix's entry on Windows: WinMain reads the wide command line as UTF-8
// and goes the same start-up path as elsewhere. A Windows GUI program has no
// console, so the usage lines go nowhere unless standard error is redirected.
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <string>
#include <vector>

#include <wx/init.h>

#include "app/inspector_app.h"
#include "app/start_arguments.h"
#include "translation/console_catalogs.h"

wxIMPLEMENT_APP_NO_MAIN(CInspectorApp);

namespace {

std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(wxString(wide[i]).utf8_string());
    ::LocalFree(wide);
    return args;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    fennix::translation::UseConsoleCatalogs();
    return fennix::StartFennix(
        Arguments(), [instance, show](const std::optional<std::string>& file) {
            wxApp::SetInstance(new CInspectorApp(file ? *file : std::string()));
            const int status = wxEntry(instance, nullptr, nullptr, show);
            return status < 0 ? 1 : status;
        });
}
