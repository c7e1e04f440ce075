// Which chunks of a stream are key frames, where no old index says so: the
// codec's own test on the start of each frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "streams/media_file.h"

namespace fennix::repair {

enum class KeyFrameRule {
    kEvery,       // audio, text, and intra-only video (MJPEG, raw, DV, FFV1...): every chunk
    kH264,        // an IDR picture, or an I slice after a sequence parameter set
    kHevc,        // an IRAP picture
    kMpeg4Part2,  // the first VOP codes an I picture
    kUnknown,     // a codec without a test here: every frame, as other index rebuilders do
};

KeyFrameRule RuleFor(const StreamInfo& stream);

// How much of a frame's start the tests look at: the parameter sets and
// messages that come before the first slice fit well inside it.
inline constexpr std::size_t kKeyFrameProbeBytes = 64u << 10;

// Whether the frame that starts with `data` (its first kKeyFrameProbeBytes
// at most) is a key frame under `rule`.
bool IsKeyFrame(KeyFrameRule rule, std::span<const std::uint8_t> data);

}  // namespace fennix::repair
