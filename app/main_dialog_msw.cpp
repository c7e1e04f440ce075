// Windows: the About entry in the real system menu, its WM_SYSCOMMAND, and the
// icon painted while minimised and shown while dragging.
#include "app/main_dialog.h"

#include <wx/msw/private.h>

#include "app/resource.h"
#include "res/string_table.h"

std::filesystem::path CMainDialog::FileSystemPath(const wxString& path) {
    return std::filesystem::path(path.ToStdWstring());
}

// The native list activates only a selected row on Enter, and keeps Enter
// from the dialog's key hook: the first row is selected and focused, and
// Ctrl+C copies every row while the selection is the one made here.
void CMainDialog::FocusFirstRow() {
    m_streamList.SetItemState(0, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                              wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    m_streamList.SetFocus();
    m_selectionFromLoad = true;
}

void CMainDialog::OnSelectionChanged(wxListEvent& event) {
    m_selectionFromLoad = false;
    event.Skip();
}

void CMainDialog::AddAboutToSystemMenu() {
    HMENU sysMenu = ::GetSystemMenu(GetHwnd(), FALSE);
    if (sysMenu == nullptr) return;
    const wxString about = LoadResString(IDS_ABOUTBOX);
    if (about.empty()) return;
    ::AppendMenuW(sysMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(sysMenu, MF_STRING, IDM_ABOUTBOX, about.wc_str());
}

WXLRESULT CMainDialog::MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) {
    const HICON icon = static_cast<HICON>(m_hIcon.GetHICON());
    switch (message) {
        case WM_SYSCOMMAND:
            if (OnSysCommand(static_cast<unsigned int>(wParam))) return 0;
            break;
        case WM_PAINT:
            if (::IsIconic(GetHwnd())) {
                PAINTSTRUCT ps;
                HDC dc = ::BeginPaint(GetHwnd(), &ps);
                ::SendMessageW(GetHwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
                RECT rect;
                ::GetClientRect(GetHwnd(), &rect);
                const int x = (rect.right - rect.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
                const int y = (rect.bottom - rect.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
                ::DrawIcon(dc, x, y, icon);
                ::EndPaint(GetHwnd(), &ps);
                return 0;
            }
            break;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<WXLRESULT>(icon);
    }
    return CTemplateDialog::MSWWindowProc(message, wParam, lParam);
}
