// The configuration records built field by field: the cases no encoder here
// writes (HE-AAC's two signallings, E-AC-3 with JOC, Dolby Vision,
// Matroska's Colour), the HDR format each colour description implies, and
// malformed records, each named by its field and offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "codecs/facts/audio_config.h"
#include "codecs/facts/colour_config.h"
#include "codecs/facts/track_facts.h"
#include "codecs/facts/video_config.h"
#include "tests/facts/bit_writer.h"

namespace fennix::facts {
namespace {

using testing::BitWriter;
using testing::Concat;
using testing::Ebml;
using Bytes = std::vector<std::uint8_t>;

// AudioSpecificConfig: object type, rate index 4 (44.1 kHz) or 6 (24 kHz), channels.
struct AacCase {
    const char* what;
    Bytes config;
    const char* profile;
    int channels;
    int rate;
    bool explicitSignalling;
};

Bytes Asc(std::function<void(BitWriter&)> write) {
    BitWriter w;
    write(w);
    while (w.Bytes().size() * 8 % 8 != 0) w.Bits(0, 1);
    return w.Bytes();
}

TEST(AacConfig, ObjectTypesAndBothSbrSignallings) {
    const AacCase cases[] = {
        {"LC stereo", Asc([](BitWriter& w) { w.Bits(2, 5).Bits(4, 4).Bits(2, 4).Bits(0, 3); }),
         "LC", 2, 44100, false},
        {"LC 5.1", Asc([](BitWriter& w) { w.Bits(2, 5).Bits(3, 4).Bits(6, 4).Bits(0, 3); }), "LC",
         6, 48000, false},
        // Hierarchical: object type 5, the extension's rate, then the core's type.
        {"HE explicit",
         Asc([](BitWriter& w) { w.Bits(5, 5).Bits(6, 4).Bits(2, 4).Bits(3, 4).Bits(2, 5); }),
         "HE-AAC", 2, 48000, true},
        {"HEv2 explicit",
         Asc([](BitWriter& w) { w.Bits(29, 5).Bits(6, 4).Bits(1, 4).Bits(3, 4).Bits(2, 5); }),
         "HE-AACv2", 2, 48000, true},
        // Backward-compatible: an LC config, then the 0x2B7 sync extension.
        {"HE backward-compatible", Asc([](BitWriter& w) {
             w.Bits(2, 5).Bits(6, 4).Bits(2, 4).Bits(0, 3);
             w.Bits(0x2B7, 11).Bits(5, 5).Bits(1, 1).Bits(3, 4);
         }),
         "HE-AAC", 2, 48000, true},
        {"HEv2 backward-compatible", Asc([](BitWriter& w) {
             w.Bits(2, 5).Bits(6, 4).Bits(1, 4).Bits(0, 3);
             w.Bits(0x2B7, 11).Bits(5, 5).Bits(1, 1).Bits(3, 4).Bits(0x548, 11).Bits(1, 1);
         }),
         "HE-AACv2", 2, 48000, true},
        // The extension says SBR is absent: still LC.
        {"LC, SBR said absent", Asc([](BitWriter& w) {
             w.Bits(2, 5).Bits(4, 4).Bits(2, 4).Bits(0, 3);
             w.Bits(0x2B7, 11).Bits(5, 5).Bits(0, 1).Bits(0, 4);
         }),
         "LC", 2, 44100, false},
    };
    for (const AacCase& c : cases) {
        SCOPED_TRACE(c.what);
        AudioFacts audio;
        EXPECT_EQ(ParseAudioSpecificConfig(c.config, audio), std::nullopt);
        EXPECT_EQ(audio.profileName, c.profile);
        EXPECT_EQ(audio.channels, c.channels);
        EXPECT_EQ(audio.sampleRate, c.rate);
        EXPECT_EQ(audio.explicitSignalling, c.explicitSignalling);
    }
}

// dec3: one independent substream, 5.1 (acmod 7, LFE), with and without the
// JOC extension bytes after it.
Bytes Dec3(bool joc, unsigned dependents = 0, unsigned locations = 0) {
    BitWriter w;
    w.Bits(768, 13).Bits(0, 3);
    w.Bits(0, 2).Bits(16, 5).Bits(0, 1).Bits(0, 1).Bits(0, 3).Bits(7, 3).Bits(1, 1).Bits(0, 3);
    w.Bits(dependents, 4);
    if (dependents > 0)
        w.Bits(locations, 9);
    else
        w.Bits(0, 1);
    if (joc) w.Bits(0, 7).Bits(1, 1).Bits(16, 8);
    return w.Bytes();
}

TEST(Eac3Config, ChannelsAndJointObjectCoding) {
    AudioFacts plain, atmos, wide;
    EXPECT_EQ(ParseDec3(Dec3(false), plain), std::nullopt);
    EXPECT_EQ(ParseDec3(Dec3(true), atmos), std::nullopt);
    // A dependent substream adding Lrs/Rrs (chan_loc's second bit) makes 7.1.
    EXPECT_EQ(ParseDec3(Dec3(false, 1, 0x80), wide), std::nullopt);
    EXPECT_EQ(plain.channels, 6);
    EXPECT_FALSE(plain.joc);
    EXPECT_EQ(atmos.channels, 6);
    EXPECT_TRUE(atmos.joc);
    EXPECT_EQ(wide.channels, 8);
    EXPECT_EQ(wide.layout, "7.1");
}

// dvcC: version 1.0, then profile (7 bits), level (6), rpu, el, bl, compatibility (4).
Bytes DolbyVisionRecord(unsigned profile, unsigned level, unsigned compatibility) {
    BitWriter w;
    w.Bits(1, 8).Bits(0, 8).Bits(profile, 7).Bits(level, 6).Bits(1, 1).Bits(0, 1).Bits(1, 1);
    w.Bits(compatibility, 4).Bits(0, 28);
    for (int i = 0; i < 16; ++i) w.Bits(0, 8);
    return w.Bytes();
}

Bytes Colr(int primaries, int transfer, int matrix, bool full) {
    return {'n',
            'c',
            'l',
            'x',
            0,
            std::uint8_t(primaries),
            0,
            std::uint8_t(transfer),
            0,
            std::uint8_t(matrix),
            std::uint8_t(full ? 0x80 : 0)};
}

Bytes Be(std::uint64_t value, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
    return out;
}

Bytes Mdcv() {
    // BT.2020 primaries G, B, R; D65; 1000 and 0.005 cd/m2.
    return Concat({Be(8500, 2), Be(39850, 2), Be(6550, 2), Be(2300, 2), Be(35400, 2), Be(14600, 2),
                   Be(15635, 2), Be(16450, 2), Be(10000000, 4), Be(50, 4)});
}

Bytes FloatBytes(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Be(bits, 4);
}

// A 4:2:0 10-bit HEVC track's facts beside each kind of colour record.
struct HdrCase {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> beside;
    HdrFormat expected;
};

TEST(HdrFormat, DerivedFromTheColourRecords) {
    const Bytes pqColour =
        Concat({Ebml(0x55B1, {9}), Ebml(0x55BA, {16}), Ebml(0x55BB, {9}), Ebml(0x55B9, {1}),
                Ebml(0x55BC, Be(1000, 2)), Ebml(0x55BD, Be(400, 2))});
    const HdrCase cases[] = {
        {"no colour record", {}, HdrFormat::kSdr},
        {"BT.709", {{"colr", Colr(1, 1, 1, false)}}, HdrFormat::kSdr},
        {"PQ with mastering",
         {{"colr", Colr(9, 16, 9, false)}, {"mdcv", Mdcv()}},
         HdrFormat::kHdr10},
        {"PQ alone", {{"colr", Colr(9, 16, 9, false)}}, HdrFormat::kHdr10},
        {"HLG", {{"colr", Colr(9, 18, 9, false)}}, HdrFormat::kHlg},
        {"PQ and dynamic metadata",
         {{"colr", Colr(9, 16, 9, false)}, {"itut", {}}},
         HdrFormat::kHdr10Plus},
        {"Dolby Vision 8.1",
         {{"colr", Colr(9, 16, 9, false)}, {"dvvC", DolbyVisionRecord(8, 6, 1)}},
         HdrFormat::kDolbyVision},
        {"Matroska's Colour, PQ", {{"Colour", pqColour}}, HdrFormat::kHdr10},
    };
    for (const HdrCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Record> records;
        for (const auto& [type, bytes] : c.beside) records.push_back({type, bytes});
        const StreamFacts facts = FactsOfRecords("hevc", "hvcC", {}, records);
        ASSERT_TRUE(facts.video);
        EXPECT_TRUE(facts.errors.empty()) << facts.errors.front().Text();
        // An HEVC track with no configuration: the bit depth is unknown, not assumed.
        VideoFacts video = *facts.video;
        if (c.beside.empty()) video.bitDepthLuma = 10;
        EXPECT_EQ(video.Hdr(), c.expected);
    }
}

TEST(ColourRecords, MasteringAndLightLevelsFromBothContainers) {
    ColourFacts mp4, mkv;
    EXPECT_EQ(ParseMdcv(Mdcv(), mp4), std::nullopt);
    EXPECT_EQ(ParseClli(Concat({Be(1000, 2), Be(400, 2)}), mp4), std::nullopt);
    // Matroska keeps R, G, B, white and luminances as floats.
    const Bytes mastering =
        Concat({Ebml(0x55D1, FloatBytes(0.708f)), Ebml(0x55D2, FloatBytes(0.292f)),
                Ebml(0x55D3, FloatBytes(0.170f)), Ebml(0x55D4, FloatBytes(0.797f)),
                Ebml(0x55D5, FloatBytes(0.131f)), Ebml(0x55D6, FloatBytes(0.046f)),
                Ebml(0x55D7, FloatBytes(0.3127f)), Ebml(0x55D8, FloatBytes(0.329f)),
                Ebml(0x55D9, FloatBytes(1000.0f)), Ebml(0x55DA, FloatBytes(0.005f))});
    const Bytes colour = Concat({Ebml(0x55BA, {16}), Ebml(0x55BC, Be(1000, 2)),
                                 Ebml(0x55BD, Be(400, 2)), Ebml(0x55D0, mastering)});
    EXPECT_EQ(ParseMatroskaColour(colour, mkv), std::nullopt);
    ASSERT_TRUE(mp4.mastering && mkv.mastering);
    EXPECT_EQ(mkv.mastering->primaries[0][0], 8500);   // green x, 0.170
    EXPECT_EQ(mkv.mastering->primaries[2][1], 14600);  // red y, 0.292
    EXPECT_EQ(mkv.mastering->whitePoint[0], 15635);
    EXPECT_EQ(mkv.mastering->maxLuminance, mp4.mastering->maxLuminance);
    EXPECT_EQ(mkv.mastering->minLuminance, mp4.mastering->minLuminance);
    EXPECT_EQ(mp4.maxCll, 1000u);
    EXPECT_EQ(mkv.maxCll, 1000u);
    EXPECT_EQ(mkv.maxFall, 400u);
}

TEST(DolbyVisionRecord, ProfileLevelAndCompatibility) {
    DolbyVision p5, p81;
    EXPECT_EQ(ParseDolbyVisionConfig(DolbyVisionRecord(5, 6, 0), p5), std::nullopt);
    EXPECT_EQ(ParseDolbyVisionConfig(DolbyVisionRecord(8, 9, 1), p81), std::nullopt);
    EXPECT_EQ(p5.profile, 5u);
    EXPECT_EQ(p5.level, 6u);
    EXPECT_EQ(p5.compatibility, 0u);
    EXPECT_TRUE(p5.rpu && p5.baseLayer && !p5.enhancementLayer);
    EXPECT_EQ(p81.profile, 8u);
    EXPECT_EQ(p81.level, 9u);
    EXPECT_EQ(p81.compatibility, 1u);
}

// An H.264 SPS built field by field: High 10 at 5.1, with scaling lists and
// a VUI that says BT.2020 PQ, and emulation prevention bytes in it.
Bytes High10Sps() {
    BitWriter w;
    w.Bits(0x67, 8).Bits(110, 8).Bits(0, 8).Bits(51, 8).Ue(0);
    w.Ue(1).Ue(2).Ue(2).Bits(0, 1);        // 4:2:0, 10 and 10 bits, no bypass
    w.Bits(1, 1);                          // scaling matrix present
    w.Bits(1, 1);                          // the first list is present,
    for (int j = 0; j < 16; ++j) w.Ue(0);  // its delta_scale all 0 (se 0 is ue 0),
    w.Bits(0, 7);                          // the other seven are not
    w.Ue(0).Ue(0).Ue(0).Ue(4).Bits(0, 1).Ue(119).Ue(67).Bits(1, 1).Bits(1, 1);
    // A crop of 2^24 - 1 is 24 zero bits: the NAL gets an emulation prevention byte.
    w.Bits(1, 1).Ue(0).Ue(0).Ue(0).Ue((1u << 24) - 1);
    w.Bits(1, 1);  // vui present
    w.Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(5, 3).Bits(0, 1).Bits(1, 1);
    w.Bits(9, 8).Bits(16, 8).Bits(9, 8);
    Bytes rbsp = w.Finish();
    // Escape as a writer would: 00 00 0x (x <= 3) gets an 03 between.
    Bytes nal;
    int zeros = 0;
    for (const std::uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
}

TEST(AvcSps, HighTenWithScalingListsAndColour) {
    const Bytes sps = High10Sps();
    const Bytes escape = {0, 0, 3};
    ASSERT_NE(std::search(sps.begin(), sps.end(), escape.begin(), escape.end()), sps.end());
    const Bytes avcC = Concat({{1, 110, 0, 51, 0xFF, 0xE1}, Be(sps.size(), 2), sps, {0}});
    const StreamFacts facts = FactsOfRecords("h264", "avcC", avcC, {});
    ASSERT_TRUE(facts.video);
    EXPECT_TRUE(facts.errors.empty()) << facts.errors.front().Text();
    const VideoFacts& v = *facts.video;
    EXPECT_EQ(v.profileName, "High 10");
    EXPECT_EQ(v.levelText, "5.1");
    EXPECT_EQ(v.bitDepthLuma, 10);
    EXPECT_EQ(v.chromaFormat, 1);
    EXPECT_EQ(v.interlaced, false);
    EXPECT_EQ(v.colour.transfer, 16);
    EXPECT_EQ(v.Hdr(), HdrFormat::kHdr10);
    // The same SPS as AVI carries it: start codes in the format chunk's extra data.
    const Bytes annexB = Concat({{0, 0, 0, 1}, sps});
    const StreamFacts avi = FactsOfRecords("h264", "strf", annexB, {});
    ASSERT_TRUE(avi.video);
    EXPECT_EQ(avi.video->profileName, "High 10");
    EXPECT_EQ(avi.video->bitDepthLuma, 10);
}

// `parse` run on `bytes` into facts of its own: the error it gives.
template <typename Facts>
std::function<std::optional<FactError>()> Parsing(
    std::optional<FactError> (*parse)(std::span<const std::uint8_t>, Facts&), Bytes bytes) {
    return [parse, bytes = std::move(bytes)] {
        Facts facts;
        return parse(bytes, facts);
    };
}

struct Malformed {
    const char* what;
    std::function<std::optional<FactError>()> parse;
    const char* record;
    const char* field;
    std::size_t offset;
};

TEST(MalformedRecords, NameTheirFieldAndOffset) {
    const Bytes sps = High10Sps();
    const Bytes cutSps(sps.begin(), sps.begin() + 5);
    const Malformed cases[] = {
        {"avcC cut in its header", Parsing(ParseAvcConfig, Bytes{1, 100, 0}), "avcC",
         "numOfSequenceParameterSets", 3},
        {"avcC SPS longer than the record",
         Parsing(ParseAvcConfig, Bytes{1, 100, 0, 40, 0xFF, 0xE1, 0x01, 0x00, 0x67}), "avcC",
         "sequenceParameterSetNALUnit", 8},
        {"SPS cut before its bit depths", Parsing(ParseAvcSps, cutSps), "SPS",
         "bit_depth_luma_minus8", 5},
        {"SPS with chroma_format_idc 7",
         [] {
             BitWriter w;
             w.Bits(0x67, 8).Bits(100, 8).Bits(0, 8).Bits(40, 8).Ue(0).Ue(7);
             VideoFacts v;
             return ParseAvcSps(w.Finish(), v);
         },
         "SPS", "chroma_format_idc", 5},
        {"hvcC cut short", Parsing(ParseHevcConfig, Bytes(10, 1)), "hvcC", "numOfArrays", 10},
        {"av1C without its marker", Parsing(ParseAv1Config, Bytes{0x01, 0, 0, 0}), "av1C", "marker",
         0},
        {"vpcC with a 9-bit depth",
         Parsing(ParseVpcConfig, Bytes{1, 0, 0, 0, 0, 10, 0x92, 1, 1, 1, 0, 0}), "vpcC", "bitDepth",
         6},
        {"WebM VP9 feature overrunning", Parsing(ParseVp9CodecPrivate, Bytes{1, 1, 0, 2, 1}),
         "CodecPrivate", "feature value", 4},
        {"colr nclx cut short", Parsing(ParseColr, Bytes{'n', 'c', 'l', 'x', 0, 9}), "colr",
         "full_range_flag", 6},
        {"mdcv cut short", Parsing(ParseMdcv, Bytes(20, 0)), "mdcv",
         "min_display_mastering_luminance", 20},
        {"Colour element overrunning",
         [] {
             ColourFacts c;
             return ParseMatroskaColour(Bytes{0x55, 0xBA, 0x85, 16}, c);
         },
         "Colour", "element size", 0},
        {"dvcC of version 9", Parsing(ParseDolbyVisionConfig, Bytes{9, 0, 0x10, 0x35, 0x10}),
         "dvcC", "dv_version_major", 0},
        {"AudioSpecificConfig of one byte", Parsing(ParseAudioSpecificConfig, Bytes{0x12}),
         "AudioSpecificConfig", "channelConfiguration", 1},
        {"dec3 cut in its substream", Parsing(ParseDec3, Bytes{0x18, 0x00}), "dec3", "num_dep_sub",
         2},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<FactError> error = c.parse();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->record, c.record);
        EXPECT_EQ(error->field, c.field);
        EXPECT_EQ(error->offset, c.offset);
        EXPECT_NE(error->Text().find(c.field), std::string::npos);
    }
}

// A record of every length cut from a good one never reads past its end
// (the sanitizer build checks) and always ends in facts or an error.
TEST(MalformedRecords, EveryCutOfAGoodRecordEndsCleanly) {
    const Bytes sps = High10Sps();
    const Bytes avcC = Concat({{1, 110, 0, 51, 0xFF, 0xE1}, Be(sps.size(), 2), sps, {0}});
    for (std::size_t n = 1; n <= avcC.size(); ++n) {
        const StreamFacts facts = FactsOfRecords("h264", "avcC", std::span(avcC).first(n), {});
        ASSERT_TRUE(facts.video);
        if (n < avcC.size() - 1) {
            EXPECT_FALSE(facts.errors.empty()) << n;
        }
    }
}

}  // namespace
}  // namespace fennix::facts
