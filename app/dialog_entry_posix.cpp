// The dialog module's entry on POSIX systems: wxWidgets starts here, after
// the program has answered the command line.
#include <wx/init.h>

#include "app/dialog_module.h"
#include "app/inspector_app.h"
#include "codecs/cache/xdg_paths.h"

wxIMPLEMENT_APP_NO_MAIN(CInspectorApp);

extern "C" __attribute__((visibility("default"))) int fennix_run_dialog(const char* program,
                                                                        const char* file) {
    // Only the program's name reaches wx: the arguments are answered, and wx
    // would drop one that is not text in the locale's encoding, with a warning.
    char* argv[] = {const_cast<char*>(program), nullptr};
    int argc = 1;
    // Before the toolkit reads them (GLib keeps what it read first): a
    // relative one would put caches and registries under the current folder.
    fennix::codecs::DropRelativeXdgVariables();
    wxApp::SetInstance(new CInspectorApp(file != nullptr ? file : ""));
    const int status = wxEntry(argc, argv);
    // -1 when the toolkit could not start (no display): a failure like any other.
    return status < 0 ? 1 : status;
}
