// The video configuration records: H.264's avcC and its SPS, HEVC's hvcC
// and its SPS, AV1's av1C, VP9's vpcC and WebM's VP9 CodecPrivate. Each
// fills what it can of `out` and returns the first field that did not hold
// together, if any.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codecs/facts/stream_facts.h"

namespace fennix::facts {

std::optional<FactError> ParseAvcConfig(std::span<const std::uint8_t> record, VideoFacts& out);
// One SPS NAL unit (header byte included, emulation prevention still in).
std::optional<FactError> ParseAvcSps(std::span<const std::uint8_t> nal, VideoFacts& out);

std::optional<FactError> ParseHevcConfig(std::span<const std::uint8_t> record, VideoFacts& out);
std::optional<FactError> ParseHevcSps(std::span<const std::uint8_t> nal, VideoFacts& out);

std::optional<FactError> ParseAv1Config(std::span<const std::uint8_t> record, VideoFacts& out);

// MP4's vpcC (a full box: version and flags first).
std::optional<FactError> ParseVpcConfig(std::span<const std::uint8_t> record, VideoFacts& out);
// WebM's CodecPrivate for V_VP9: a list of (id, length, value) features.
std::optional<FactError> ParseVp9CodecPrivate(std::span<const std::uint8_t> record,
                                              VideoFacts& out);
// The head of a VP9 frame (its uncompressed header), where muxers that write
// no CodecPrivate leave the profile, bit depth, colour space and subsampling.
// A frame that repeats an earlier one, or an inter frame, says only the profile.
std::optional<FactError> ParseVp9FrameHeader(std::span<const std::uint8_t> frame, VideoFacts& out);

}  // namespace fennix::facts
