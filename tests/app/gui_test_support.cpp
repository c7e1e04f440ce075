/*
 * Drives the GUI tests by handing events straight to windows and by letting the toolkit work
 * between steps. Key presses and clicks are handled within the call, while queued work needs the
 * event loop to turn. Both waits for a dialog are limited to five seconds.
 */
#include "tests/app/gui_test_support.h"

#include <wx/stopwatch.h>
#include <wx/timer.h>

#include "tests/app/modal_expect.h"

#include <wx/app.h>
#include <wx/control.h>
#include <wx/utils.h>

void PumpEvents() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
}

std::vector<wxWindow*> ChildrenOf(const wxWindow& parent) {
    std::vector<wxWindow*> children;
    for (wxWindow* child : parent.GetChildren()) children.push_back(child);
    return children;
}

wxString UnwrappedLabel(const wxWindow& window) {
    wxString text = wxControl::RemoveMnemonics(window.GetLabel());
    text.Replace("\n", " ");
    return text;
}

int ExpectOpenChoice::OnInvoked(wxFileDialog* dlg) const {
    if (m_path.empty()) return m_id;
    dlg->SetPath(m_path);
    wxStopWatch waited;
    // The native chooser may take the path over later than SetPath returns, so it is polled before
    // the dialog is answered.
    while (dlg->GetPath() != m_path && waited.Time() < 5000) {
        wxYield();
        wxMilliSleep(5);
    }
    return m_id;
}

int RunModalWhile(wxDialog& dialog, std::function<void()> action) {
    wxTimer stuck;
    stuck.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (dialog.IsModal()) dialog.EndModal(-2);
    });
    // Timer and action are both set up first because ShowModal blocks; its own loop then runs
    // them.
    stuck.StartOnce(5000);
    dialog.CallAfter(action);
    return dialog.ShowModal();
}

void PressKey(wxWindow& window, int keyCode, int modifiers) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = keyCode;
    key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.m_altDown = (modifiers & wxMOD_ALT) != 0;
    key.SetEventObject(&window);
    window.ProcessWindowEvent(key);
}

void ClickButton(wxWindow& parent, wxWindowID id) {
    wxWindow* button = parent.FindWindow(id);
    // Without such a button nothing happens, and the caller's checks have to notice.
    if (button == nullptr) return;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}
