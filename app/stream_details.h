// The stream details of the main dialog's list: looks each listed stream's
// codec up in the background, opens the "Stream details" box for a row
// (double-click, Enter, or the context menu's entry) and gives each row a
// tooltip with its codec and whether it plays here.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <wx/listctrl.h>
#include <wx/menu.h>

#include "codecs/codec_registry.h"
#include "streams/avi_file.h"
#include "streams/stream_table.h"

class CStreamDetails {
public:
    // Makes the registry, on the look-up thread; null and `error` set when there is none.
    using RegistryFactory =
        std::function<std::unique_ptr<fennix::codecs::CodecRegistry>(std::string& error)>;

    // Hooks itself to `list` and, for its menu entry, to `owner`.
    CStreamDetails(wxWindow& owner, wxListCtrl& list,
                   RegistryFactory registry = fennix::codecs::CreateSystemCodecRegistry);
    ~CStreamDetails();
    CStreamDetails(const CStreamDetails&) = delete;
    CStreamDetails& operator=(const CStreamDetails&) = delete;

    // Looks codecs up in the registry that `registry` makes from now on (the
    // system's by default); forgets the listed streams.
    void UseRegistry(RegistryFactory registry);

    // The streams of `file`, whose rows `table` holds and the list now shows;
    // starts their look-ups, which never hold up the caller.
    void SetFile(const fennix::AviFile& file, const fennix::StreamTable& table);
    void Clear();

    // Appends "Stream details..." to `menu`, enabled when a stream row is selected.
    void AppendMenuEntry(wxMenu& menu) const;

    // Opens the box for row `row`; false when the row shows no stream.
    bool ShowFor(long row);

    // The tooltip text of row `row`, "" for none.
    wxString TooltipFor(long row) const;

    // Whether the look-up thread has answered every listed stream, waiting up
    // to `wait` for each answer still missing; for the tests.
    bool AnswersReady(std::chrono::milliseconds wait) const;

    const int kMenuId;

private:
    // The listed streams and their look-ups, apart so that includers of this
    // header do not take in the look-up thread's machinery.
    struct State;

    void OnActivated(wxListEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnMenu(wxCommandEvent& event);
    long SelectedRow() const;

    wxWindow& m_owner;
    wxListCtrl& m_list;
    std::unique_ptr<State> m_state;
};
