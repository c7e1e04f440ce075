#include "app/inspector_app.h"

#include <cstdio>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/main_dialog.h"

wxString HelpFilePath(const wxString& programPath) {
    wxFileName name(programPath);
    name.SetExt("HLP");
    return name.GetFullPath();
}

wxString HelpFailureMessage(const wxString& helpPath, bool exists) {
    if (exists) return wxString::Format("Cannot open the help file %s.", helpPath);
    return wxString::Format("Cannot open the help file %s: it does not exist.", helpPath);
}

void ShowProgramHelp(wxWindow* owner) {
    const wxString helpPath = HelpFilePath(wxStandardPaths::Get().GetExecutablePath());
    const bool exists = wxFileName::FileExists(helpPath);
    if (exists && wxLaunchDefaultApplication(helpPath)) return;
    // The caption is the application's name, as for every box that gives none.
    wxMessageDialog box(owner, HelpFailureMessage(helpPath, exists), wxTheApp->GetAppName(),
                        wxOK | wxICON_ERROR | wxCENTRE);
    box.ShowModal();
}

bool CInspectorApp::Initialize(int& argCount, wxChar** args) {
    bool initialized = false;
    {
        wxLogNull quiet;
        initialized = wxApp::Initialize(argCount, args);
    }
    if (!initialized) {
        const char* display = std::getenv("DISPLAY");
        const wxString program = argCount > 0 ? wxFileName(args[0]).GetName() : wxString("fennix");
        std::fprintf(stderr, "%s: cannot open the display (DISPLAY is %s)\n",
                     program.utf8_str().data(), display != nullptr ? display : "not set");
    }
    return initialized;
}

int CInspectorApp::OnRun() {
    CMainDialog dialog(nullptr);
    if (!dialog.IsBuilt()) {
        std::fprintf(stderr, "%s: cannot create the main dialog\n", GetAppName().utf8_str().data());
        return 1;
    }
    SetTopWindow(&dialog);
    if (!m_startFile.empty()) dialog.LoadWhenShown(StartFilePath(m_startFile));
    dialog.ShowModal();
    SetTopWindow(nullptr);
    return 0;
}

void CInspectorApp::OnHelp(wxCommandEvent& event) {
    ShowProgramHelp(wxDynamicCast(event.GetEventObject(), wxWindow));
}

// clang-format off
wxBEGIN_EVENT_TABLE(CInspectorApp, wxApp)
    EVT_MENU(wxID_HELP, CInspectorApp::OnHelp)
wxEND_EVENT_TABLE()
