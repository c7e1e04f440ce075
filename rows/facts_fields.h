// A stream's facts as text: the JSON "facts" member that --long adds, and
// the words the details box and the device lines share.
#pragma once

#include <string>

#include "codecs/facts/stream_facts.h"
#include "streams/media_file.h"

namespace fennix::lister {

// `"facts": {...}`: for video profile, level, tier, chroma, bit_depth, scan,
// primaries, transfer, matrix, full_range, hdr, dolby_vision, mastering,
// max_cll, max_fall; for sound profile, channels, layout, joc; "errors" the
// records that did not hold together. `"facts": null` for other streams.
std::string FactsJsonMember(const StreamInfo& stream);
std::string FactsJsonMember(const facts::StreamFacts& facts);

// "High 10, level 4.1" / "Main 10, Main tier, level 5.1"; "unknown" when nothing is known.
std::string ProfileLevelText(const facts::VideoFacts& video);

// "10 bits", "unknown": the coded stream's depth, never a container's field.
std::string BitDepthText(const facts::VideoFacts* video);

}  // namespace fennix::lister
