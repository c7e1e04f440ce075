// Our own media file service: opens an AVI, MP4 or Matroska file read-only
// and reports the header of each of its streams. Reads the file's header
// only, never its media data or index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "streams/file_health.h"
#include "streams/read_only_file.h"
#include "streams/stream_format.h"
#include "streams/track_info.h"

namespace fennix {

class ByteSource;

enum class ReadStatus {
    kOk,
    kRefused,     // not a file of a known container, or its header does not hold together
    kCutShort,    // the file ends inside its header, or a read of it failed
    kCannotOpen,  // missing, unreadable, or not a regular file
};

// Why the last open failed: the check that the file did not pass, and the
// byte offset of the chunk or field it concerns (none when the file could not
// be opened at all). Meant for a maintainer; the dialog's message stays fixed.
struct ReadRefusal {
    std::string check;  // e.g. "'strh' shorter than 48 bytes"; empty after a successful open
    std::optional<std::uint64_t> offset;

    // "'strh' shorter than 48 bytes at byte 220", or the check alone without an offset.
    std::string Text() const;
};

// Movie data chunk ids number streams with two digits, so no file can use more
// than 100; the 'strl' lists past them are checked and counted
// (FileHealth::trackCount) but not kept, which also bounds the memory a header
// of tiny lists takes.
inline constexpr std::size_t kMaxStreams = 100;

// One stream: the stream header's fields that the stream table shows, then
// what the stream details add.
struct StreamInfo {
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t length = 0;

    std::uint32_t start = 0;
    std::uint32_t sampleSize = 0;
    std::uint32_t quality = 0;
    struct Frame {
        std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    } frame;
    std::string name;     // the 'strn' text, "" when there is none
    StreamFormat format;  // the 'strf', kUnknown when missing or short
    // MP4 and Matroska tracks only: their own codes, language and configuration.
    std::optional<TrackInfo> track;
    // AVI video whose format chunk has no extra data, Matroska video without a
    // CodecPrivate: the head of its first frame, where writers put the
    // parameter sets or the frame header says them (streams/avi_first_frame.h,
    // streams/mkv_first_block.h).
    // An MP4 JPEG 2000 track: its first sample's head, up to the SIZ marker.
    std::vector<std::uint8_t> firstFrame;
};

// What a header reader gives: the streams in header order (an AVI file's
// 'strl' lists, MP4's 'trak' boxes, Matroska's TrackEntries), the file's
// health, and why the read failed.
struct MediaHeader {
    std::vector<StreamInfo> streams;
    FileHealth health;
    ReadRefusal refusal;  // set when the parse fails
};

// One opened media file; released when destroyed.
class MediaFile {
public:
    MediaFile() = default;
    ~MediaFile();
    MediaFile(MediaFile&&) noexcept = default;
    MediaFile& operator=(MediaFile&&) noexcept = default;

    // Opens `path` read-only and reads its header. kCannotOpen for anything but a
    // regular file (folders, FIFOs and devices fail at once, without blocking).
    ReadStatus Open(const std::filesystem::path& path);
    ReadStatus Open(const FileLocation& where);

    // Parses a whole file image held in memory, by the same code as Open.
    ReadStatus OpenBytes(std::span<const std::uint8_t> bytes);

    bool IsOpen() const { return m_open; }

    // Stream `index` (0-based) in header order, or nullptr when there is none.
    const StreamInfo* GetStream(std::size_t index) const;

    std::size_t StreamCount() const { return m_streams.size(); }

    // The file's health as the last Open or OpenBytes found it.
    const FileHealth& Health() const { return m_health; }

    // Why the last Open or OpenBytes failed; an empty check after success.
    const ReadRefusal& Refusal() const { return m_refusal; }

    // How many bytes the last Open or OpenBytes read from the file.
    std::uint64_t BytesRead() const { return m_bytesRead; }

    // Forgets the streams; the file itself is already closed after Open.
    void Release();

private:
    ReadStatus Parse(ByteSource& source);

    bool m_open = false;
    std::vector<StreamInfo> m_streams;
    FileHealth m_health;
    ReadRefusal m_refusal;
    std::uint64_t m_bytesRead = 0;
};

}  // namespace fennix
