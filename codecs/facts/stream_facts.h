// What a track's codec configuration says of the coded stream beyond its
// codec: profile, level, chroma, bit depth, colour and HDR for video;
// object type, channels and layout for sound. Read from the configuration
// records alone, never the media data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fennix::facts {

// A record that does not hold together: which record, which field, and the
// byte offset inside the record where it failed.
struct FactError {
    std::string record;  // "avcC", "SPS", "hvcC", "colr", "AudioSpecificConfig"...
    std::string field;   // "bit_depth_luma_minus8"
    std::size_t offset = 0;

    // "avcC: field 'numOfSequenceParameterSets' cut short at byte 5"
    std::string Text() const;
    friend bool operator==(const FactError&, const FactError&) = default;
};

enum class HdrFormat {
    kUnknown,  // no colour information at all
    kSdr,
    kHdr10,      // PQ transfer (with mastering metadata where present)
    kHdr10Plus,  // PQ with dynamic metadata signalled in the track
    kHlg,
    kDolbyVision,
};

// "SDR", "HDR10", "HDR10+", "HLG", "Dolby Vision"; "unknown".
const char* HdrFormatName(HdrFormat format);

// SMPTE ST 2086 mastering display colour volume, in its units: chromaticity
// in 0.00002, luminance in 0.0001 cd/m2.
struct MasteringDisplay {
    std::uint16_t primaries[3][2] = {};  // green, blue, red as the SEI orders them: x, y
    std::uint16_t whitePoint[2] = {};
    std::uint32_t maxLuminance = 0;
    std::uint32_t minLuminance = 0;
    friend bool operator==(const MasteringDisplay&, const MasteringDisplay&) = default;
};

struct DolbyVision {
    unsigned profile = 0;
    unsigned level = 0;
    unsigned compatibility = 0;  // dv_bl_signal_compatibility_id: 0 none, 1 HDR10, 2 SDR, 4 HLG
    bool rpu = false, enhancementLayer = false, baseLayer = false;
    friend bool operator==(const DolbyVision&, const DolbyVision&) = default;
};

struct ColourFacts {
    // ISO/IEC 23091-2 code points; -1 where nothing says.
    int primaries = -1;
    int transfer = -1;
    int matrix = -1;
    std::optional<bool> fullRange;
    std::optional<MasteringDisplay> mastering;
    std::optional<std::uint32_t> maxCll, maxFall;  // cd/m2
    friend bool operator==(const ColourFacts&, const ColourFacts&) = default;
};

struct VideoFacts {
    std::string codec;        // the knowledge table's id: "h264", "hevc", "av1", "vp9"
    int profile = -1;         // the record's own number (profile_idc, seq_profile...)
    std::string profileName;  // "High 10", "Main 10", "Main"; "" when unknown
    int level = -1;  // as ffprobe gives it: H.264 41, HEVC 153 (level x 30), AV1 seq_level_idx
    std::string levelText;  // "4.1", "5.1", "1b"
    std::string tier;       // HEVC and AV1: "Main", "High"
    int chromaFormat = -1;  // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int bitDepthLuma = 0;   // 0 when unknown
    int bitDepthChroma = 0;
    std::optional<bool> interlaced;  // where the header says
    // The picture the SPS codes, less its cropping window; 0 when no SPS was read.
    std::uint32_t width = 0, height = 0;
    ColourFacts colour;
    std::optional<DolbyVision> dolbyVision;
    bool dynamicHdrMetadata = false;  // HDR10+ signalled beside the track

    // The comparable level, tenths of the level number: H.264 41 for 4.1
    // (1b as 10 + 1/2 step is 10), HEVC 51 for 5.1, AV1 51 for 5.1, VP9 41.
    int LevelTenths() const;
    HdrFormat Hdr() const;
};

// "4:2:0", "4:2:2", "4:4:4", "4:0:0"; "" when unknown.
const char* ChromaText(int chromaFormat);

struct AudioFacts {
    std::string codec;        // "aac", "eac3", "ac3", "opus"...
    std::string profileName;  // "LC", "HE-AAC", "HE-AACv2", "Main"
    int objectType = -1;      // AAC's audio object type as stored
    bool sbr = false, ps = false;
    bool explicitSignalling = false;  // SBR/PS said in the config, not inferred
    int channels = 0;                 // 0 when the config does not say
    std::string layout;               // "stereo", "5.1"; "" when unknown
    bool joc = false;                 // E-AC-3 with joint object coding (Atmos)
    int sampleRate = 0;               // the output rate, with SBR's doubling
};

struct StreamFacts {
    std::optional<VideoFacts> video;
    std::optional<AudioFacts> audio;
    std::vector<FactError> errors;  // each record that failed; what it did give is kept
};

}  // namespace fennix::facts
