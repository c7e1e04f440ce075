/*
 * Keeps what is known of each listed stream and shows it as a details box, a menu entry or a row
 * tooltip. SetFile fills three parallel vectors (streams, table rows, codec answers) whose index
 * is the list's row number, and the event handlers look rows up there. Codec answers are requested
 * when the file is set but read only when shown, as they may arrive later. Clear empties all of
 * this before a new file or registry is taken.
 */
#include "app/stream_details.h"

#include <wx/tooltip.h>

#include "app/file_health_box.h"
#include "app/stream_details_box.h"
#include "app/stream_details_text.h"
#include "translation/translate.h"

CStreamDetails::CStreamDetails(wxWindow& owner, wxListCtrl& list,
                               fennix::codecs::CodecLookup::Factory registry)
    : kMenuId(wxWindow::NewControlId()),
      m_owner(owner),
      m_list(list),
      m_lookup(std::make_unique<fennix::codecs::CodecLookup>(std::move(registry))) {
    m_list.Bind(wxEVT_LIST_ITEM_ACTIVATED, &CStreamDetails::OnActivated, this);
    // A generic list draws its rows in a child window: the mouse moves there.
    m_list.GetMainWindowOfCompositeControl()->Bind(wxEVT_MOTION, &CStreamDetails::OnMotion, this);
    m_owner.Bind(wxEVT_MENU, &CStreamDetails::OnMenu, this, kMenuId);
}

// Both windows are still called here, so they must outlive this object; the dialog declares its
// list before its details pointer, which is therefore destroyed first.
CStreamDetails::~CStreamDetails() {
    m_list.Unbind(wxEVT_LIST_ITEM_ACTIVATED, &CStreamDetails::OnActivated, this);
    m_list.GetMainWindowOfCompositeControl()->Unbind(wxEVT_MOTION, &CStreamDetails::OnMotion, this);
    m_owner.Unbind(wxEVT_MENU, &CStreamDetails::OnMenu, this, kMenuId);
    wxWindow::UnreserveControlId(kMenuId);
}

void CStreamDetails::UseRegistry(fennix::codecs::CodecLookup::Factory registry) {
    // The stored answers came from the old lookup, so they go before it does. Rows have no details
    // again until the next SetFile.
    Clear();
    m_lookup = std::make_unique<fennix::codecs::CodecLookup>(std::move(registry));
}

void CStreamDetails::SetFile(const fennix::MediaFile& file, const fennix::StreamTable& table,
                             const std::filesystem::path& path) {
    Clear();
    // A file that did not open leaves everything cleared, so no details of the previous file
    // remain.
    if (!table.opened) return;
    m_health = file.Health();
    m_path = path;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const fennix::StreamInfo* stream = file.GetStream(i);
        // Stopping at the first row without a stream keeps the three vectors equally long and in
        // step with the list.
        if (stream == nullptr) break;
        m_streams.push_back(*stream);
        m_rows.push_back(table.rows[i]);
        m_answers.push_back(m_lookup->Describe(*stream));
    }
}

void CStreamDetails::Clear() {
    m_streams.clear();
    m_rows.clear();
    m_answers.clear();
    m_health = {};
    m_path.clear();
    m_hovered = -1;
    m_list.GetMainWindowOfCompositeControl()->UnsetToolTip();
}

void CStreamDetails::AppendMenuEntry(wxMenu& menu) const {
    menu.Append(kMenuId, wxString::FromUTF8(fennix::translation::Tr("Stream &details...")));
    const long row = SelectedRow();
    // The lone row of a file without streams leaves the entry disabled; its health box opens by
    // activating the row.
    menu.Enable(kMenuId, row >= 0 && static_cast<size_t>(row) < m_streams.size());
}

bool CStreamDetails::ShowFor(long row) {
    // The one row of a file that lists no stream opens its health in words.
    if (row == 0 && m_streams.empty() && m_list.GetItemCount() == 1) {
        CFileHealthBox box(&m_owner, m_health);
        box.ShowModal();
        return true;
    }
    // Also turns away -1, which SelectedRow returns when nothing is selected.
    if (row < 0 || static_cast<size_t>(row) >= m_streams.size()) return false;
    const auto i = static_cast<size_t>(row);
    CStreamDetailsBox box(&m_owner, m_streams[i], m_rows[i], m_health, m_answers[i], *m_lookup);
    box.OfferRepair(m_path);
    box.ShowDevices(m_streams);
    box.ShowModal();
    return true;
}

wxString CStreamDetails::TooltipFor(long row) const {
    // A file without streams still tells how whole it is: an MP4 cut before its movie header.
    if (row == 0 && m_streams.empty() && m_list.GetItemCount() == 1)
        return wxString::FromUTF8(fennix::details::FileHealthText(m_health));
    if (row < 0 || static_cast<size_t>(row) >= m_streams.size()) return {};
    return wxString::FromUTF8(
        fennix::details::TooltipText(m_answers[static_cast<size_t>(row)].Get()));
}

// The focused row wins only if it is selected too; otherwise the first selected row is taken. With
// rows 1 and 4 selected, focus on 4 gives 4, but focus on unselected row 2 gives 1.
long CStreamDetails::SelectedRow() const {
    const long focused = m_list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0 && m_list.GetItemState(focused, wxLIST_STATE_SELECTED) != 0) return focused;
    return m_list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CStreamDetails::OnActivated(wxListEvent& event) {
    if (!ShowFor(event.GetIndex())) event.Skip();
}

void CStreamDetails::OnMenu(wxCommandEvent& WXUNUSED(event)) {
    ShowFor(SelectedRow());
}

void CStreamDetails::OnMotion(wxMouseEvent& event) {
    // Lets the list's own mouse handling run as well.
    event.Skip();
    int flags = 0;
    const long row = m_list.HitTest(event.GetPosition(), flags);
    // The answer may have come since the tooltip was set: set it anew each time.
    wxWindow* rows = m_list.GetMainWindowOfCompositeControl();
    // Off an item, -1 makes TooltipFor return an empty text, which removes the tooltip below.
    const wxString text = TooltipFor((flags & wxLIST_HITTEST_ONITEM) != 0 ? row : -1);
    if (text.empty()) {
        // m_hovered is -1 while no tooltip is set, so moving over empty space does not unset it
        // again and again.
        if (m_hovered >= 0) rows->UnsetToolTip();
        m_hovered = -1;
        return;
    }
    m_hovered = row;
    // Motion events come in quick succession; an unchanged text is not set again.
    if (rows->GetToolTipText() != text) rows->SetToolTip(text);
}
