#include "app/stream_details.h"

#include <future>
#include <vector>

#include <wx/tooltip.h>

#include "app/stream_details_box.h"
#include "app/stream_details_text.h"
#include "codecs/codec_lookup.h"
#include "streams/file_health.h"

struct CStreamDetails::State {
    explicit State(RegistryFactory registry)
        : lookup(std::make_unique<fennix::codecs::CodecLookup>(std::move(registry))) {}

    std::unique_ptr<fennix::codecs::CodecLookup> lookup;
    std::vector<fennix::AviStreamInfo> streams;
    std::vector<fennix::StreamRow> rows;
    fennix::FileHealth health;
    std::vector<std::shared_future<fennix::codecs::CodecInfo>> answers;
    long hovered = -1;
};

namespace {

const fennix::codecs::CodecInfo* ReadyAnswer(
    const std::shared_future<fennix::codecs::CodecInfo>& answer) {
    if (!answer.valid() || answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return nullptr;
    try {
        return &answer.get();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

CStreamDetails::CStreamDetails(wxWindow& owner, wxListCtrl& list, RegistryFactory registry)
    : kMenuId(wxWindow::NewControlId()),
      m_owner(owner),
      m_list(list),
      m_state(std::make_unique<State>(std::move(registry))) {
    m_list.Bind(wxEVT_LIST_ITEM_ACTIVATED, &CStreamDetails::OnActivated, this);
    // A generic list draws its rows in a child window: the mouse moves there.
    m_list.GetMainWindowOfCompositeControl()->Bind(wxEVT_MOTION, &CStreamDetails::OnMotion, this);
    m_owner.Bind(wxEVT_MENU, &CStreamDetails::OnMenu, this, kMenuId);
}

CStreamDetails::~CStreamDetails() {
    m_list.Unbind(wxEVT_LIST_ITEM_ACTIVATED, &CStreamDetails::OnActivated, this);
    m_list.GetMainWindowOfCompositeControl()->Unbind(wxEVT_MOTION, &CStreamDetails::OnMotion, this);
    m_owner.Unbind(wxEVT_MENU, &CStreamDetails::OnMenu, this, kMenuId);
    wxWindow::UnreserveControlId(kMenuId);
}

void CStreamDetails::UseRegistry(RegistryFactory registry) {
    Clear();
    m_state->lookup = std::make_unique<fennix::codecs::CodecLookup>(std::move(registry));
}

void CStreamDetails::SetFile(const fennix::AviFile& file, const fennix::StreamTable& table) {
    Clear();
    if (!table.opened) return;
    State& s = *m_state;
    s.health = file.Health();
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const fennix::AviStreamInfo* stream = file.GetStream(i);
        if (stream == nullptr) break;
        s.streams.push_back(*stream);
        s.rows.push_back(table.rows[i]);
        s.answers.push_back(s.lookup->Describe(*stream));
    }
}

void CStreamDetails::Clear() {
    State& s = *m_state;
    s.streams.clear();
    s.rows.clear();
    s.answers.clear();
    s.health = {};
    s.hovered = -1;
    m_list.GetMainWindowOfCompositeControl()->UnsetToolTip();
}

void CStreamDetails::AppendMenuEntry(wxMenu& menu) const {
    menu.Append(kMenuId, "Stream &details...");
    const long row = SelectedRow();
    menu.Enable(kMenuId, row >= 0 && static_cast<size_t>(row) < m_state->streams.size());
}

bool CStreamDetails::ShowFor(long row) {
    const State& s = *m_state;
    if (row < 0 || static_cast<size_t>(row) >= s.streams.size()) return false;
    const auto i = static_cast<size_t>(row);
    CStreamDetailsBox box(&m_owner, s.streams[i], s.rows[i], s.health, s.answers[i], *s.lookup);
    box.ShowModal();
    return true;
}

wxString CStreamDetails::TooltipFor(long row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_state->streams.size()) return {};
    return wxString::FromUTF8(
        fennix::details::TooltipText(ReadyAnswer(m_state->answers[static_cast<size_t>(row)])));
}

bool CStreamDetails::AnswersReady(std::chrono::milliseconds wait) const {
    bool ready = true;
    for (const auto& answer : m_state->answers)
        ready = answer.wait_for(wait) == std::future_status::ready && ready;
    return ready;
}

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
    event.Skip();
    int flags = 0;
    const long row = m_list.HitTest(event.GetPosition(), flags);
    // The answer may have come since the tooltip was set: set it anew each time.
    wxWindow* rows = m_list.GetMainWindowOfCompositeControl();
    const wxString text = TooltipFor((flags & wxLIST_HITTEST_ONITEM) != 0 ? row : -1);
    if (text.empty()) {
        if (m_state->hovered >= 0) rows->UnsetToolTip();
        m_state->hovered = -1;
        return;
    }
    m_state->hovered = row;
    if (rows->GetToolTipText() != text) rows->SetToolTip(text);
}
