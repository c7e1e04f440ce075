// GTK and other desktops without a system menu that a window may extend: the
// About entry lives in the dialog's context menu instead, whose commands go to
// the same system-command handler (see the event table).
#include "app/main_dialog.h"

void CMainDialog::AddAboutToSystemMenu() {
    Bind(wxEVT_CONTEXT_MENU, &CMainDialog::OnContextMenu, this);
    Bind(wxEVT_CHAR_HOOK, &CMainDialog::OnMenuKey, this);
}

void CMainDialog::OnContextMenu(wxContextMenuEvent& event) {
    // A right click on the dialog itself, outside its controls, or the keyboard.
    const bool fromKeyboard = event.GetPosition() == wxDefaultPosition;
    if (event.GetEventObject() != this && !fromKeyboard) {
        event.Skip();
        return;
    }
    const std::unique_ptr<wxMenu> menu = CreateSystemMenu();
    if (m_details) m_details->InsertMenuEntry(*menu);
    if (menu->GetMenuItemCount() > 0) PopupMenu(menu.get());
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
