#include "app/main_dialog.h"

#include <array>
#include <filesystem>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/valtext.h>

#include "app/about_box.h"
#include "app/file_drop_target.h"
#include "app/open_file_filter.h"
#include "app/resource.h"
#include "links/link_addresses.h"
#include "res/app_icon.h"
#include "res/link_cursor.h"
#include "res/string_table.h"
#include "rows/list_format.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"
#include "translation/translate.h"

namespace {
constexpr int kColumnCount = 5;

wxString ColumnTitle(int column) {
    // "Nivea" and the blank after "Durée" are the product's own titles, not typos.
    static const std::array<const char*, kColumnCount> titles{"Type", "PourCC", "Taux", "Nivea",
                                                              "Durée "};
    return wxString::FromUTF8(titles[static_cast<std::size_t>(column)]);
}

// Control `id` made by the link's own two-step creation.
ControlBinding BindLink(int id, CLinkLabel& link) {
    return {id,
            [&link](wxWindow* parent, const fennix::ControlTemplate& c, const wxPoint& pos,
                    const wxSize& size) -> wxWindow* {
                return link.Create(parent, WxIdOf(c.id), wxString::FromUTF8(c.text), pos, size,
                                   WxStyleOf(c))
                           ? &link
                           : nullptr;
            }};
}

bool IsWithin(const wxWindow* window, const wxWindow& ancestor) {
    for (; window != nullptr; window = window->GetParent())
        if (window == &ancestor) return true;
    return false;
}

}  // namespace

void AppendAboutEntry(wxMenu& menu, const wxString& text) {
    if (text.empty()) return;
    if (menu.GetMenuItemCount() > 0) menu.AppendSeparator();
    menu.Append(IDM_ABOUTBOX, text);
}

CMainDialog::CMainDialog(wxWindow* parent) : m_hIcon(LoadAppIcon()) {
    // Data exchange order: the two links, then the list; the path box goes
    // through its validator.
    const std::array<ControlBinding, 3> bindings{{
        BindLink(IDC_LINK_MICROSOFT, m_linkMicrosoft),
        BindLink(IDC_LINK_CONEXANT, m_linkConexant),
        {IDC_STREAM_LIST,
         [this](wxWindow* owner, const fennix::ControlTemplate& c, const wxPoint& pos,
                const wxSize& size) -> wxWindow* {
             // Several rows may be selected, so that they can be copied together.
             if (!m_streamList.Create(owner, WxIdOf(c.id), pos, size,
                                      WxStyleOf(c) & ~long{wxLC_SINGLE_SEL}))
                 return nullptr;
             m_streamList.SetLabel(wxString::FromUTF8(c.text));
             return &m_streamList;
         }},
    }};
    if (!CreateFromTemplate(parent, IDD_FENNIX_DIALOG, bindings)) return;
    m_details = std::make_unique<CStreamDetails>(*this, m_streamList);
    if (wxWindow* path = FindWindow(IDC_PATH))
        path->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strPath));
    Bind(wxEVT_CHAR_HOOK, &CMainDialog::OnKeys, this);
#ifdef __WXMSW__
    m_streamList.Bind(wxEVT_LIST_ITEM_SELECTED, &CMainDialog::OnSelectionChanged, this);
    m_streamList.Bind(wxEVT_LIST_ITEM_DESELECTED, &CMainDialog::OnSelectionChanged, this);
#endif
    AcceptDroppedFiles();
    // Placed before it is shown: centred in the screen's work area.
    Centre();
}

void CMainDialog::OnInitDialog(wxInitDialogEvent& WXUNUSED(event)) {
    TransferDataToWindow();
    // wx sends this each time the dialog is shown; the rest is done once.
    if (m_streamList.GetColumnCount() > 0) return;
    AddAboutToSystemMenu();
    SetIcons(LoadAppIcons());
    InsertColumns();
    AssignLinks();
    // The first tab stop, "&Quitter", as a dialog's initial focus.
    if (wxWindow* quit = FindWindow(wxID_OK)) quit->SetFocus();
}

