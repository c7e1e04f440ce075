// A stream's facts from everything its header keeps: the codec
// configuration (avcC, hvcC, av1C, vpcC, esds, dec3, dOps, CodecPrivate),
// the colour and Dolby Vision records beside it, or an AVI format chunk's
// extra data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/facts/stream_facts.h"
#include "codecs/knowledge/codec_knowledge.h"
#include "streams/media_file.h"

namespace fennix::facts {

// A record beside the configuration, by its type as the container names it:
// MP4's box type ("colr", "mdcv", "clli", "dvcC", "dvvC"), Matroska's
// "Colour" (the master's payload) or a BlockAdditionMapping's type
// ("dvcC", "dvvC").
struct Record {
    std::string_view type;
    std::span<const std::uint8_t> bytes;
};

// The facts of a stream whose codec the knowledge table names `codecId`
// (""; no facts), with its configuration record and the records beside it.
StreamFacts FactsOfRecords(std::string_view codecId, std::string_view configType,
                           std::span<const std::uint8_t> config, std::span<const Record> beside);

// The stream's facts, by its codec as the knowledge table identifies it.
// `beside`: records beyond those its header kept.
StreamFacts FactsOf(const StreamInfo& stream, std::span<const Record> beside = {});
// The same for a stream whose codec is already identified as `entry`.
StreamFacts FactsOf(const StreamInfo& stream, const codecs::CodecEntry& entry,
                    std::span<const Record> beside = {});

struct PictureSize {
    std::uint32_t width = 0, height = 0;
};

// A video stream's picture size: the container's where its header gives one,
// else the SPS's among what the reader kept (a transport stream's first unit,
// an FLV's decoder configuration); 0 x 0 when neither says.
PictureSize PictureSizeOf(const StreamInfo& stream);

}  // namespace fennix::facts
