// What the reader takes from each 'strl' besides the table's five values: the
// format chunk, the name and the rest of the stream header. A broken format or
// name never fails the open and never changes the table's values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "streams/media_file.h"

namespace fennix {
namespace {

using fixtures::BitmapInfo;
using fixtures::Bytes;
using fixtures::Chunk;
using fixtures::CString;
using fixtures::FourCc;
using fixtures::Leaf;
using fixtures::StreamSpec;
using fixtures::WaveExtension;
using fixtures::WaveExtensionSpec;
using fixtures::WaveFormat;

// Takes the first array by value, so the caller's copy stays as it was; bitmap is used again after
// being extended here.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Scale, rate and length all differ, so a value read from the wrong field shows up in the
// comparison.
const StreamSpec kVideo{
    .type = FourCc("vids"), .handler = FourCc("h264"), .scale = 1001, .rate = 30000, .length = 300};
const StreamSpec kAudio{
    .type = FourCc("auds"), .handler = 0, .scale = 1, .rate = 48000, .length = 96000};

// Works on a copy, so kVideo and kAudio stay bare for the next case. The extras are replaced, not
// appended to.
StreamSpec With(StreamSpec stream, std::vector<Chunk> extras) {
    stream.extras = std::move(extras);
    return stream;
}

// One row of the parameterized test: the stream list to embed in a file and what the reader must
// report for it.
struct FormatCase {
    std::string name;
    StreamSpec stream;  // its five values are what the table shows
    // Normally built from stream; FormatBeforeStreamHeader changes the order of its chunks
    // afterwards.
    Chunk strl;
    StreamFormat format;  // expected; its bytes are the 'strf' payload as built
    // Expected size of Extra(), the codec data after the fixed fields. It counts bytes really
    // present, which can be fewer than cbSize claims.
    std::size_t extraBytes = 0;
    std::string streamName;
};

StreamFormat Video(const Bytes& bytes, VideoFormat video) {
    return {.kind = FormatKind::kVideo,
            .video = video,
            .declaredSize = std::uint32_t(bytes.size()),
            .bytes = bytes};
}
StreamFormat Audio(const Bytes& bytes, AudioFormat audio) {
    return {.kind = FormatKind::kAudio,
            .audio = audio,
            .declaredSize = std::uint32_t(bytes.size()),
            .bytes = bytes};
}
// The kind and the parsed fields stay at their defaults, but the bytes and their size are kept.
// That sets a format too short to parse apart from a missing one, which leaves these empty too.
StreamFormat Unknown(const Bytes& bytes) {
    return {.declaredSize = std::uint32_t(bytes.size()), .bytes = bytes};
}

// Builds the whole table. Each case puts its chunks into a 'strl' and states the format, codec
// data size and name that must come back.
std::vector<FormatCase> FormatCases() {
    std::vector<FormatCase> cases;
    auto add = [&](std::string name, StreamSpec stream, StreamFormat format,
                   std::size_t extraBytes = 0, std::string streamName = "") {
        cases.push_back({std::move(name), stream, fixtures::StreamList(stream), std::move(format),
                         extraBytes, std::move(streamName)});
    };

    // The plain form is 40 bytes. The negative height has to come back with its sign.
    const Bytes bitmap = BitmapInfo({.compression = FourCc("H264"),
                                     .width = 1920,
                                     .height = -1080,
                                     .bitCount = 24,
                                     .imageSize = 6220800});
    const VideoFormat h264{.compression = FourCc("H264"),
                           .width = 1920,
                           .height = -1080,
                           .planes = 1,
                           .bitCount = 24,
                           .imageSize = 6220800};
    add("BitmapInfoWhole", With(kVideo, {Leaf("strf", bitmap)}), Video(bitmap, h264));
    // 45 bytes: the pad byte after it must not hide the name.
    const Bytes withExtra = Concat(bitmap, Bytes{1, 0x64, 0, 0x1F, 0xE1});
    add("BitmapInfoWithCodecDataOddSized",
        With(kVideo, {Leaf("strf", withExtra), Leaf("strn", CString("main"))}),
        Video(withExtra, h264), 5, "main");
    // 39 bytes is one short of the fixed fields, so none of them is reported, not even those that
    // are complete.
    const Bytes shortBitmap(bitmap.begin(), bitmap.begin() + 39);
    add("BitmapInfoShort", With(kVideo, {Leaf("strf", shortBitmap)}), Unknown(shortBitmap));

    // 14 bytes end after blockAlign, so bitsPerSample and cbSize are left out of the expected
    // fields.
    const Bytes wave14 = WaveFormat({.formatTag = 0x55, .bytes = 14});
    add("WaveFormat14", With(kAudio, {Leaf("strf", wave14)}),
        Audio(wave14, {.formatTag = 0x55,
                       .channels = 2,
                       .samplesPerSec = 44100,
                       .avgBytesPerSec = 176400,
                       .blockAlign = 4}));
    const Bytes wave16 = WaveFormat({.bytes = 16});
    // These are the builder's default values, reused as the base for later cases. cbSize is not
    // set because a 16-byte form ends before it.
    const AudioFormat pcm{.formatTag = 1,
                          .channels = 2,
                          .samplesPerSec = 44100,
                          .avgBytesPerSec = 176400,
                          .blockAlign = 4,
                          .bitsPerSample = 16};
    add("WaveFormat16", With(kAudio, {Leaf("strf", wave16)}), Audio(wave16, pcm));
    // cbSize is not given here; the builder is expected to write the length of extra, 12.
    const Bytes mp3 = WaveFormat({.formatTag = 0x55,
                                  .channels = 1,
                                  .samplesPerSec = 22050,
                                  .avgBytesPerSec = 4000,
                                  .blockAlign = 1,
                                  .bitsPerSample = 0,
                                  .extra = Bytes{1, 0, 2, 0, 0, 0, 0x20, 1, 1, 0, 0x71, 5}});
    add("WaveFormat18WithCodecData", With(kAudio, {Leaf("strf", mp3)}),
        Audio(mp3, {.formatTag = 0x55,
                    .channels = 1,
                    .samplesPerSec = 22050,
                    .avgBytesPerSec = 4000,
                    .blockAlign = 1,
                    .cbSize = 12}),
        12);
    // cbSize claims 30 bytes but 4 follow. The field is reported as stored, while Extra() is
    // limited to the 4 that exist.
    const Bytes overrun = WaveFormat({.cbSize = 30, .extra = Bytes{9, 9, 9, 9}});
    AudioFormat overrunFields = pcm;
    overrunFields.cbSize = 30;
    add("CbSizePastTheChunksEnd", With(kAudio, {Leaf("strf", overrun)}),
        Audio(overrun, overrunFields), 4);
    // 13 bytes is one less than the shortest form accepted above, 14.
    const Bytes tooShort(wave16.begin(), wave16.begin() + 13);
    add("WaveFormatTooShort", With(kAudio, {Leaf("strf", tooShort)}), Unknown(tooShort));

    // The extension is 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for the GUID.
    // 24 valid bits in a 32-bit sample keep the two fields distinguishable.
    const WaveExtensionSpec floatExtension{
        .validBitsPerSample = 24, .channelMask = 0x3F, .subFormat = fixtures::StandardSubFormat(3)};
    const Bytes extensible = WaveFormat({.formatTag = 0xFFFE,
                                         .channels = 6,
                                         .blockAlign = 24,
                                         .bitsPerSample = 32,
                                         .extra = WaveExtension(floatExtension)});
    AudioFormat extensibleFields{.formatTag = 0xFFFE,
                                 .channels = 6,
                                 .samplesPerSec = 44100,
                                 .avgBytesPerSec = 176400,
                                 .blockAlign = 24,
                                 .bitsPerSample = 32,
                                 .cbSize = 22};
    // subFormatTag is not stored separately; it is derived from the start of the GUID, here 3,
    // once the rest matches the standard base.
    extensibleFields.extensible = {.validBitsPerSample = 24,
                                   .channelMask = 0x3F,
                                   .subFormat = fixtures::StandardSubFormat(3),
                                   .subFormatTag = 3};
    add("ExtensibleWithTheStandardGuid", With(kAudio, {Leaf("strf", extensible)}),
        Audio(extensible, extensibleFields), 22);

    // A GUID of another base carries no tag, though its first bytes look like one.
    std::array<std::uint8_t, 16> foreign = fixtures::StandardSubFormat(1);
    // Changes the last byte alone, so a comparison that stops short of the GUID's end would
    // wrongly report tag 1.
    foreign[15] = 0x72;
    const Bytes foreignBytes =
        WaveFormat({.formatTag = 0xFFFE, .extra = WaveExtension({.subFormat = foreign})});
    AudioFormat foreignFields = pcm;
    foreignFields.formatTag = 0xFFFE;
    foreignFields.cbSize = 22;
    // subFormatTag is left unset, while the GUID itself is still reported.
    foreignFields.extensible = {.validBitsPerSample = 16, .channelMask = 3, .subFormat = foreign};
    add("ExtensibleWithAForeignGuid", With(kAudio, {Leaf("strf", foreignBytes)}),
        Audio(foreignBytes, foreignFields), 22);
    // The standard base with a FourCC in its first four bytes (as for video
    // subtypes): no tag fits in those.
    std::array<std::uint8_t, 16> fourCcGuid = fixtures::StandardSubFormat(1);
    // A tag has 16 bits, so the GUID's third and fourth bytes must be zero for one to fit; here
    // they become '6' and '4'.
    for (std::size_t i = 0; i < 4; ++i) fourCcGuid[i] = std::uint8_t("H264"[i]);
    const Bytes fourCcBytes =
        WaveFormat({.formatTag = 0xFFFE, .extra = WaveExtension({.subFormat = fourCcGuid})});
    // Copied from the foreign case, so subFormatTag is unset here as well; the GUID is the one
    // difference.
    AudioFormat fourCcFields = foreignFields;
    fourCcFields.extensible->subFormat = fourCcGuid;
    add("ExtensibleWithAFourCcInTheStandardGuid", With(kAudio, {Leaf("strf", fourCcBytes)}),
        Audio(fourCcBytes, fourCcFields), 22);
    // cbSize promises the full 22 bytes but 10 are there. The extensible part must stay unset even
    // though the tag is 0xFFFE, and Extra() gives the 10 bytes.
    const Bytes cutExtension =
        WaveFormat({.formatTag = 0xFFFE, .cbSize = 22, .extra = Bytes(10, 0)});
    AudioFormat cutFields = pcm;
    cutFields.formatTag = 0xFFFE;
    cutFields.cbSize = 22;
    add("ExtensibleCutShort", With(kAudio, {Leaf("strf", cutExtension)}),
        Audio(cutExtension, cutFields), 10);

    // For a type that is neither video nor audio nothing is parsed, so Extra() is empty too
    // although all 32 bytes are kept.
    const Bytes dvInfo(32, 7);
    add("OtherTypeKeepsItsBytesOnly",
        With({.type = FourCc("iavs"), .handler = FourCc("dvsd")}, {Leaf("strf", dvInfo)}),
        {.kind = FormatKind::kOther, .declaredSize = 32, .bytes = dvInfo});
    add("FormatMissing", kVideo, {});
    // An empty 'strf' gives the same default format as no 'strf' at all.
    add("FormatEmpty", With(kVideo, {Leaf("strf", {})}), {});
    {
        Chunk broken = Leaf("strf", bitmap);
        // The payload is still 40 bytes; only the declared size is wrong. The expected format is
        // the default one, so the chunk is dropped whole instead of being cut to what fits.
        broken.declaredSize = 400;  // past the end of its 'strl'
        add("FormatOverrunsItsList", With(kVideo, {broken}), {});
    }
    {
        // Made by hand because add() takes the 'strl' just as StreamList builds it, and this case
        // has to reorder it.
        FormatCase before{"FormatBeforeStreamHeader", kVideo, fixtures::StreamList(kVideo),
                          Video(bitmap, h264)};
        // With 'strf' in front, the stream type is not yet known when the format is met, so the
        // reader can interpret the bytes only after it has seen the stream header.
        before.strl.children.insert(before.strl.children.begin(), Leaf("strf", bitmap));
        cases.push_back(std::move(before));
    }
    // The second 'strf' is a valid wave format, so taking the last one would change the bytes and
    // the parsed result.
    add("FirstFormatCounts", With(kVideo, {Leaf("strf", bitmap), Leaf("strf", wave16)}),
        Video(bitmap, h264));

    add("NameWithItsZero", With(kAudio, {Leaf("strn", CString("Commentaire"))}), {}, 0,
        "Commentaire");
    add("NameWithoutZero", With(kAudio, {Leaf("strn", Bytes{'d', 'u', 'b'})}), {}, 0, "dub");
    // The "cd" after the first zero is dropped although it lies inside the chunk.
    add("NameEndsAtItsFirstZero", With(kAudio, {Leaf("strn", Bytes{'a', 'b', 0, 'c', 'd', 0})}), {},
        0, "ab");
    return cases;
}

// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of a dump of the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, ReadsTheFormatAndNameBesideTheTableValues) {
    const FormatCase& c = GetParam();
    fixtures::AviSpec spec;
    // The prepared 'strl' goes in as it is, so wrong sizes and unusual chunk order reach the
    // reader.
    spec.inHeader = {c.strl};
    MediaFile file;
    ASSERT_EQ(file.OpenBytes(fixtures::BuildAvi(spec).bytes), ReadStatus::kOk);
    // Has to stop the test on failure, since the next line dereferences the pointer to stream 0.
    ASSERT_EQ(file.StreamCount(), 1u);
    const StreamInfo& info = *file.GetStream(0);

