// The codec knowledge table: the data file itself (every code resolves to
// its own entry, none to two, every entry named) and the look-ups over it.
#include "codecs/knowledge/codec_knowledge.h"

#include "codecs/knowledge/track_codec.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

using fennix::codecs::AllCodecs;
using fennix::codecs::AllCodes;
using fennix::codecs::CodecEntry;
using fennix::codecs::CodeSpace;

// Holds the codec table to its rules by walking the whole of it, then tries the look-ups on fixed
// samples. Each listed code carries a code space, a value and the index of its entry, so the walks
// go from AllCodes into AllCodecs and back through the look-up of that space. The samples cover
// what a walk cannot: folded and reversed FourCCs, bit depths in names, GUIDs as stored bytes, and
// tracks named by their container. Fcc packs characters lowest byte first, the order in which
// FindFourCc reads them.
std::uint32_t Fcc(std::string_view code) {
    std::uint32_t out = 0;
    for (std::size_t i = 0; i < 4 && i < code.size(); ++i)
        out |= std::uint32_t{static_cast<std::uint8_t>(code[i])} << (8 * i);
    return out;
}

// Makes the key for comparing two codes. Subtracting 32 raises ASCII letters only, so 0x00ff and
// 0x00FF get one key; the x of the prefix is raised too, which does no harm as both sides go
// through here. Matroska names keep their case and differ by it.
std::string Folded(CodeSpace space, std::string_view value) {
    std::string out(value);
    // Hex numbers compare as numbers, FourCCs and sample entries across letter case.
    for (char& c : out)
        if (c >= 'a' && c <= 'z' && space != CodeSpace::kMatroska) c = static_cast<char>(c - 32);
    return out;
}

TEST(CodecKnowledge, EveryEntryHasAnIdANameAndACode) {
    std::set<std::string_view> ids;
    std::map<std::size_t, int> codes;
    // Counts the codes per entry index. An entry that no code points to has no key here, and
    // reading codes[i] below then creates it with 0, which fails the check.
    for (const auto& code : AllCodes()) ++codes[code.entry];
    for (std::size_t i = 0; i < AllCodecs().size(); ++i) {
        const CodecEntry& entry = AllCodecs()[i];
        SCOPED_TRACE(std::string(entry.id));
        EXPECT_FALSE(entry.name.empty());
        EXPECT_TRUE(ids.insert(entry.id).second) << "id listed twice";
        EXPECT_GT(codes[i], 0) << "no code selects it";
    }
}

// Letter case folded, as the FourCC look-up folds it: "xvid" and "XVID" are
// the same code and must agree on the entry.
TEST(CodecKnowledge, NoCodeSelectsTwoEntries) {
    // The code space is part of the key, so the same text may stand for different codecs in two
    // containers.
    std::map<std::tuple<CodeSpace, std::string>, std::size_t> seen;
    for (const auto& code : AllCodes()) {
        const auto key = std::make_tuple(code.space, Folded(code.space, code.value));
        // emplace leaves the first holder in place when the key is taken. A repeat that points to
        // the same entry passes; only a different index is a clash, and the message can then name
        // both entries.
        const auto [at, added] = seen.emplace(key, code.entry);
        if (!added && at->second != code.entry)
            ADD_FAILURE() << "'" << code.value << "' selects both " << AllCodecs()[at->second].id
                          << " and " << AllCodecs()[code.entry].id;
    }
}

