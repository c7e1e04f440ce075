// The parser behind MediaFile: finds LIST 'hdrl' in a RIFF 'AVI ' image, reads
// each of its LIST 'strl' entries, and the few chunk headers after it that
// tell the file's health.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "streams/byte_source.h"
#include "streams/header_window.h"
#include "streams/media_file.h"

namespace fennix {

// The largest 'hdrl' list accepted; real ones are a few kilobytes, or some
// hundred with the index space that writers reserve in it.
inline constexpr std::uint32_t kMaxHeaderListBytes = 16u << 20;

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
