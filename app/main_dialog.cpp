#include "app/main_dialog.h"

#include <array>
#include <filesystem>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/valtext.h>

#include "app/about_box.h"
#include "app/open_file_filter.h"
#include "app/resource.h"
#include "links/link_addresses.h"
#include "res/app_icon.h"
#include "res/link_cursor.h"
#include "res/string_table.h"
#include "streams/stream_table.h"

namespace {
constexpr int kColumnCount = 5;

wxString ColumnTitle(int column) {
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

// The path as the file calls take it: wide on Windows, the file system's own
// bytes elsewhere.
std::filesystem::path FileSystemPath(const wxString& path) {
#ifdef __WXMSW__
    return std::filesystem::path(path.ToStdWstring());
#else
    return std::filesystem::path(path.fn_str().data());
#endif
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
             if (!m_streamList.Create(owner, WxIdOf(c.id), pos, size, WxStyleOf(c))) return nullptr;
             m_streamList.SetLabel(wxString::FromUTF8(c.text));
             return &m_streamList;
         }},
    }};
    if (!CreateFromTemplate(parent, IDD_FENNIX_DIALOG, bindings)) return;
    if (wxWindow* path = FindWindow(IDC_PATH))
        path->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strPath));
    // Placed before it is shown: centred in the screen's work area.
    Centre();
}

void CMainDialog::OnInitDialog(wxInitDialogEvent& WXUNUSED(event)) {
    TransferDataToWindow();
    // wx sends this each time the dialog is shown; the rest is done once.
    if (m_streamList.GetColumnCount() > 0) return;

    AddAboutToSystemMenu();
    SetIcons(LoadAppIcons());

    // Columns of a fifth of the list's window width, border included.
    m_streamList.DeleteAllItems();
    const int width = m_streamList.GetSize().x / kColumnCount;
    for (int column = 0; column < kColumnCount; ++column)
        m_streamList.InsertColumn(column, ColumnTitle(column), wxLIST_FORMAT_LEFT, width);
    // A wx report list always selects whole rows.
    m_streamList.DeleteAllItems();

    m_linkConexant.AssignUrl(links::kConexantUrl);
    m_linkConexant.m_hPointer = LoadLinkCursor();
    m_linkMicrosoft.AssignUrl(links::kMicrosoftUrl);
    m_linkMicrosoft.m_hPointer = LoadLinkCursor();

    // The first tab stop, "&Quitter", as a dialog's initial focus.
    if (wxWindow* quit = FindWindow(wxID_OK)) quit->SetFocus();
}

bool CMainDialog::OnSysCommand(unsigned int id) {
    if ((id & 0xFFF0) != IDM_ABOUTBOX) return false;
    CAboutBox about(this);
    if (about.IsBuilt())
        about.ShowModal();
    else
        wxMessageDialog(this, "Cannot show the About box.", wxTheApp->GetAppName(),
                        wxOK | wxICON_ERROR | wxCENTRE)
            .ShowModal();
    return true;
}

std::unique_ptr<wxMenu> CMainDialog::CreateSystemMenu() const {
    auto menu = std::make_unique<wxMenu>();
    AppendAboutEntry(*menu, LoadResString(IDS_ABOUTBOX));
    return menu;
}

void CMainDialog::OnSystemMenuCommand(wxCommandEvent& event) {
    if (!OnSysCommand(static_cast<unsigned int>(event.GetId()))) event.Skip();
}

std::unique_ptr<wxFileDialog> CMainDialog::CreateOpenDialog() {
    auto dialog = std::make_unique<wxFileDialog>(
        this, wxString(), wxString(), "default.avi",
        OpenFileFilter("AVI files (*.AVI)|*.AVI|All files (*.*)|*.*"),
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
    m_strPath = path;
    TransferDataToWindow();
    ListStreams(path);
}

void CMainDialog::ListStreams(const wxString& path) {
    m_streamList.DeleteAllItems();
    const fennix::StreamTable table = fennix::ReadStreamTable(FileSystemPath(path));
    if (!table.opened) {
        // No caption at all rather than the application's name, and no icon.
        wxMessageDialog box(this,
                            wxString::FromUTF8(fennix::OpenFailureMessage(path.utf8_string())),
                            wxString(), wxOK | wxCENTRE | wxICON_NONE);
        box.ShowModal();
        return;
    }
    for (const fennix::StreamRow& row : table.rows)
        m_streamList.AddRow(row.type, row.handler, row.rate, row.scale, row.length);
}

// clang-format off
wxBEGIN_EVENT_TABLE(CMainDialog, CTemplateDialog)
    // The system menu's commands where there is no system menu of the
    // platform's own (see main_dialog_gtk.cpp).
    EVT_MENU_RANGE(IDM_ABOUTBOX, IDM_ABOUTBOX + 15, CMainDialog::OnSystemMenuCommand)
    EVT_BUTTON(IDC_LOAD, CMainDialog::OnLoadClicked)
    EVT_INIT_DIALOG(CMainDialog::OnInitDialog)
wxEND_EVENT_TABLE()
