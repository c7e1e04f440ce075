// The parser behind MediaFile: finds LIST 'hdrl' in a RIFF 'AVI ' image, reads
// each of its LIST 'strl' entries, and the few chunk headers after it that
// tell the file's health.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "streams/media_file.h"

namespace fennix {

// Where the parser's bytes come from: an open file or a caller's buffer.
// Counts what is read, for MediaFile::BytesRead.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;

    // Fills all of `out` from `offset`; false when that many bytes cannot be read.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
        if (!Read(offset, out)) return false;
        m_bytesRead += out.size();
        return true;
    }

    // The `size` bytes at `offset` when the source holds them in memory,
    // without copying; empty otherwise. Valid while the source lives.
    std::span<const std::uint8_t> Held(std::uint64_t offset, std::size_t size) {
        const std::span<const std::uint8_t> held = Hold(offset, size);
        m_bytesRead += held.size();
        return held;
    }

    // What was read: from the system for a file, from the buffer otherwise.
    virtual std::uint64_t BytesRead() const { return m_bytesRead; }

private:
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    virtual std::span<const std::uint8_t> Hold(std::uint64_t, std::size_t) { return {}; }

    std::uint64_t m_bytesRead = 0;
};

// The largest 'hdrl' list accepted; real ones are a few kilobytes, or some
// hundred with the index space that writers reserve in it.
inline constexpr std::uint32_t kMaxHeaderListBytes = 16u << 20;

// How much of 'hdrl' one read takes at most, past what the source holds in
// memory already (a file's first block). Chunks that lie closer together are
// read in one read, since a read costs as much as copying some ten kilobytes;
// what lies farther off (the megabytes of index space a writer may reserve)
// is never read.
inline constexpr std::size_t kReadWindowBytes = 64u << 10;

struct MediaHeader {
    std::vector<StreamInfo> streams;  // one per 'strl', in order
    FileHealth health;
    ReadRefusal refusal;  // set when the parse fails
};

// Returns kOk with `header` filled, or kRefused / kCutShort with no streams,
// the reason in `header.refusal` and the health as far as it was found. Reads
// the RIFF header, the chunk headers ahead of 'hdrl', of 'hdrl' and of its
// 'strl' lists, the 'avih', 'strh', 'strf' and 'strn' chunks, and the chunk
// headers of the RIFF's top level after 'hdrl'; never reserved index space,
// JUNK or the movie data.
ReadStatus ParseAviHeader(ByteSource& source, MediaHeader& header);

}  // namespace fennix