void CMainDialog::InsertColumns() {
    // The list holds no rows yet, and a wx report list always selects whole
    // rows: the columns are all there is to set up.
    // Columns of a fifth of the list's window width, border included.
    const int width = m_streamList.GetSize().x / kColumnCount;
    for (int column = 0; column < kColumnCount; ++column)
        m_streamList.InsertColumn(column, ColumnTitle(column), wxLIST_FORMAT_LEFT, width);
}

void CMainDialog::AssignLinks() {
    m_linkConexant.AssignUrl(links::kConexantUrl);
    m_linkConexant.SetPointer(LoadLinkCursor());
    m_linkMicrosoft.AssignUrl(links::kMicrosoftUrl);
    m_linkMicrosoft.SetPointer(LoadLinkCursor());
}

bool CMainDialog::OnSysCommand(unsigned int id) {
    if ((id & 0xFFF0) != IDM_ABOUTBOX) return false;
    CAboutBox about(this);
    if (about.IsBuilt())
        about.ShowModal();
    else
        wxMessageDialog(this,
                        wxString::FromUTF8(fennix::translation::Tr("Cannot show the About box.")),
                        wxTheApp->GetAppName(), wxOK | wxICON_ERROR | wxCENTRE)
            .ShowModal();
    return true;
}

std::unique_ptr<wxMenu> CMainDialog::CreateSystemMenu() const {
    auto menu = std::make_unique<wxMenu>();
    AppendAboutEntry(*menu, LoadResString(IDS_ABOUTBOX));
    return menu;
}

std::unique_ptr<wxMenu> CMainDialog::CreateContextMenu() const {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(IDM_COPY_ROWS, wxString::FromUTF8(fennix::translation::Tr("Copy rows")));
    if (m_details) m_details->AppendMenuEntry(*menu);
    if (m_aboutInContextMenu) AppendAboutEntry(*menu, LoadResString(IDS_ABOUTBOX));
    return menu;
}

void CMainDialog::OnSystemMenuCommand(wxCommandEvent& event) {
    if (!OnSysCommand(static_cast<unsigned int>(event.GetId()))) event.Skip();
}

void CMainDialog::OnContextMenu(wxContextMenuEvent& event) {
    // The path box has the toolkit's own editing menu.
    const wxWindow* pathBox = FindWindow(IDC_PATH);
    const auto* source = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (pathBox != nullptr && IsWithin(source, *pathBox)) {
        event.Skip();
        return;
    }
    const std::unique_ptr<wxMenu> menu = CreateContextMenu();
    PopupMenu(menu.get());
}

void CMainDialog::OnKeys(wxKeyEvent& event) {
    const bool ctrl = event.GetModifiers() == wxMOD_CONTROL;
    if (ctrl && event.GetKeyCode() == 'O') {
        wxCommandEvent load(wxEVT_BUTTON, IDC_LOAD);
        load.SetEventObject(this);
        OnLoadClicked(load);
        return;
    }
    // The key reaches the dialog first, from the window that has the focus.
    const auto* source = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (ctrl && event.GetKeyCode() == 'C' && IsWithin(source, m_streamList)) {
        CopyRows();
        return;
    }
    if (event.GetKeyCode() == WXK_RETURN && event.GetModifiers() == wxMOD_NONE &&
        IsWithin(source, m_streamList) && OpenFocusedRow())
        return;
    event.Skip();
}

