// The sound configuration records: AAC's AudioSpecificConfig (inside MP4's
// esds or as Matroska's CodecPrivate), E-AC-3's dec3, AC-3's dac3 and Opus'
// dOps or OpusHead. Each fills what it can of `out`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codecs/facts/stream_facts.h"

namespace fennix::facts {

std::optional<FactError> ParseAudioSpecificConfig(std::span<const std::uint8_t> config,
                                                  AudioFacts& out);
// MP4's esds payload (version and flags first): the AudioSpecificConfig in
// its DecoderSpecificInfo, for AAC object types.
std::optional<FactError> ParseEsds(std::span<const std::uint8_t> box, AudioFacts& out);
std::optional<FactError> ParseDec3(std::span<const std::uint8_t> box, AudioFacts& out);
std::optional<FactError> ParseDac3(std::span<const std::uint8_t> box, AudioFacts& out);
// dOps (MP4) or OpusHead (Matroska's CodecPrivate, magic first).
std::optional<FactError> ParseOpusHeader(std::span<const std::uint8_t> record, AudioFacts& out);

// "mono", "stereo", "5.1"... for a channel count as the usual layouts have it.
std::string LayoutOfChannels(int channels);

}  // namespace fennix::facts
