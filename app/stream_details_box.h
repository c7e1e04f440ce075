// The modal "Stream details" box of one stream: what its headers say, its
// codec and decoders, and the file's health; Copy puts it all on the clipboard.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "codecs/devices/device_catalog.h"
#include "codecs/lookup/codec_lookup.h"
#include "streams/file_health.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

class wxBoxSizer;
class wxChoice;
class wxButton;

class CStreamDetailsBox : public wxDialog {
public:
    // `answer` is the stream's codec look-up, shown as soon as it is ready;
    // `lookup` takes an install request.
    CStreamDetailsBox(wxWindow* parent, const fennix::StreamInfo& stream,
                      const fennix::StreamRow& row, const fennix::FileHealth& health,
                      fennix::codecs::CodecAnswer answer, fennix::codecs::CodecLookup& lookup);

    // The box's text, as Copy puts it on the clipboard.
    wxString Text() const;

    // Whether the codec answer is shown yet.
    bool HasAnswer() const { return m_info.has_value(); }

    // Offers a device choice, and the verdict of the whole file (`streams`) on
    // the device chosen; the choice is kept for the next box.
    void ShowDevices(const std::vector<fennix::StreamInfo>& streams);

    // Offers "Repair a copy..." of the file at `path` where its health calls for it.
    void OfferRepair(const std::filesystem::path& path);
    bool OffersRepair() const;

    static constexpr int kInstallId = wxID_HIGHEST + 1;
    static constexpr int kRepairId = wxID_HIGHEST + 2;
    static constexpr int kDeviceId = wxID_HIGHEST + 3;
    // Files larger than this are repaired under a progress dialog with Cancel.
    static constexpr std::uint64_t kProgressFrom = std::uint64_t(32) << 20;

private:
    void Fill();
    void OnPoll(wxTimerEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnInstall(wxCommandEvent& event);
    void OnRepair(wxCommandEvent& event);
    void OnDevice(wxCommandEvent& event);
    // The verdict lines on the chosen device; none when no device is chosen.
    std::vector<std::string> DeviceVerdictLines() const;
    const fennix::codecs::CodecInfo* Info() const { return m_info ? &*m_info : nullptr; }

    fennix::StreamInfo m_stream;
    fennix::StreamRow m_row;
    fennix::FileHealth m_health;
    fennix::codecs::CodecAnswer m_answer;
    std::optional<fennix::codecs::CodecInfo> m_info;
    fennix::codecs::CodecLookup& m_lookup;
    wxString m_installNote;  // what the last install request came to
    wxBoxSizer* m_body = nullptr;
    wxButton* m_install = nullptr;
    wxButton* m_repair = nullptr;
    std::filesystem::path m_path;  // of the file, for its repair
    wxTimer m_poll;
    std::vector<fennix::StreamInfo> m_fileStreams;  // for the device verdict
    fennix::devices::DeviceCatalog m_devices;
    wxChoice* m_deviceChoice = nullptr;

    wxDECLARE_NO_COPY_CLASS(CStreamDetailsBox);
};