// Enter on the focused row opens its details even when no row is selected,
// as right after a file is listed (the list itself activates only a
// selected one).
bool CMainDialog::OpenFocusedRow() {
    if (!m_details || m_streamList.GetSelectedItemCount() > 0) return false;
    return m_details->ShowFor(m_streamList.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

std::unique_ptr<wxFileDialog> CMainDialog::CreateOpenDialog() {
    auto dialog = std::make_unique<wxFileDialog>(
        this, wxString(), m_lastFolder, "default.avi",
        OpenFileFilter("AVI files (*.AVI)|*.AVI|All files (*.*)|*.*|" + VideoFilesFilter()),
        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    dialog->SetFilterIndex(0);
    // The message is the title on every port; Windows' dialog ignores SetTitle.
    dialog->SetMessage("Load a media file");
    return dialog;
}

void CMainDialog::OnLoadClicked(wxCommandEvent& WXUNUSED(event)) {
    const std::unique_ptr<wxFileDialog> open = CreateOpenDialog();
    if (open->ShowModal() != wxID_OK) return;
    // The whole path, however long.
    const wxString path = open->GetPath();
    if (path.empty()) return;
    LoadFile(path);
}

void CMainDialog::LoadWhenShown(const wxString& path) {
    CallAfter([this, path] { LoadFile(path); });
}

void CMainDialog::LoadFile(const wxString& path) {
    m_strPath = path;
    TransferDataToWindow();
    m_lastFolder = wxFileName(path).GetPath();
    ListStreams(path);
}

void CMainDialog::AcceptDroppedFiles() {
    // Several files dropped at once: the first is loaded, as a viewer opens
    // the first of a selection.
    const auto loadFirst = [this](const wxArrayString& files) {
        const wxString first = files.front();
        // Loaded once the drop has ended, so that the source is not kept
        // waiting on a message box.
        CallAfter([this, first] { LoadFile(first); });
    };
    SetDropTarget(new CFileDropTarget(loadFirst));
    for (wxWindow* child : GetChildren()) child->SetDropTarget(new CFileDropTarget(loadFirst));
}

void CMainDialog::ListStreams(const wxString& path) {
    m_streamList.DeleteAllItems();
    if (m_details) m_details->Clear();
    m_listedPath = path;
    fennix::MediaFile file;
    file.Open(FileSystemPath(path));
    m_listed = fennix::BuildStreamTable(file);
    if (!m_listed.opened) {
        // No caption at all rather than the application's name, and no icon.
        wxMessageDialog box(this,
                            wxString::FromUTF8(fennix::OpenFailureMessage(path.utf8_string())),
                            wxString(), wxOK | wxCENTRE | wxICON_NONE);
        box.ShowModal();
        return;
    }
    for (const fennix::StreamRow& row : m_listed.rows)
        m_streamList.AddRow(row.type, row.handler, row.rate, row.scale, row.length);
    if (m_details) m_details->SetFile(file, m_listed, FileSystemPath(path));
    if (!m_listed.rows.empty()) FocusFirstRow();
}

wxString CMainDialog::RowsAsText() const {
    fennix::lister::FileListing chosen;
    chosen.shown = m_listedPath.utf8_string();
    chosen.table.opened = m_listed.opened;
    std::vector<fennix::StreamRow>& rows = chosen.table.rows;
    for (long item = -1;
         (item = m_streamList.GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
        if (static_cast<std::size_t>(item) < m_listed.rows.size())
            rows.push_back(m_listed.rows[static_cast<std::size_t>(item)]);
    if (rows.empty()) rows = m_listed.rows;
#ifdef __WXMSW__
    // The first row selected by the load is no choice of the user's.
    if (m_selectionFromLoad) rows = m_listed.rows;
#endif
    return wxString::FromUTF8(fennix::lister::FormatLines(chosen));
}

void CMainDialog::CopyRows() {
    const wxString text = RowsAsText();
    if (text.empty()) return;
    wxClipboardLocker clipboard;
    if (!clipboard) return;
    wxTheClipboard->SetData(new wxTextDataObject(text));
    // Kept after the program ends, as a paste elsewhere expects.
    wxTheClipboard->Flush();
}

void CMainDialog::OnCopyRows(wxCommandEvent& WXUNUSED(event)) {
    CopyRows();
}

// clang-format off
wxBEGIN_EVENT_TABLE(CMainDialog, CTemplateDialog)
    // The system menu's commands where there is no system menu of the
    // platform's own (see main_dialog_gtk.cpp).
    EVT_MENU_RANGE(IDM_ABOUTBOX, IDM_ABOUTBOX + 15, CMainDialog::OnSystemMenuCommand)
    EVT_BUTTON(IDC_LOAD, CMainDialog::OnLoadClicked)
    EVT_MENU(IDM_COPY_ROWS, CMainDialog::OnCopyRows)
    EVT_CONTEXT_MENU(CMainDialog::OnContextMenu)
    EVT_INIT_DIALOG(CMainDialog::OnInitDialog)
wxEND_EVENT_TABLE()