// Each code listed finds its own entry, with no case folding or reversal.
TEST(CodecKnowledge, EveryListedCodeResolvesToItsEntry) {
    for (const auto& code : AllCodes()) {
        // The look-ups are compared by address, so they must return a pointer into this very table
        // and not an equal copy.
        const CodecEntry* want = &AllCodecs()[code.entry];
        SCOPED_TRACE(std::string(want->id) + " '" + std::string(code.value) + "'");
        const std::string value(code.value);
        switch (code.space) {
            case CodeSpace::kFourCc: {
                std::uint32_t fourcc = 0;
                // A FourCC is listed either as 0x and eight hex digits, ten characters in all, or
                // as its four characters, packed lowest byte first like Fcc does. Another length
                // records a failure and goes on with the value 0.
                if (value.size() == 10)
                    fourcc = static_cast<std::uint32_t>(std::stoul(value.substr(2), nullptr, 16));
                else if (value.size() == 4)
                    for (std::size_t i = 0; i < 4; ++i)
                        fourcc |= std::uint32_t{static_cast<std::uint8_t>(value[i])} << (8 * i);
                else
                    ADD_FAILURE() << "a FourCC is four bytes or 0xHHHHHHHH";
                const auto match = fennix::codecs::FindFourCc(fourcc);
                EXPECT_EQ(match.entry, want);
                EXPECT_FALSE(match.caseFolded);
                EXPECT_FALSE(match.reversed);
                // The label belongs to the code and not to the entry, as several codes share one
                // entry under different names.
                EXPECT_EQ(match.label, code.label);
                break;
            }
            case CodeSpace::kWaveTag:
                // ASSERT leaves the whole test, not just this case: substr and stoul below could
                // throw on a value of the wrong shape.
                ASSERT_EQ(value.size(), 6u) << "a tag is 0xHHHH";
                EXPECT_EQ(fennix::codecs::FindWaveTag(
                              static_cast<std::uint16_t>(std::stoul(value.substr(2), nullptr, 16))),
                          want);
                break;
            case CodeSpace::kMp4Oti:
                ASSERT_EQ(value.size(), 4u) << "an object type is 0xHH";
                EXPECT_EQ(fennix::codecs::FindMp4ObjectType(
                              static_cast<std::uint8_t>(std::stoul(value.substr(2), nullptr, 16))),
                          want);
                break;
            case CodeSpace::kMp4Entry:
                EXPECT_EQ(value.size(), 4u) << "a sample entry is four characters";
                EXPECT_EQ(fennix::codecs::FindMp4SampleEntry(value), want);
                break;
            case CodeSpace::kMatroska:
                // A listed value that ends in * stands for a family of names. The star cannot be
                // looked up itself, so a made-up member takes its place: A_NAME* is asked as
                // A_NAME/X.
                EXPECT_EQ(
                    fennix::codecs::FindMatroskaCodec(
                        value.back() == '*' ? value.substr(0, value.size() - 1) + "/X" : value),
                    want);
                break;
            case CodeSpace::kMpegStreamType:
                // Only the prefix is checked here; the value, with its sub-code if it has one,
                // goes to the look-up as text.
                EXPECT_EQ(value.substr(0, 2), "0x") << "a stream type is 0xHH[/sub-code]";
                EXPECT_EQ(fennix::codecs::FindContainerCode(code.space, value), want);
                break;
            case CodeSpace::kFlvCodec:
                EXPECT_TRUE(value[0] == 'v' || value[0] == 'a') << "an FLV code is v... or a...";
                EXPECT_EQ(fennix::codecs::FindContainerCode(code.space, value), want);
                break;
            case CodeSpace::kOggCodec:
                EXPECT_EQ(fennix::codecs::FindContainerCode(code.space, value), want);
                break;
            case CodeSpace::kGuid: {
                // 38 characters are 32 hex digits, four hyphens and two braces.
                ASSERT_EQ(value.size(), 38u) << "a GUID is {8-4-4-4-12}";
                EXPECT_NE(value.find("-0000-0010-8000-00AA00389B71}"), 24u)
                    << "a standard-base GUID is found from its tag: list the tag";
                break;
            }
        }
    }
}

