// Runs the GoogleTest cases of a GUI test program inside the program's own
// application object, so that commands sent to the application reach it.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>

#include "app/inspector_app.h"

wxIMPLEMENT_APP_NO_MAIN(CInspectorApp);

namespace {

// A failed wx assertion (an unexpected modal dialog among them) fails the test
// that runs, instead of opening the toolkit's own assertion box.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    wxSetAssertHandler(FailOnAssert);
    const int status = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
