// H.264 and HEVC video as MP4 stores it: each sample a run of NAL units, each
// behind a big-endian length of 1, 2 or 4 bytes. Without the sample tables,
// these tests are what tells a video sample from the other bytes of the media
// data: which units are well formed, which begin a new picture, which are key
// frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fennix::repair {

enum class NalCodec { kH264, kHevc };

// What the track's configuration (avcC, hvcC) fixes for its units.
struct NalFormat {
    NalCodec codec = NalCodec::kH264;
    int lengthBytes = 4;
    std::vector<std::uint32_t> pictureParameterSets;  // the ids a slice may name; empty: any
    std::uint64_t largestUnit = std::uint64_t(1) << 20;
};

// Reads an avcC or hvcC payload into `format`; empty, or why it does not hold together.
std::string ReadNalFormat(NalCodec codec, std::span<const std::uint8_t> config, NalFormat& format);

enum class NalRole {
    kInvalid,        // not a unit this stream can hold
    kStartsPicture,  // the first unit of a new sample (parameter sets, messages, a first slice)
    kContinues,      // belongs to the sample in progress (a further slice, filler)
};

struct NalKind {
    NalRole role = NalRole::kInvalid;
    bool picture = false;  // a slice: a sample holds at least one
    bool key = false;      // an IDR picture (H.264), an IRAP one (HEVC)
};

// How many bytes of a unit (its header on) the test reads at most.
inline constexpr std::size_t kNalProbeBytes = 16;

// What the unit whose first bytes (after its length) are `head` is.
NalKind ClassifyNal(const NalFormat& format, std::span<const std::uint8_t> head);

}  // namespace fennix::repair
