#include "app/inspector_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/main_dialog.h"
#include "app/start_arguments.h"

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

bool CInspectorApp::OnInit() {
#ifdef __WXMSW__
    // WinMain hands over the command line here ("Open with" passes a file).
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(argv[i].utf8_string());
    const fennix::StartArguments start = fennix::ParseStartArguments(args);
    if (start.action != fennix::StartArguments::Action::Run) return false;
    if (start.file) m_startFile = wxFileName(wxString::FromUTF8(*start.file)).GetAbsolutePath();
#endif  // __WXMSW__
    return true;
}

int CInspectorApp::OnRun() {
    CMainDialog dialog(nullptr);
    if (!dialog.IsBuilt()) {
        std::fprintf(stderr, "%s: cannot create the main dialog\n", GetAppName().utf8_str().data());
        return 1;
    }
    SetTopWindow(&dialog);
    if (!m_startFile.empty()) dialog.LoadWhenShown(m_startFile);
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
