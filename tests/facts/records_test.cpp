// The configuration records built field by field: the cases no encoder here
// writes (HE-AAC's two signallings, E-AC-3 with JOC, Dolby Vision,
// Matroska's Colour), the HDR format each colour description implies, and
// malformed records, each named by its field and offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "codecs/facts/audio_config.h"
#include "codecs/facts/colour_config.h"
#include "codecs/facts/jpeg2000_sampling.h"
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

// Escaped as a writer does: 00 00 0x (x <= 3) gets an 03 between.
Bytes Escaped(const Bytes& rbsp) {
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
    return Escaped(w.Finish());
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

// An SPS of `width` x `height` coded pictures with a crop (left, right,
// top, bottom) in the units the codec counts it in; no VUI.
struct SizedSps {
    const char* what;
    const char* codec;
    unsigned chroma;  // chroma_format_idc
    bool progressive;
    unsigned width, height;  // H.264: macroblocks and map units; HEVC: luma samples
    unsigned crop[4];
    std::uint32_t shownWidth, shownHeight;
};

Bytes AvcSizedSps(const SizedSps& c) {
    BitWriter w;
    const unsigned profile = c.chroma == 1 ? 100 : 244;  // High, High 4:4:4
    w.Bits(0x67, 8).Bits(profile, 8).Bits(0, 8).Bits(40, 8).Ue(0);
    w.Ue(c.chroma);
    if (c.chroma == 3) w.Bits(0, 1);  // separate_colour_plane_flag
    w.Ue(0).Ue(0).Bits(0, 1).Bits(0, 1);
    w.Ue(0).Ue(0).Ue(0).Ue(4).Bits(0, 1);  // frame_num, POC type 0 and its lsb, refs, gaps
    w.Ue(c.width - 1).Ue(c.height - 1).Bits(c.progressive ? 1 : 0, 1);
    if (!c.progressive) w.Bits(0, 1);
    w.Bits(1, 1).Bits(1, 1);
    for (const unsigned v : c.crop) w.Ue(v);
    w.Bits(0, 1);  // no VUI
    return Escaped(w.Finish());
}

Bytes HevcSizedSps(const SizedSps& c) {
    BitWriter w;
    w.Bits(33 << 1, 8).Bits(1, 8);       // NAL header: SPS
    w.Bits(0, 4).Bits(0, 3).Bits(1, 1);  // VPS id, one sub-layer, nesting
    w.Bits(0, 2).Bits(0, 1).Bits(c.chroma == 1 ? 1 : 4, 5);
    w.Bits(0, 32).Bits(0, 32).Bits(0, 16).Bits(120, 8);  // compatibility, flags, level 4
    w.Ue(0).Ue(c.chroma);
    if (c.chroma == 3) w.Bits(0, 1);
    w.Ue(c.width).Ue(c.height).Bits(1, 1);
    for (const unsigned v : c.crop) w.Ue(v);
    w.Ue(0).Ue(0).Ue(4).Bits(1, 1).Ue(4).Ue(0).Ue(0);  // depths, POC bits, ordering
    for (int i = 0; i < 6; ++i) w.Ue(0);               // block sizes
    w.Bits(0, 1).Bits(0, 2).Bits(0, 1).Ue(0).Bits(0, 1).Bits(0, 2).Bits(0, 1);
    return Escaped(w.Finish());
}

TEST(ParameterSets, PictureSizeIsTheCodedOneLessTheCrop) {
    const SizedSps cases[] = {
        // 1088 coded rows, 4 cropped in pairs of 4:2:0 rows.
        {"H.264 4:2:0 1080p", "h264", 1, true, 120, 68, {0, 0, 0, 4}, 1920, 1080},
        // Map units are field rows: 34 of them make 1088 frame rows; the crop counts pairs of
        // chroma rows of a field, 4 frame rows each.
        {"H.264 4:2:0 1080i", "h264", 1, false, 120, 34, {0, 0, 0, 2}, 1920, 1080},
        // 4:4:4 crops in single samples.
        {"H.264 4:4:4", "h264", 3, true, 121, 45, {0, 16, 0, 0}, 1920, 720},
        {"HEVC 4:2:0", "hevc", 1, true, 1920, 1088, {0, 0, 0, 4}, 1920, 1080},
        // 4:2:2 halves the columns only.
        {"HEVC 4:2:2", "hevc", 2, true, 1928, 1088, {0, 4, 0, 8}, 1920, 1080},
        // A crop that takes the whole picture says no size.
        {"HEVC cropped away", "hevc", 1, true, 64, 64, {0, 0, 0, 32}, 0, 0},
    };
    for (const SizedSps& c : cases) {
        SCOPED_TRACE(c.what);
        const bool avc = std::string(c.codec) == "h264";
        const Bytes sps = avc ? AvcSizedSps(c) : HevcSizedSps(c);
        // As a transport stream's first unit holds it: an access unit delimiter, then the SPS.
        const Bytes unit = Concat({{0, 0, 0, 1},
                                   avc ? Bytes{0x09, 0xF0} : Bytes{0x46, 0x01, 0x50},
                                   {0, 0, 0, 1},
                                   sps,
                                   {0, 0, 1, avc ? std::uint8_t(0x68) : std::uint8_t(0x44)}});
        const StreamFacts facts = FactsOfRecords(c.codec, "Annex B", unit, {});
        ASSERT_TRUE(facts.video);
        EXPECT_TRUE(facts.errors.empty()) << facts.errors.front().Text();
        EXPECT_EQ(facts.video->width, c.shownWidth);
        EXPECT_EQ(facts.video->height, c.shownHeight);
        EXPECT_EQ(facts.video->chromaFormat, int(c.chroma));
    }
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

// A VP9 key frame's uncompressed header, up to its colour configuration,
// then a few bytes of frame size.
Bytes Vp9KeyFrame(int profile, bool twelveBit, unsigned colorSpace, bool fullRange, bool subX,
                  bool subY) {
    BitWriter w;
    w.Bits(2, 2).Bits(unsigned(profile) & 1, 1).Bits(unsigned(profile) >> 1, 1);
    if (profile == 3) w.Bits(0, 1);
    w.Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(0, 1);  // shown key frame, not error resilient
    w.Bits(0x49, 8).Bits(0x83, 8).Bits(0x42, 8);
    if (profile >= 2) w.Bits(twelveBit, 1);
    w.Bits(colorSpace, 3);
    const bool odd = profile == 1 || profile == 3;
    if (colorSpace != 7) {
        w.Bits(fullRange, 1);
        if (odd) w.Bits(subX, 1).Bits(subY, 1).Bits(0, 1);
    } else if (odd) {
        w.Bits(0, 1);
    }
    w.Bits(0x3F, 16);
    return w.Bytes();
}

// Profiles 1 and 3 (4:2:2, 4:4:0, 4:4:4, RGB), which libvpx here does not
// make, and the frames that say only their profile.
TEST(Vp9FrameHeader, ProfileDepthChromaAndColourSpace) {
    const struct {
        const char* what;
        Bytes frame;
        int profile, depth, chroma, matrix;
        std::optional<bool> fullRange;
    } cases[] = {
        {"profile 0", Vp9KeyFrame(0, false, 2, false, true, true), 0, 8, 1, 1, false},
        {"profile 1, 4:4:4", Vp9KeyFrame(1, false, 1, true, false, false), 1, 8, 3, 5, true},
        {"profile 1, 4:2:2", Vp9KeyFrame(1, false, 3, false, true, false), 1, 8, 2, 6, false},
        {"profile 2, 12-bit BT.2020", Vp9KeyFrame(2, true, 5, false, true, true), 2, 12, 1, 9,
         false},
        {"profile 3, 10-bit RGB", Vp9KeyFrame(3, false, 7, false, false, false), 3, 10, 3, 0, true},
        {"profile 3, 12-bit 4:4:0", Vp9KeyFrame(3, true, 4, false, false, true), 3, 12, -1, 7,
         false},
        {"an unknown colour space", Vp9KeyFrame(0, false, 0, false, true, true), 0, 8, 1, -1,
         false},
        // Inter frame: marker, profile 2, shown, then no sync code.
        {"an inter frame", {0x80 | 0x10 | 0x04 | 0x02, 0xFF}, 2, 0, -1, -1, std::nullopt},
        {"a repeated frame", {0x80 | 0x20 | 0x08, 0x00}, 1, 0, -1, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VideoFacts v;
        const std::optional<FactError> error = ParseVp9FrameHeader(c.frame, v);
        EXPECT_FALSE(error) << error->Text();
        EXPECT_EQ(v.profile, c.profile);
        EXPECT_EQ(v.profileName, "Profile " + std::to_string(c.profile));
        EXPECT_EQ(v.bitDepthLuma, c.depth);
        EXPECT_EQ(v.bitDepthChroma, c.depth);
        EXPECT_EQ(v.chromaFormat, c.chroma);
        EXPECT_EQ(v.colour.matrix, c.matrix);
        EXPECT_EQ(v.colour.fullRange, c.fullRange);
    }
}

// A WebM VP9 track without CodecPrivate takes its facts from its first frame;
// what a CodecPrivate says comes first.
TEST(Vp9FrameHeader, FillsWhatTheTrackLeavesUnknown) {
    StreamInfo stream;
    stream.fccType = 0x73646976;
    stream.track.emplace();
    stream.track->container = Container::kMatroska;
    stream.track->codec = "V_VP9";
    stream.firstFrame = Vp9KeyFrame(2, false, 2, false, true, true);
    StreamFacts facts = FactsOf(stream);
    ASSERT_TRUE(facts.video);
    EXPECT_TRUE(facts.errors.empty());
    EXPECT_EQ(facts.video->profileName, "Profile 2");
    EXPECT_EQ(facts.video->bitDepthLuma, 10);
    EXPECT_EQ(facts.video->chromaFormat, 1);
    EXPECT_EQ(facts.video->Hdr(), HdrFormat::kSdr);

    stream.track->configType = "CodecPrivate";
    stream.track->config = {1, 1, 0, 3, 1, 12};  // profile 0, 12 bits: believed over the frame
    facts = FactsOf(stream);
    ASSERT_TRUE(facts.video);
    EXPECT_EQ(facts.video->profileName, "Profile 0");
    EXPECT_EQ(facts.video->bitDepthLuma, 12);

    stream.track->config = {3, 1, 12};  // the depth alone: the profile comes from the frame
    facts = FactsOf(stream);
    ASSERT_TRUE(facts.video);
    EXPECT_EQ(facts.video->profileName, "Profile 2");
    EXPECT_EQ(facts.video->bitDepthLuma, 12);

    stream.track->config.clear();
    stream.firstFrame = {0x42, 0x49};  // no frame marker
    facts = FactsOf(stream);
    ASSERT_EQ(facts.errors.size(), 1u);
    EXPECT_EQ(facts.errors[0].field, "frame_marker");
    EXPECT_EQ(facts.video->profileName, "");
    EXPECT_EQ(facts.video->bitDepthLuma, 0);
}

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
        {"VP9 frame without its marker", Parsing(ParseVp9FrameHeader, Bytes{0x42, 0x49, 0x83, 0x42}),
         "VP9 frame header", "frame_marker", 0},
        {"VP9 key frame without its sync code",
         Parsing(ParseVp9FrameHeader, Bytes{0x82, 0x49, 0x84, 0x42, 0x00}), "VP9 frame header",
         "frame_sync_code", 1},
        {"VP9 key frame cut in its colour config",
         Parsing(ParseVp9FrameHeader, Bytes{0x92, 0x49, 0x83, 0x42}), "VP9 frame header",
         "color_config", 4},
        {"VP9 profile 0 in RGB", Parsing(ParseVp9FrameHeader, Bytes{0x82, 0x49, 0x83, 0x42, 0xE0}),
         "VP9 frame header", "color_space", 4},
        {"VP9 profile 3 with its reserved bit set", Parsing(ParseVp9FrameHeader, Bytes{0xB8, 0x49}),
         "VP9 frame header", "reserved_zero", 0},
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

// A JPEG 2000 codestream's SOC and SIZ, with each component's steps.
std::vector<std::uint8_t> Codestream(std::vector<std::pair<int, int>> steps) {
    std::vector<std::uint8_t> b = {0xFF, 0x4F, 0xFF, 0x51, 0, std::uint8_t(38 + 3 * steps.size()),
                                   0,    0};
    b.resize(b.size() + 32, 0);  // sizes, offsets, tiles
    b.push_back(0);
    b.push_back(std::uint8_t(steps.size()));
    for (const auto& [x, y] : steps) b.insert(b.end(), {7, std::uint8_t(x), std::uint8_t(y)});
    b.insert(b.end(), {0xFF, 0x52});
    return b;
}

// The same inside a JP2 file, as MOV samples hold it: signature, ftyp, a
// header box, then the codestream's box (its length as a 64-bit one when asked).
std::vector<std::uint8_t> Jp2File(const std::vector<std::uint8_t>& codestream, bool longBox) {
    std::vector<std::uint8_t> b = {0,    0,    0,   12,  'j', 'P', ' ', ' ', 0x0D, 0x0A,
                                   0x87, 0x0A, 0,   0,   0,   20,  'f', 't', 'y',  'p',
                                   'j',  'p',  '2', ' ', 0,   0,   0,   0,   'j',  'p',
                                   '2',  ' ',  0,   0,   0,   8,   'j', 'p', '2',  'h'};
    if (longBox)
        b.insert(b.end(), {0, 0, 0, 1, 'j', 'p', '2', 'c', 0, 0, 0, 0, 0, 0, 0, 0});
    else
        b.insert(b.end(), {0, 0, 0, 0, 'j', 'p', '2', 'c'});
    b.insert(b.end(), codestream.begin(), codestream.end());
    return b;
}

TEST(Jpeg2000Sampling, FromTheSizMarkerOfACodestreamOrAJp2File) {
    const auto yuv420 = Codestream({{1, 1}, {2, 2}, {2, 2}});
    const auto cut = std::vector<std::uint8_t>(yuv420.begin(), yuv420.begin() + 45);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* sampling;
    } cases[] = {
        {"4:2:0", yuv420, "4:2:0"},
        {"4:2:2", Codestream({{1, 1}, {2, 1}, {2, 1}}), "4:2:2"},
        {"4:4:4", Codestream({{1, 1}, {1, 1}, {1, 1}}), "4:4:4"},
        {"4:1:1", Codestream({{1, 1}, {4, 1}, {4, 1}}), "4:1:1"},
        {"grey", Codestream({{1, 1}}), "4:0:0"},
        {"chroma planes that differ", Codestream({{1, 1}, {2, 2}, {1, 1}}), "other"},
        {"a subsampled first plane", Codestream({{2, 2}, {2, 2}, {2, 2}}), "other"},
        {"in a JP2 file", Jp2File(yuv420, false), "4:2:0"},
        {"in a JP2 file, a 64-bit box length", Jp2File(yuv420, true), "4:2:0"},
        {"cut inside the components", cut, ""},
        {"a JP2 file cut before its codestream", Jp2File({}, false), ""},
        {"no SIZ after SOC", {0xFF, 0x4F, 0xFF, 0x52, 0, 0}, ""},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Jpeg2000Sampling(c.bytes), c.sampling);
    }
}

}  // namespace
}  // namespace fennix::facts
