// The colour records beside a video track's configuration: MP4's colr
// (nclx, nclc), mdcv and clli; Matroska's Colour master; Dolby Vision's
// configuration record (MP4's dvcC/dvvC/dvwC, Matroska's
// BlockAdditionMapping extra data). Each fills its part of `out`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codecs/facts/stream_facts.h"

namespace fennix::facts {

std::optional<FactError> ParseColr(std::span<const std::uint8_t> box, ColourFacts& out);
std::optional<FactError> ParseMdcv(std::span<const std::uint8_t> box, ColourFacts& out);
std::optional<FactError> ParseClli(std::span<const std::uint8_t> box, ColourFacts& out);
// The children of Matroska's Video/Colour element (its payload).
std::optional<FactError> ParseMatroskaColour(std::span<const std::uint8_t> payload,
                                             ColourFacts& out, VideoFacts* video = nullptr);
std::optional<FactError> ParseDolbyVisionConfig(std::span<const std::uint8_t> record,
                                                DolbyVision& out);

}  // namespace fennix::facts
