// The stream details of the main dialog's list: looks each listed stream's
// codec up in the background, opens the "Stream details" box for a row
// (double-click, Enter, or the context menu's entry) and gives each row a
// tooltip with its codec and whether it plays here.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <wx/listctrl.h>
#include <wx/menu.h>

#include "codecs/lookup/codec_lookup.h"
#include "streams/file_health.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

class CStreamDetails {
public:
    // Hooks itself to `list` and, for its menu entry, to `owner`.
    CStreamDetails(
        wxWindow& owner, wxListCtrl& list,
        fennix::codecs::CodecLookup::Factory registry = fennix::codecs::CreateSystemCodecRegistry);
    ~CStreamDetails();
    CStreamDetails(const CStreamDetails&) = delete;
    CStreamDetails& operator=(const CStreamDetails&) = delete;

    // Looks codecs up in the registry that `registry` makes from now on (the
    // system's by default); forgets the listed streams.
    void UseRegistry(fennix::codecs::CodecLookup::Factory registry);

    // The streams of `file`, whose rows `table` holds and the list now shows;
    // starts their look-ups, which never hold up the caller. `path` is where
    // the file lies, for the box's repair.
    void SetFile(const fennix::MediaFile& file, const fennix::StreamTable& table,
                 const std::filesystem::path& path = {});
    void Clear();

    // Appends "Stream details..." to `menu`, enabled when a stream row is selected.
    void AppendMenuEntry(wxMenu& menu) const;

    // Opens the box for row `row`; false when the row shows no stream.
    bool ShowFor(long row);

    // The tooltip text of row `row`, "" for none.
    wxString TooltipFor(long row) const;

    // The codec answers, as the look-up thread has them; for the tests.
    const std::vector<fennix::codecs::CodecAnswer>& Answers() const { return m_answers; }

    const int kMenuId;

private:
    void OnActivated(wxListEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnMenu(wxCommandEvent& event);
    long SelectedRow() const;

    wxWindow& m_owner;
    wxListCtrl& m_list;
    std::unique_ptr<fennix::codecs::CodecLookup> m_lookup;
    std::vector<fennix::StreamInfo> m_streams;
    std::vector<fennix::StreamRow> m_rows;
    fennix::FileHealth m_health;
    std::filesystem::path m_path;
    std::vector<fennix::codecs::CodecAnswer> m_answers;
    long m_hovered = -1;
};
