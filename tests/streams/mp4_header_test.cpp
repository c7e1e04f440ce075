// The ISO base media / QuickTime reader over boxes built by hand: the rows
// it gives, what it refuses and why, and how little it reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "streams/avi_header.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"
#include "tests/streams/media_images.h"

namespace fennix {

void PrintTo(const StreamRow& r, std::ostream* os) {
    *os << '{' << r.type << '|' << r.handler << '|' << r.rate << '|' << r.scale << '|' << r.length
        << '}';
}

namespace {

using namespace images;

const StreamRow kVideoRow{"vids", "avc1", "12800", "512", "3"};
const StreamRow kAacRow{"auds", "mp4a", "44100", "1024", "10"};
const std::vector<StreamRow> kNoStreams{{"Could not open any streams", "", "", "", ""}};

Bytes Mdat(std::size_t bytes) {
    return Box("mdat", Bytes(bytes, 0));
}

Bytes Faststart() {
    return Cat({Ftyp(), Moov({Mp4Track{}, AacTrack()}), Mdat(5000)});
}

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

struct Opened {
    ReadStatus status;
    StreamTable table;
    FileHealth health;
    std::uint64_t bytesRead;
};

Opened OpenImage(const Bytes& bytes) {
    MediaFile file;
    const ReadStatus status = file.OpenBytes(bytes);
    return {status, BuildStreamTable(file), file.Health(), file.BytesRead()};
}

struct RowCase {
    std::string name;
    Bytes bytes;
    std::vector<StreamRow> rows;
};

// ffmpeg's two layouts, QuickTime's longer sound descriptions and the cells
// that have no constant value.
TEST(Mp4Header, RowsOfEachLayout) {
    Mp4Track vfr;  // frames of two durations: no constant delta
    vfr.stts = {{2, 512}, {1, 1024}};
    Mp4Track timecode;
    timecode.handler = "tmcd";
    timecode.entry = Box("tmcd", Bytes(8, 0));
    timecode.stts = {{1, 1}};
    timecode.samples = 1;
    Mp4Track qtV1 = AacTrack();
    qtV1.entry =
        AudioEntry("mp4a", 2, 44100,
                   Box("wave", Cat({Box("frma", Text("mp4a")), Esds(0x40, {0x12, 0x08})})), 1);
    Mp4Track qtV2 = AacTrack();
    qtV2.entry = AudioEntry("lpcm", 2, 96000, {}, 2);
    qtV2.timescale = 96000;
    qtV2.stts = {{10, 1}};
    Mp4Track subtitles;
    subtitles.handler = "sbtl";
    subtitles.entry = Box("tx3g", Bytes(38, 0));
    subtitles.stts = {};
    subtitles.samples = 0;
    Mp4Track hevc;
    hevc.entry = VisualEntry("hev1", 64, 48, Box("hvcC", Bytes(23, 1)));
    hevc.timescale = 30000;
    hevc.stts = {{3, 1001}};
    const std::vector<RowCase> cases = {
        {"faststart", Faststart(), {kVideoRow, kAacRow}},
        {"moov at the end",
         Cat({Ftyp(), Mdat(5000), Moov({Mp4Track{}, AacTrack()})}),
         {kVideoRow, kAacRow}},
        {"no ftyp, 64-bit mdat",
         Cat({Box64("mdat", Bytes(100, 0)), Moov({Mp4Track{}})}),
         {kVideoRow}},
        {"mdat to the end",
         Cat({Ftyp(), Moov({Mp4Track{}}), Be(0, 4), Text("mdat"), Bytes(99, 0)}),
         {kVideoRow}},
        {"variable frame rate", Cat({Ftyp(), Moov({vfr})}), {{"vids", "avc1", "12800", "0", "3"}}},
        {"timecode track", Cat({Ftyp(), Moov({timecode})}), {{"tmcd", "tmcd", "12800", "1", "1"}}},
        {"QuickTime sound v1", Cat({Ftyp(), Moov({qtV1})}), {kAacRow}},
        {"QuickTime sound v2", Cat({Ftyp(), Moov({qtV2})}), {{"auds", "lpcm", "96000", "1", "10"}}},
        {"subtitles", Cat({Ftyp(), Moov({subtitles})}), {{"txts", "tx3g", "12800", "0", "0"}}},
        {"hevc at NTSC rate",
         Cat({Ftyp(), Moov({hevc})}),
         {{"vids", "hev1", "30000", "1001", "3"}}},
        {"no tracks", Cat({Ftyp(), Moov({})}), kNoStreams},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        EXPECT_EQ(opened.table.rows, c.rows);
        EXPECT_EQ(opened.health.container, Container::kMp4);
        EXPECT_FALSE(opened.health.cutShort);
        EXPECT_FALSE(opened.health.movieHeaderMissing);
    }
}

// What the details and the codec layer take: the picture, the sound as the
// AAC configuration says it (over the entry's channel count), the codes.
TEST(Mp4Header, TrackDetailsComeFromTheSampleEntry) {
    Mp4Track qtV2 = AacTrack();
    qtV2.entry = AudioEntry("lpcm", 6, 96000, {}, 2);
    // QuickTime's version 1 sound description, its esds inside 'wave', language number 0.
    Mp4Track qtV1 = AacTrack();
    qtV1.entry = AudioEntry("mp4a", 2, 44100,
                            Box("wave", Cat({Box("frma", Text("mp4a")), Esds(0x6B, {})})), 1);
    qtV1.languageNumber = 0;
    MediaFile file;
    ASSERT_EQ(file.OpenBytes(Cat({Ftyp(), Moov({Mp4Track{}, AacTrack(), qtV2, qtV1})})),
              ReadStatus::kOk);
    const StreamInfo& mp3 = *file.GetStream(3);
    EXPECT_EQ(mp3.track->objectType, 0x6B);
    EXPECT_EQ(mp3.track->configType, "esds");
    EXPECT_EQ(mp3.track->language, "eng");
    const StreamInfo& video = *file.GetStream(0);
    EXPECT_EQ(video.format.kind, FormatKind::kVideo);
    EXPECT_EQ(CodeText(video.format.video.compression), "avc1");
    EXPECT_EQ(video.format.video.width, 64);
    EXPECT_EQ(video.format.video.height, 48);
    EXPECT_EQ(video.track->configType, "avcC");
    EXPECT_EQ(video.track->config, Be(0x01640015, 4));
    EXPECT_EQ(video.track->language, "");  // "und"
    EXPECT_EQ(video.track->trackId, 1u);

    const StreamInfo& aac = *file.GetStream(1);
    EXPECT_EQ(aac.format.kind, FormatKind::kAudio);
    EXPECT_EQ(aac.format.audio.channels, 1);
    EXPECT_EQ(aac.format.audio.samplesPerSec, 44100u);
    EXPECT_EQ(aac.track->objectType, 0x40);
    EXPECT_EQ(aac.track->audioObjectType, 2);
    EXPECT_EQ(aac.track->language, "fra");
    EXPECT_EQ(aac.track->trackId, 2u);

    const StreamInfo& pcm = *file.GetStream(2);
    EXPECT_EQ(pcm.format.audio.channels, 6);
    EXPECT_EQ(pcm.format.audio.samplesPerSec, 96000u);
}

struct RefusalCase {
    std::string name;
    Bytes bytes;
    ReadStatus status;
    std::string reason;
};

TEST(Mp4Header, BrokenHeadersAreRefusedWithTheirReason) {
    const Bytes whole = Faststart();
    const std::size_t moovAt = Ftyp().size();
    Bytes trakOverruns = Cat({Ftyp(), Moov({Mp4Track{}})});
    // The trak's size grows by one past the moov's end.
    trakOverruns[moovAt + 8 + 108 + 3] += 1;
    Mp4Track noMdhd;
    Bytes withoutMdhd = Cat({Ftyp(), Moov({noMdhd})});
    const std::size_t mdhd = std::string(withoutMdhd.begin(), withoutMdhd.end()).find("mdhd");
    std::memcpy(withoutMdhd.data() + mdhd, "xxxx", 4);
    const std::vector<RefusalCase> cases = {
        {"cut inside moov", Cut(whole, moovAt + 200), ReadStatus::kCutShort,
         "the file ends inside 'moov' at byte " + std::to_string(moovAt)},
        {"moov of 2 GB declared", Cat({Ftyp(), Be(0x80000000u, 4), Text("moov"), Bytes(64, 0)}),
         ReadStatus::kCutShort, "the file ends inside 'moov' at byte " + std::to_string(moovAt)},
        {"64-bit moov past the end", Cat({Ftyp(), Box64("moov", Bytes(64, 0), 1ull << 40)}),
         ReadStatus::kCutShort, "the file ends inside 'moov' at byte " + std::to_string(moovAt)},
        {"64-bit size of 0", Cat({Box64("ftyp", Text("isom"), 0x1), Moov({})}),
         ReadStatus::kRefused, "64-bit box size below 16 at byte 0"},
        {"size below 8", Cat({Ftyp(), Be(4, 4), Text("moov")}), ReadStatus::kRefused,
         "box size below 8 at byte " + std::to_string(moovAt)},
        {"trak overruns moov", trakOverruns, ReadStatus::kRefused,
         "box 'trak' overruns 'moov' at byte " + std::to_string(moovAt + 8 + 108)},
        {"trak without mdhd", withoutMdhd, ReadStatus::kRefused,
         "'trak' without 'mdhd' at byte " + std::to_string(moovAt + 8 + 108)},
        // Neither MP4 nor Matroska: the AVI reader's refusal, as ever.
        {"no container", Text("hello, this is not a media file"), ReadStatus::kRefused,
         "not a RIFF file at byte 0"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        EXPECT_EQ(opened.status, c.status);
        EXPECT_FALSE(opened.table.opened);
        EXPECT_TRUE(opened.table.rows.empty());
        EXPECT_EQ(opened.table.reason, c.reason);
    }
}

// How whole the file is, from the top-level box headers alone.
TEST(Mp4Header, HealthOfCutAndFragmentedFiles) {
    const Bytes moovAtEnd = Cat({Ftyp(), Mdat(5000), Moov({Mp4Track{}})});
    const Bytes trex = FullBox("trex", 0, Cat({Be(1, 4), Be(1, 4), Be(512, 4), Be(0, 8)}));
    Mp4Track fragmentedTrack;
    fragmentedTrack.stts = {};
    fragmentedTrack.samples = 0;
    const Bytes fragmented =
        Cat({Ftyp(), Moov({fragmentedTrack}, Box("mvex", trex)), Box("moof", Bytes(40, 0)),
             Mdat(300), Box("moof", Bytes(40, 0)), Mdat(300)});
    const struct {
        std::string name;
        Bytes bytes;
        std::vector<StreamRow> rows;
        bool cutShort, movieHeaderMissing, fragmented;
        std::size_t percent;
    } cases[] = {
        {"whole", Faststart(), {kVideoRow, kAacRow}, false, false, false, 100},
        {"cut in mdat after moov",
         Cut(Faststart(), Faststart().size() - 2500),
         {kVideoRow, kAacRow},
         true,
         false,
         false,
         100 * (Faststart().size() - 2500) / Faststart().size()},
        {"cut before moov", Cut(moovAtEnd, 2000), kNoStreams, true, true, false,
         100 * 2000 / (Ftyp().size() + 5008)},
        {"fragmented",
         fragmented,
         {{"vids", "avc1", "12800", "512", "0"}},
         false,
         false,
         true,
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        EXPECT_EQ(opened.table.rows, c.rows);
        EXPECT_EQ(opened.health.cutShort, c.cutShort);
        EXPECT_EQ(opened.health.movieHeaderMissing, c.movieHeaderMissing);
        EXPECT_EQ(opened.health.fragmented, c.fragmented);
        EXPECT_EQ(opened.health.PercentPresent(), c.percent);
    }
}

// 10,000 tracks: the first 100 are listed, all are counted, and the read stays bounded.
TEST(Mp4Header, TracksPastTheHundredthAreCountedNotRead) {
    const std::vector<Mp4Track> tracks(10000);
    const Opened opened = OpenImage(Cat({Ftyp(), Moov(tracks)}));
    ASSERT_EQ(opened.status, ReadStatus::kOk);
    EXPECT_EQ(opened.table.rows.size(), 100u);
    EXPECT_EQ(opened.health.trackCount, 10000u);
}

// A 'moov' after 2 GiB of media data costs a jump, not a read of the data:
// the file is sparse, so only what is read is real.
TEST(Mp4Header, MoovAfterTwoGibibytesIsReachedInAFewReads) {
    fixtures::TempDir dir;
    const auto path = dir / "moov-at-end.mp4";
    const std::uint64_t mdatBytes = 2ull << 30;
    const Bytes head = Cat({Ftyp(), Box64("mdat", {}, 16 + mdatBytes)});
    const Bytes moov = Moov({Mp4Track{}, AacTrack()});
    ASSERT_TRUE(fixtures::WriteFile(path, head));
    std::filesystem::resize_file(path, head.size() + mdatBytes);
    {
        std::FILE* f = std::fopen(path.string().c_str(), "ab");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(moov.data(), 1, moov.size(), f), moov.size());
        std::fclose(f);
    }
    MediaFile file;
    ASSERT_EQ(file.Open(path), ReadStatus::kOk) << file.Refusal().Text();
    EXPECT_EQ(BuildStreamTable(file).rows, (std::vector<StreamRow>{kVideoRow, kAacRow}));
    EXPECT_FALSE(file.Health().cutShort);
    // The first window, as `head -c 65536` reads, then the moov: nothing more of the mdat.
    EXPECT_LE(file.BytesRead(), kReadWindowBytes + moov.size());
}

}  // namespace
}  // namespace fennix
