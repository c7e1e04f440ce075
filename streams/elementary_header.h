// What the first bytes of an elementary stream's first access unit say of
// it, for the MPEG-TS and PS readers: the MPEG audio layer, sound and picture
// sizes, where the container's own codes leave them out.
#pragma once

#include <cstdint>
#include <span>

namespace fennix {

struct UnitFacts {
    std::uint32_t width = 0, height = 0;
    std::uint32_t sampleRate = 0, channels = 0, bits = 0;
    int layer = 0;  // MPEG audio: 1, 2 or 3; 0 when not MPEG audio
};

// The first MPEG audio, ADTS or AC-3 frame header in `bytes`; nothing set
// when none starts there.
UnitFacts ReadAudioUnit(std::span<const std::uint8_t> bytes);

// An MPEG-1/2 sequence header (00 00 01 B3) anywhere in `bytes`.
UnitFacts ReadVideoUnit(std::span<const std::uint8_t> bytes);

}  // namespace fennix
