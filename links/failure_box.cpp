/*
 * Shows a modal message whose Help button is relabelled to copy text, so wxID_HELP leads to the
 * clipboard and any other answer just returns.
 */
#include "links/failure_box.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace links {

void ShowFailureBox(wxWindow* parent, const wxString& message, const wxString& copyable,
                    const wxString& copyLabel) {
    const wxString caption = wxTheApp ? wxTheApp->GetAppName() : wxString();
    wxMessageDialog box(parent, message, caption, wxOK | wxHELP | wxICON_EXCLAMATION);
    box.SetHelpLabel(wxString::FromUTF8(fennix::translation::Tr(copyLabel.utf8_string().c_str())));
    if (box.ShowModal() != wxID_HELP) return;
    wxClipboardLocker locker;
    if (!locker) {
        wxBell();
        return;
    }
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(copyable));
    wxTheClipboard->Flush();  // the text stays when Fennix ends
}

}  // namespace links
