// The application object: the program is one modal dialog.
#pragma once

#include <string>
#include <utility>

#include <wx/app.h>

class CInspectorApp : public wxApp {
public:
    CInspectorApp() = default;
    // `startFile`: the argument's bytes (UTF-8 on Windows), listed as soon as
    // the dialog shows; empty for none.
    explicit CInspectorApp(std::string startFile) : m_startFile(std::move(startFile)) {}

    // Reports a missing display in one line instead of the toolkit's own.
    bool Initialize(int& argc, wxChar** argv) override;
    // The command line is answered before the toolkit starts; wx's own
    // parser would refuse the file as an unexpected parameter.
    bool OnInit() override { return true; }
    // Runs the main dialog on its own loop and ends the program with it.
    int OnRun() override;

private:
    void OnHelp(wxCommandEvent& event);

    std::string m_startFile;

    wxDECLARE_NO_COPY_CLASS(CInspectorApp);
    wxDECLARE_EVENT_TABLE();
};

// The start file as the dialog takes it, a whole path, from the argument;
// each platform's start-up file defines it.
wxString StartFilePath(const std::string& argument);

// The help file named like the program, with ".HLP" in place of its extension.
wxString HelpFilePath(const wxString& programPath);

// The message shown when the help file cannot be opened: it is not there, or
// no program on the system opens it.
wxString HelpFailureMessage(const wxString& helpPath, bool exists);

// Looks for the program's help file and opens it, or tells the user that
// there is none; `owner` owns the message box.
void ShowProgramHelp(wxWindow* owner);
