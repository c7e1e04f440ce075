/*
 * Carries the application from toolkit start to the end of its one dialog. Initialize reports a
 * failed start on standard error; otherwise OnRun sets up the translations, builds the main dialog
 * and stays in its modal loop. Help commands go through OnHelp to ShowProgramHelp, which opens the
 * help file or explains why it cannot.
 */
#include "app/inspector_app.h"

#include <cstdio>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/dialog_catalogs.h"
#include "app/main_dialog.h"
#include "translation/console_catalogs.h"
#include "translation/translate.h"

wxString HelpFilePath(const wxString& programPath) {
    wxFileName name(programPath);
    // /usr/bin/fennix gives /usr/bin/fennix.HLP; the capitals matter where file names are
    // case-sensitive.
    name.SetExt("HLP");
    return name.GetFullPath();
}

wxString HelpFailureMessage(const wxString& helpPath, bool exists) {
    const std::string path = helpPath.utf8_string();
    if (exists)
        return wxString::FromUTF8(
            fennix::translation::TrFormat("Cannot open the help file {1}.", {path}));
    return wxString::FromUTF8(
        fennix::translation::TrFormat("Cannot open the help file {1}: it does not exist.", {path}));
}

void ShowProgramHelp(wxWindow* owner) {
    const wxString helpPath = HelpFilePath(wxStandardPaths::Get().GetExecutablePath());
    const bool exists = wxFileName::FileExists(helpPath);
    // A missing file and a failed launch both fall through to the box; `exists` selects the
    // wording.
    if (exists && wxLaunchDefaultApplication(helpPath)) return;
    // The caption is the application's name, as for every box that gives none.
    wxMessageDialog box(owner, HelpFailureMessage(helpPath, exists), wxTheApp->GetAppName(),
                        wxOK | wxICON_ERROR | wxCENTRE);
    box.ShowModal();
}

bool CInspectorApp::Initialize(int& argCount, wxChar** args) {
    bool initialized = false;
    {
        // Silences wx's log only while the toolkit starts; the scope ends before the message
        // below.
        wxLogNull quiet;
        initialized = wxApp::Initialize(argCount, args);
    }
    if (!initialized) {
        const char* display = std::getenv("DISPLAY");
        const wxString program = argCount > 0 ? wxFileName(args[0]).GetName() : wxString("fennix");
        // OnRun, which sets the dialog's catalogs, is not reached after a failed start, so the
        // console's are used.
        fennix::translation::UseConsoleCatalogs();
        const std::string message =
            display != nullptr
                ? fennix::translation::TrFormat("cannot open the display (DISPLAY is {1})",
                                                {display})
                : fennix::translation::Tr("cannot open the display (DISPLAY is not set)");
        std::fprintf(stderr, "%s: %s\n", program.utf8_str().data(), message.c_str());
    }
    return initialized;
}

int CInspectorApp::OnRun() {
    UseDialogCatalogs();
    CMainDialog dialog(nullptr);
    if (!dialog.IsBuilt()) {
        std::fprintf(stderr, "%s: cannot create the main dialog\n", GetAppName().utf8_str().data());
        return 1;
    }
    SetTopWindow(&dialog);
    // The load is only queued here and runs once the modal loop handles events.
    if (!m_startFile.empty()) dialog.LoadWhenShown(StartFilePath(m_startFile));
    dialog.ShowModal();
    // The dialog is a local object, so the application must drop its pointer before the dialog is
    // destroyed.
    SetTopWindow(nullptr);
    return 0;
}

void CInspectorApp::OnHelp(wxCommandEvent& event) {
    // The owner is null when the event does not come from a window.
    ShowProgramHelp(wxDynamicCast(event.GetEventObject(), wxWindow));
}

// clang-format off
wxBEGIN_EVENT_TABLE(CInspectorApp, wxApp)
    EVT_MENU(wxID_HELP, CInspectorApp::OnHelp)
wxEND_EVENT_TABLE()
