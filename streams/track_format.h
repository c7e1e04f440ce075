// The format record of an MP4 or Matroska track, made in the AVI form
// (BITMAPINFOHEADER, WAVEFORMATEX) from what the track's header says, so that
// the details and the lister read its picture and sound as for AVI streams.
#pragma once

#include <cstdint>

#include "streams/stream_format.h"

namespace fennix {

// compression: the FourCC where the container has one, else 0.
StreamFormat TrackVideoFormat(std::uint32_t compression, std::uint64_t width, std::uint64_t height,
                              std::uint64_t depth);

// A tag of 0: these containers name the codec otherwise.
StreamFormat TrackAudioFormat(std::uint64_t channels, std::uint32_t sampleRate,
                              std::uint64_t bitsPerSample);

}  // namespace fennix
