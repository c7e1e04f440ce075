// The ISO base media / QuickTime header reader: walks the top-level boxes by
// their headers, jumps over 'mdat', and reads of 'moov' only the boxes that
// tell each track's kind, codec, timescale and sample counts.
#pragma once

#include <cstdint>
#include <span>

#include "streams/byte_source.h"
#include "streams/media_file.h"

namespace fennix {

// Whether a file whose first bytes are `head` (up to 12) reads as ISO base
// media: its first box has a type that opens such files and a possible size.
bool LooksLikeMp4(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// At most this many top-level boxes are stepped over (a fragmented file has
// two per fragment); past them the file's end is not looked for.
inline constexpr int kMaxMp4TopLevelBoxes = 1024;

// Returns kOk with `header` filled (one stream per 'trak', the first
// kMaxStreams kept), kCutShort when the file ends inside 'moov', or
// kRefused when a box does not fit its parent or a track misses its media
// header; the reason in `header.refusal`. A file without 'moov' opens with no
// streams and health.movieHeaderMissing set.
ReadStatus ParseMp4Header(ByteSource& source, MediaHeader& header);

}  // namespace fennix
