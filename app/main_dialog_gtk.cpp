// GTK and other desktops without a system menu that a window may extend: the
// About entry ends the dialog's context menu instead, whose commands go to
// the same system-command handler (see the event table).
#include "app/main_dialog.h"

std::filesystem::path CMainDialog::FileSystemPath(const wxString& path) {
    return std::filesystem::path(path.fn_str().data());
}

void CMainDialog::AddAboutToSystemMenu() {
    m_aboutInContextMenu = true;
    Bind(wxEVT_CHAR_HOOK, &CMainDialog::OnMenuKey, this);
}

// Shift+F10 asks for the context menu as the Menu key does.
void CMainDialog::OnMenuKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT) {
        wxContextMenuEvent request(wxEVT_CONTEXT_MENU, GetId(), wxDefaultPosition);
        request.SetEventObject(this);
        ProcessWindowEvent(request);
        return;
    }
    event.Skip();
}
