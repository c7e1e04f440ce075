// The stream facts a player's parser adds to the caps it hands a decoder
// (h264parse, h265parse, vp9parse, av1parse): profile, level, tier, chroma
// format and bit depths, in GStreamer's own words ("high-10", "4.1",
// "4:2:0"). A decoder whose sink template lists profiles is matched
// against them, as it is in a real pipeline.
#pragma once

#include <string>

#include "streams/media_file.h"

namespace fennix::facts {

struct CapsFields {
    std::string profile;                            // "" when unknown
    std::string level;                              // "4.1", "5", "1b"
    std::string tier;                               // HEVC: "main", "high"
    std::string chromaFormat;                       // "4:2:0"
    unsigned bitDepthLuma = 0, bitDepthChroma = 0;  // 0 when unknown

    bool Empty() const { return profile.empty() && level.empty() && chromaFormat.empty(); }
};

CapsFields CapsFieldsOf(const StreamInfo& stream);

// The fields as one short text, for a key that must tell streams apart
// whenever their caps differ; "" when there are none.
std::string CapsFieldsKey(const CapsFields& fields);

}  // namespace fennix::facts
