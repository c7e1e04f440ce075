// The main window of Fennix: path box, Load button, stream list, two links.
#pragma once

#include <filesystem>
#include <memory>

#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/string.h>

#include "app/stream_details.h"
#include "app/stream_list_ctrl.h"
#include "app/template_dialog.h"
#include "links/link_label.h"
#include "streams/stream_table.h"

class wxFileDialog;

class CMainDialog : public CTemplateDialog {
public:
    explicit CMainDialog(wxWindow* parent = nullptr);

    // Empties the list and fills it with the streams of the file at `path`;
    // tells the user in a message box when the file cannot be opened.
    void ListStreams(const wxString& path);

    // Loads `path` as soon as the dialog runs, as if it had been chosen in
    // the Open dialog (the file named on the command line).
    void LoadWhenShown(const wxString& path);

    // The system command `id`: 16..31 (and any id with those low bits) open
    // the About box; true when it was handled here.
    bool OnSysCommand(unsigned int id);

    // The entries that the dialog adds to its system menu; where the desktop has
    // no system menu of its own, they end the dialog's context menu.
    std::unique_ptr<wxMenu> CreateSystemMenu() const;

    // The dialog's context menu: "Copy rows", then the system menu's entries
    // where they live here.
    std::unique_ptr<wxMenu> CreateContextMenu() const;

    // The Open dialog of the Load command, built anew for every click.
    std::unique_ptr<wxFileDialog> CreateOpenDialog();

    // The rows to copy (the selected ones, all when none is), as fennix-list
    // prints them; empty when the list shows nothing.
    wxString RowsAsText() const;

    // The listed streams' codecs, their details box and row tooltips.
    CStreamDetails& Details() { return *m_details; }

    // The path of the last chosen file, as the path box was last read.
    const wxString& Path() const { return m_strPath; }

private:
    // Steps of the dialog's initialisation, run as it is first shown.
    void OnInitDialog(wxInitDialogEvent& event);
    void InsertColumns();
    void AssignLinks();

    void OnSystemMenuCommand(wxCommandEvent& event);
    void OnLoadClicked(wxCommandEvent& event);
    void OnCopyRows(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnKeys(wxKeyEvent& event);
    bool OpenFocusedRow();

    // What the Load command does once it has a path: shows it, lists it and
    // remembers its folder for the next Open dialog.
    void LoadFile(const wxString& path);
    // Every window of the dialog accepts dropped files.
    void AcceptDroppedFiles();
    // Puts the rows to copy on the clipboard.
    void CopyRows();

    // Platform parts (main_dialog_msw.cpp, main_dialog_gtk.cpp): puts the About
    // entry where the desktop lets a window add to its system menu.
    void AddAboutToSystemMenu();
    // The path as the file calls take it: wide on Windows, the file system's
    // own bytes elsewhere.
    static std::filesystem::path FileSystemPath(const wxString& path);
    // Gives a just-listed file's first row the focus, so that Enter opens it.
    void FocusFirstRow();
#ifdef __WXMSW__
    // System commands, the minimised icon and the drag icon.
    WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) override;
    // A selection the user makes replaces the one FocusFirstRow made.
    void OnSelectionChanged(wxListEvent& event);
    bool m_selectionFromLoad = false;
#else
    void OnMenuKey(wxKeyEvent& event);
#endif  // __WXMSW__

    CLinkLabel m_linkMicrosoft;
    CLinkLabel m_linkConexant;
    CStreamListCtrl m_streamList;
    wxString m_strPath;
    wxIcon m_hIcon;

    // The file whose rows the list shows, and those rows, for copying.
    wxString m_listedPath;
    fennix::StreamTable m_listed;
    // Where the next Open dialog starts: the folder of the last file loaded.
    wxString m_lastFolder;
    std::unique_ptr<CStreamDetails> m_details;
    // Set where the About entry lives in the context menu.
    bool m_aboutInContextMenu = false;

    wxDECLARE_NO_COPY_CLASS(CMainDialog);
    wxDECLARE_EVENT_TABLE();
};

// Appends the About entry (id 16, text `text`) after a separator, unless the
// text is empty; the separator is left out at the top of an empty menu.
void AppendAboutEntry(wxMenu& menu, const wxString& text);
