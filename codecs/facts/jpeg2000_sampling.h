// How a JPEG 2000 picture's colour planes are sampled, from its first
// sample: a JP2 file (boxes up to 'jp2c') or a bare codestream, whose SIZ
// marker gives each component's horizontal and vertical step.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "streams/media_file.h"

namespace fennix::facts {

// "4:4:4", "4:2:2", "4:2:0", "4:1:1", "4:0:0" (one plane), "other", or ""
// when the bytes hold no SIZ marker.
std::string Jpeg2000Sampling(std::span<const std::uint8_t> sample);

// Whether a JPEG 2000 track's sample entry states the picture's colour
// space (a 'jp2h' header box beside it), which a demuxer passes on.
bool Jpeg2000EntryStatesColour(const TrackInfo& track);

}  // namespace fennix::facts