    // Checked for every case, so a broken format or name that disturbs the table's values fails
    // here.
    EXPECT_EQ(info.fccType, c.stream.type);
    EXPECT_EQ(info.fccHandler, c.stream.handler);
    EXPECT_EQ(info.scale, c.stream.scale);
    EXPECT_EQ(info.rate, c.stream.rate);
    EXPECT_EQ(info.length, c.stream.length);

    EXPECT_EQ(info.format.kind, c.format.kind);
    EXPECT_EQ(info.format.video, c.format.video);
    EXPECT_EQ(info.format.audio, c.format.audio);
    EXPECT_EQ(info.format.declaredSize, c.format.declaredSize);
    EXPECT_EQ(info.format.bytes, c.format.bytes);
    EXPECT_EQ(info.format.Extra().size(), c.extraBytes);
    EXPECT_EQ(info.name, c.streamName);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(FormatCases()),
                         [](const auto& test) { return test.param.name; });

// A short WAVEFORMAT's missing fields stay unset, whatever bytes lie past
// its end in memory (here the rest of a longer buffer, cut short in place).
TEST(WaveFormat, FieldsPastAShortFormAreNotRead) {
    for (const std::size_t size : {std::size_t(14), std::size_t(16)}) {
        Bytes bytes = WaveFormat({.formatTag = 0x55, .bytes = 18});
        // Everything from bitsPerSample on becomes 0xAB, so a read past the end gives 0xABAB and
        // not a zero that would pass for unset.
        for (std::size_t i = 14; i < bytes.size(); ++i) bytes[i] = 0xAB;
        // Shrinking a vector keeps its buffer, so the 0xAB bytes remain in memory just behind the
        // new end.
        bytes.resize(size);
        // Moved, not copied: a copy could get a buffer of exactly the short size and lose the
        // marker bytes behind it.
        const StreamFormat f =
            ParseStreamFormat(FourCc("auds"), std::move(bytes), std::uint32_t(size));
        ASSERT_EQ(f.kind, FormatKind::kAudio) << size;
        // At 16 bytes bitsPerSample is part of the format and legitimately reads as 0xABAB, so
        // only the 14-byte form must leave it at 0.
        if (size < 16) {
            EXPECT_EQ(f.audio.bitsPerSample, 0u) << size;
        }
        // cbSize would occupy bytes 16 and 17, which neither size includes; it must be absent, not
        // zero.
        EXPECT_FALSE(f.audio.cbSize.has_value()) << size;
    }
}

// The same stream is written with a full and a shortened header; start, quality and sample size
// must be read from both.
TEST(StreamHeader, ReadsStartSampleSizeQualityAndFrame) {
    const struct {
        std::size_t headerBytes;
        // The expected frame. Its four 16-bit values fill the 8 bytes between 48 and 56, so the
        // short header yields a default frame. The -2 checks that they are read as signed.
        StreamInfo::Frame frame;
    } cases[] = {
        {56, {-2, 3, 720, 576}}, {48, {}},  // written before the frame rectangle existed
    };
    for (const auto& c : cases) {
        fixtures::AviSpec spec;
        // The frame is set for both sizes; for 48 bytes headerBytes cuts it off, so none of these
        // numbers may appear in the result.
        spec.streams = {{.type = FourCc("auds"),
                         .start = 7,
                         .quality = 9000,
                         .sampleSize = 4,
                         .frame = {-2, 3, 720, 576},
                         .headerBytes = c.headerBytes}};
        MediaFile file;
        ASSERT_EQ(file.OpenBytes(fixtures::BuildAvi(spec).bytes), ReadStatus::kOk);
        const StreamInfo& info = *file.GetStream(0);
        EXPECT_EQ(info.start, 7u);
        EXPECT_EQ(info.quality, 9000u);
        EXPECT_EQ(info.sampleSize, 4u);
        EXPECT_EQ(info.frame.left, c.frame.left) << c.headerBytes;
        EXPECT_EQ(info.frame.top, c.frame.top);
        EXPECT_EQ(info.frame.right, c.frame.right);
        EXPECT_EQ(info.frame.bottom, c.frame.bottom);
    }
}

}  // namespace
}  // namespace fennix
