/*
 * Builds the byte records that ParseStreamFormat reads for AVI streams out of a track's bare
 * numbers. Both functions fill a zeroed buffer through Put, so a field left unwritten reads as 0.
 */
#include "streams/track_format.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace fennix {
namespace {

constexpr std::uint32_t kVids = 0x73646976;  // "vids"
constexpr std::uint32_t kAuds = 0x73647561;  // "auds"

void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t value, std::uint64_t most,
         int bytes) {
    // Clamping keeps an oversized value from losing its high bytes: 70000 channels are stored as
    // 65535, not as 4464. Bytes go out lowest first, so width 1920 becomes 80 07 00 00.
    value = std::min(value, most);
    for (int i = 0; i < bytes; ++i) b[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

}  // namespace

StreamFormat TrackVideoFormat(std::uint32_t compression, std::uint64_t width, std::uint64_t height,
                              std::uint64_t depth) {
    std::vector<std::uint8_t> b(40, 0);
    Put(b, 0, 40, 40, 4);
    Put(b, 4, width, 0x7FFFFFFF, 4);
    Put(b, 8, height, 0x7FFFFFFF, 4);
    Put(b, 12, 1, 1, 2);
    Put(b, 14, depth, 0xFFFF, 2);
    Put(b, 16, compression, 0xFFFFFFFF, 4);
    return ParseStreamFormat(kVids, std::move(b), 40);
}

StreamFormat TrackAudioFormat(std::uint64_t channels, std::uint32_t sampleRate,
                              std::uint64_t bitsPerSample) {
    std::vector<std::uint8_t> b(18, 0);
    Put(b, 2, channels, 0xFFFF, 2);
    Put(b, 4, sampleRate, 0xFFFFFFFF, 4);
    Put(b, 14, bitsPerSample, 0xFFFF, 2);
    return ParseStreamFormat(kAuds, std::move(b), 18);
}

}  // namespace fennix