TEST(CodecKnowledge, FourCcCaseAndReversal) {
    struct Case {
        const char* code;
        const char* id;
        bool folded, reversed;
        const char* name;
    };
    // XVID, DX50 and FMP4 share the id mpeg4 and differ in the name, so id and name are both
    // checked. 462h read backwards is h264, and 3VID is DIV3; both set reversed and leave
    // caseFolded false.
    const Case cases[] = {
        {"XVID", "mpeg4", false, false, "MPEG-4 Part 2 (Xvid)"},
        {"xViD", "mpeg4", true, false, "MPEG-4 Part 2 (Xvid)"},
        {"DX50", "mpeg4", false, false, "MPEG-4 Part 2 (DivX)"},
        {"FMP4", "mpeg4", false, false, "MPEG-4 Part 2"},
        {"462h", "h264", false, true, "H.264 / AVC"},
        {"3VID", "msmpeg4v3", false, true, "Microsoft MPEG-4 version 3 (DivX 3)"},
        {"H264", "h264", false, false, "H.264 / AVC"},
        {"YV12", "raw_yv12", false, false, "Uncompressed planar YVU 4:2:0 (YV12)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto match = fennix::codecs::FindFourCc(Fcc(c.code));
        ASSERT_TRUE(match);
        EXPECT_EQ(match.entry->id, c.id);
        EXPECT_EQ(match.caseFolded, c.folded);
        EXPECT_EQ(match.reversed, c.reversed);
        // Passing the match instead of its entry lets the name follow the code that was found. The
        // depth of 12 must not show up in any of these names.
        EXPECT_EQ(fennix::codecs::DisplayName(match, 12), c.name);
    }
    EXPECT_FALSE(fennix::codecs::FindFourCc(Fcc("QQQQ")));
    // Small compression numbers are never read reversed into letters.
    EXPECT_FALSE(fennix::codecs::FindFourCc(0x00000009));
}

TEST(CodecKnowledge, BitDepthInTheName) {
    const CodecEntry* rgb = fennix::codecs::FindFourCc(0).entry;
    ASSERT_NE(rgb, nullptr);
    EXPECT_TRUE(rgb->uncompressed);
    EXPECT_EQ(fennix::codecs::DisplayName(*rgb, 24), "Uncompressed 24-bit RGB");
    EXPECT_EQ(fennix::codecs::DisplayName(*rgb, 16), "Uncompressed 16-bit RGB");
    // A depth of 0 means unknown, and the name then drops the "-bit" part instead of printing
    // 0-bit.
    EXPECT_EQ(fennix::codecs::DisplayName(*rgb, 0), "Uncompressed RGB");
    const CodecEntry* fields = fennix::codecs::FindFourCc(3).entry;
    ASSERT_NE(fields, nullptr);
    EXPECT_TRUE(fields->uncompressed);
    const CodecEntry* pcm = fennix::codecs::FindWaveTag(1);
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(fennix::codecs::DisplayName(*pcm, 16), "Uncompressed 16-bit PCM audio");
}

TEST(CodecKnowledge, AudioTagsGuidsAndOtherContainers) {
    // KSDATAFORMAT_SUBTYPE_PCM and IEEE_FLOAT, on the standard base, as stored.
    const std::array<std::uint8_t, 16> pcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    EXPECT_EQ(fennix::codecs::FindWaveGuid(pcm)->id, "pcm");
    auto flt = pcm;
    // On the standard base the first bytes hold the wave tag, so changing 1 to 3 turns PCM into
    // float while the rest stays the same.
    flt[0] = 3;
    EXPECT_EQ(fennix::codecs::FindWaveGuid(flt)->id, "pcm_float");
    // Dolby's AC-3 GUID {E06D802C-DB46-11CF-B4D1-00805F6CBBEA}.
    const std::array<std::uint8_t, 16> ac3 = {0x2C, 0x80, 0x6D, 0xE0, 0x46, 0xDB, 0xCF, 0x11,
                                              0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA};
    // The first three groups are stored lowest byte first and the rest as written: 2C 80 6D E0 is
    // E06D802C, while B4 D1 stays B4D1.
    EXPECT_EQ(fennix::codecs::FindWaveGuid(ac3)->id, "ac3");
    auto other = ac3;
    // One flipped bit, EA to EB, must find nothing: a GUID matches in full or not at all.
    other[15] ^= 1;
    EXPECT_EQ(fennix::codecs::FindWaveGuid(other), nullptr);

    EXPECT_EQ(fennix::codecs::FindWaveTag(0x0055)->id, "mp3");
    EXPECT_EQ(fennix::codecs::FindWaveTag(0x0011)->name, "IMA ADPCM (DVI)");
    EXPECT_EQ(fennix::codecs::FindWaveTag(0x7A7A), nullptr);
    EXPECT_EQ(fennix::codecs::FindMp4SampleEntry("avc1")->id, "h264");
    EXPECT_EQ(fennix::codecs::FindMp4SampleEntry("hev1")->id, "hevc");
    EXPECT_EQ(fennix::codecs::FindMp4SampleEntry("mp4a")->id, "aac");
    EXPECT_EQ(fennix::codecs::FindMp4ObjectType(0x40)->id, "aac");
    EXPECT_EQ(fennix::codecs::FindMp4ObjectType(0x6B)->id, "mp3");
    EXPECT_EQ(fennix::codecs::FindMatroskaCodec("V_MPEG4/ISO/AVC")->id, "h264");
    EXPECT_EQ(fennix::codecs::FindMatroskaCodec("A_AAC/MPEG4/LC/SBR")->id, "aac");
    EXPECT_EQ(fennix::codecs::FindMatroskaCodec("V_VP9")->id, "vp9");
    // A longer name counts only where the table allows it: the AAC name above with its profile
    // parts is found, but a letter added to V_VP9 is not.
    EXPECT_EQ(fennix::codecs::FindMatroskaCodec("V_VP9X"), nullptr);
}

// A track is named by its container's codes: mp4a/mp4v by the esds' object
// type, a code shared by pictures and sound by the track's kind, a sample
// entry that is an AVI FourCC as AVI names it.
TEST(CodecKnowledge, TracksByTheirContainersCodes) {
    struct Case {
        fennix::Container container;
        fennix::FormatKind kind;
        const char* codec;
        std::uint8_t objectType;
        const char* id;  // "" for none
    };
    using fennix::Container;
    using fennix::FormatKind;
    // The same mp4v gives three codecs by object type, and "raw " gives two by kind; its trailing
    // space is part of the four characters. UYVY is resolved as AVI would name it, and QQQQ shows
    // that this fallback can still find nothing.
    const Case cases[] = {
        {Container::kMp4, FormatKind::kVideo, "mp4v", 0x6C, "mjpeg"},
        {Container::kMp4, FormatKind::kVideo, "mp4v", 0x20, "mpeg4"},
        {Container::kMp4, FormatKind::kVideo, "mp4v", 0x61, "mpeg2video"},
        {Container::kMp4, FormatKind::kAudio, "mp4a", 0x6B, "mp3"},
        {Container::kMp4, FormatKind::kVideo, "raw ", 0, "rawvideo"},
        {Container::kMp4, FormatKind::kAudio, "raw ", 0, "pcm"},
        {Container::kMp4, FormatKind::kVideo, "2vuy", 0, "raw_uyvy"},
        {Container::kMp4, FormatKind::kVideo, "yuv2", 0, "raw_yuv2"},
        {Container::kMp4, FormatKind::kVideo, "v210", 0, "v210"},
        {Container::kMp4, FormatKind::kVideo, "UYVY", 0, "raw_uyvy"},
        {Container::kMp4, FormatKind::kVideo, "QQQQ", 0, ""},
        {Container::kMatroska, FormatKind::kUnknown, "D_WEBVTT/SUBTITLES", 0, "webvtt"},
        {Container::kMatroska, FormatKind::kVideo, "V_MPEG4/MS/V3", 0, "msmpeg4v3"},
        {Container::kMatroska, FormatKind::kVideo, "V_UNCOMPRESSED", 0, "raw_matroska"},
        {Container::kMatroska, FormatKind::kAudio, "A_TTA1", 0, "tta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        fennix::StreamInfo stream;
        stream.format.kind = c.kind;
        stream.track = fennix::TrackInfo{};
        stream.track->container = c.container;
        stream.track->codec = c.codec;
        stream.track->objectType = c.objectType;
        const auto match = fennix::codecs::IdentifyTrack(stream);
        // A failed match becomes an empty string, so one comparison serves both outcomes and the
        // entry is not read when there is none.
        EXPECT_EQ(match ? std::string(match.entry->id) : std::string(), c.id);
    }
    // R10k and v410 in AVI are codecs of their own.
    EXPECT_EQ(fennix::codecs::FindFourCc(Fcc("R10k")).entry->id, "r10k");
    EXPECT_EQ(fennix::codecs::FindFourCc(Fcc("v410")).entry->id, "v410");
}

}  // namespace
