// The main window of Fennix: path box, Load button, stream list, two links.
#pragma once

#include <memory>

#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/string.h>

#include "app/stream_details.h"
#include "app/stream_list_ctrl.h"
#include "app/template_dialog.h"
#include "links/link_label.h"

class wxFileDialog;

class CMainDialog : public CTemplateDialog {
public:
    explicit CMainDialog(wxWindow* parent = nullptr);

    // Empties the list and fills it with the streams of the file at `path`;
    // tells the user in a message box when the file cannot be opened.
    void ListStreams(const wxString& path);

    // The system command `id`: 16..31 (and any id with those low bits) open
    // the About box; true when it was handled here.
    bool OnSysCommand(unsigned int id);

    // The entries that the dialog adds to its system menu; where the desktop has
    // no system menu of its own, this is the dialog's context menu.
    std::unique_ptr<wxMenu> CreateSystemMenu() const;

    // The Open dialog of the Load command, built anew for every click.
    std::unique_ptr<wxFileDialog> CreateOpenDialog();

    CLinkLabel m_linkMicrosoft;
    CLinkLabel m_linkConexant;
    CStreamListCtrl m_streamList;
    wxString m_strPath;
    wxIcon m_hIcon;
    // The listed streams' codecs, their details box and tooltips.
    std::unique_ptr<CStreamDetails> m_details;

private:
    // Steps of the dialog's initialisation, run as it is first shown.
    void OnInitDialog(wxInitDialogEvent& event);
    void OnSystemMenuCommand(wxCommandEvent& event);
    void OnLoadClicked(wxCommandEvent& event);

    // Platform parts (main_dialog_msw.cpp, main_dialog_gtk.cpp): puts the About
    // entry where the desktop lets a window add to its system menu.
    void AddAboutToSystemMenu();
#ifdef __WXMSW__
    // System commands, the minimised icon and the drag icon.
    WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) override;
#else
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenuKey(wxKeyEvent& event);
#endif  // __WXMSW__

    wxDECLARE_NO_COPY_CLASS(CMainDialog);
    wxDECLARE_EVENT_TABLE();
};

// Appends the About entry (id 16, text `text`) after a separator, unless the
// text is empty; the separator is left out at the top of an empty menu.
void AppendAboutEntry(wxMenu& menu, const wxString& text);
