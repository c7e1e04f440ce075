// The Matroska / WebM header reader: the EBML header, the Segment, its
// SeekHead (and one SeekHead it points to), Info and Tracks. Clusters are
// stepped over by their sizes only when the SeekHead does not say where the
// rest lies, and only so many.
#pragma once

#include <cstdint>
#include <span>

#include "streams/byte_source.h"
#include "streams/media_file.h"

namespace fennix {

// Whether `head` starts with the EBML magic 1A 45 DF A3.
bool LooksLikeMatroska(std::span<const std::uint8_t> head);

// At most this many Clusters (and elements inside a Cluster of unknown size)
// are stepped over to find Tracks or Cues.
inline constexpr int kMaxClusterSteps = 4096;

// Returns kOk with `header` filled (one stream per TrackEntry, the first
// kMaxStreams kept), kCutShort when the file ends inside the EBML
// header, Info or Tracks, or kRefused when an element does not fit its parent
// or the DocType is neither "matroska" nor "webm"; the reason in
// `header.refusal`.
ReadStatus ParseMatroskaHeader(ByteSource& source, MediaHeader& header);

}  // namespace fennix
