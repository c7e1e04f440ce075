// The ISO base media / QuickTime reader over boxes built by hand: the rows
// it gives, what it refuses and why, and how little it reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "streams/avi_header.h"
#include "streams/container_header.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"
#include "tests/streams/media_images.h"
#include "tests/streams/opened_image.h"

namespace fennix {

namespace {

using namespace images;

// The cells are type, code, rate, scale and length. 12800 / 512 is 25 frames a second over three
// samples, which is what a default Mp4Track must give, so a change to that builder's defaults has
// to be matched here.
const StreamRow kVideoRow{"vids", "avc1", "12800", "512", "3"};
// Ten samples of 1024 ticks each on a 44100 timescale; tests that alter an AacTrack without
// touching its timing still expect this row.
const StreamRow kAacRow{"auds", "mp4a", "44100", "1024", "10"};
// A file that parses but lists no track gives this one row with status kOk. A refused file gives
// no rows at all, so the two outcomes can be told apart.
const std::vector<StreamRow> kNoStreams{{"Could not open any streams", "", "", "", ""}};

// The box takes eight bytes more than `bytes` for its header, hence the 5008 and 100008 that later
// tests add up by hand.
Bytes Mdat(std::size_t bytes) {
    return Box("mdat", Bytes(bytes, 0));
}

// 'moov' comes before 'mdat', so a cut near the end of the file costs media data and leaves the
// track headers whole.
Bytes Faststart() {
    return Cat({Ftyp(), Moov({Mp4Track{}, AacTrack()}), Mdat(5000)});
}

struct RowCase {
    std::string name;
    Bytes bytes;
    std::vector<StreamRow> rows;
};

// ffmpeg's two layouts, QuickTime's longer sound descriptions and the cells
// that have no constant value.
TEST(Mp4Header, RowsOfEachLayout) {
    // Each stts run is {sample count, delta}. 2 + 1 makes the builder's default of three samples,
    // so the length stays 3 while the scale cell falls to 0.
    Mp4Track vfr;  // frames of two durations: no constant delta
    vfr.stts = {{2, 512}, {1, 1024}};
    // The runs add up to 2 + 2 = 4 samples, so `samples` has to be raised to 4 with them for the
    // tables to agree.
    Mp4Track twoRuns;  // a second run of several shorter frames: none either
    twoRuns.stts = {{2, 512}, {2, 256}};
    twoRuns.samples = 4;
    // The handler has no "vids" or "auds" counterpart, so its own four letters become the row's
    // type. One sample of one tick gives scale 1 and length 1.
    Mp4Track timecode;
    timecode.handler = "tmcd";
    timecode.entry = Box("tmcd", Bytes(8, 0));
    timecode.stts = {{1, 1}};
    timecode.samples = 1;
    Mp4Track qtV1 = AacTrack();
    // The last argument is the version of the sound description. In version 1 the esds sits a
    // level deeper, inside 'wave', and the row must still come out equal to the plain AAC track's.
    qtV1.entry =
        AudioEntry("mp4a", 2, 44100,
                   Box("wave", Cat({Box("frma", Text("mp4a")), Esds(0x40, {0x12, 0x08})})), 1);
    Mp4Track qtV2 = AacTrack();
    // Uncompressed sound counts one tick per sample: with the timescale equal to the sampling
    // rate, ten samples of delta 1 read 96000, 1, 10.
    qtV2.entry = AudioEntry("lpcm", 2, 96000, {}, 2);
    qtV2.timescale = 96000;
    qtV2.stts = {{10, 1}};
    // With no stts run and no samples there is neither a delta nor a count, so scale and length
    // are both 0, yet the track is still listed.
    Mp4Track subtitles;
    subtitles.handler = "sbtl";
    subtitles.entry = Box("tx3g", Bytes(38, 0));
    subtitles.stts = {};
    subtitles.samples = 0;
    // 30000 / 1001 is about 29.97 frames a second. The row has to keep the two integers as they
    // stand, since a rounded rate could not give them back.
    Mp4Track hevc;
    hevc.entry = VisualEntry("hev1", 64, 48, Box("hvcC", Bytes(23, 1)));
    hevc.timescale = 30000;
    hevc.stts = {{3, 1001}};
    // The layouts vary what surrounds 'moov': media data before or after it, a first box that is
    // not 'ftyp', a 64-bit size, and a size of 0, which means that the box runs to the end of the
    // file.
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
        {"two runs of constant deltas",
         Cat({Ftyp(), Moov({twoRuns})}),
         {{"vids", "avc1", "12800", "0", "4"}}},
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
        // "no tracks" and a file without 'moov' show the same row. This flag is what separates
        // them, so it must stay false for a 'moov' that is there but empty.
        EXPECT_FALSE(opened.health.movieHeaderMissing);
    }
}

// What the details and the codec layer take: the picture, the sound as the
// AAC configuration says it (over the entry's channel count), the codes.
TEST(Mp4Header, TrackDetailsComeFromTheSampleEntry) {
    // The timescale stays the AAC track's while the entry says 96000, so the 96000 expected below
    // shows that the sampling rate is taken from the sample entry and not from the timescale.
    Mp4Track qtV2 = AacTrack();
    qtV2.entry = AudioEntry("lpcm", 6, 96000, {}, 2);
    // QuickTime's version 1 sound description, its esds inside 'wave', language number 0.
    Mp4Track qtV1 = AacTrack();
    qtV1.entry = AudioEntry("mp4a", 2, 44100,
                            Box("wave", Cat({Box("frma", Text("mp4a")), Esds(0x6B, {})})), 1);
    // QuickTime stores old language codes as small numbers, where 0 is English; the track
    // therefore reads "eng" and not an unset language.
    qtV1.languageNumber = 0;
    MediaFile file;
    // Streams keep the order of the traks in 'moov', and the indexes used below rely on it:
    // picture 0, AAC 1, version 2 sound 2, version 1 sound 3.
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
    // The kept configuration is the box's payload alone, without its size and type, which is the
    // form that codec code expects.
    EXPECT_EQ(video.track->config, Be(0x01640015, 4));
    EXPECT_EQ(video.track->language, "");  // "und"
    EXPECT_EQ(video.track->trackId, 1u);

    const StreamInfo& aac = *file.GetStream(1);
    EXPECT_EQ(aac.format.kind, FormatKind::kAudio);
    EXPECT_EQ(aac.format.audio.channels, 1);
    EXPECT_EQ(aac.format.audio.samplesPerSec, 44100u);
    // These are two different codes: objectType comes from the esds descriptor and names the
    // codec, while audioObjectType comes from the AAC configuration inside it and names the AAC
    // profile.
    EXPECT_EQ(aac.track->objectType, 0x40);
    EXPECT_EQ(aac.track->audioObjectType, 2);
    EXPECT_EQ(aac.track->language, "fra");
    EXPECT_EQ(aac.track->trackId, 2u);

    const StreamInfo& pcm = *file.GetStream(2);
    EXPECT_EQ(pcm.format.audio.channels, 6);
    EXPECT_EQ(pcm.format.audio.samplesPerSec, 96000u);
}

// The status says which kind of failure it was, kCutShort where the bytes run out and kRefused
// where the structure contradicts itself. `reason` is compared whole, so rewording a refusal means
// changing its case here.
struct RefusalCase {
    std::string name;
    Bytes bytes;
    ReadStatus status;
    std::string reason;
};

TEST(Mp4Header, BrokenHeadersAreRefusedWithTheirReason) {
    const Bytes whole = Faststart();
    // The offset in a reason is the start of the box at fault, not the place where reading
    // stopped, so most cases below are built from this one position.
    const std::size_t moovAt = Ftyp().size();
    // The offset patched next is 8 bytes of 'moov' header, then 108 of 'mvhd' (8 of header, 4 of
    // version and flags, 96 of fields), then 3 to reach the low byte of the trak's big-endian
    // size. The trak is the last box in 'moov', so one byte more is enough to pass its end.
    Bytes trakOverruns = Cat({Ftyp(), Moov({Mp4Track{}})});
    // The trak's size grows by one past the moov's end.
    trakOverruns[moovAt + 8 + 108 + 3] += 1;
    // The track is built complete and its 'mdhd' then renamed in place. The sizes around it stay
    // right, so the missing box is the one thing left to refuse.
    Mp4Track noMdhd;
    Bytes withoutMdhd = Cat({Ftyp(), Moov({noMdhd})});
    // The search lands on the type field, four bytes into the box; the size before it is left
    // alone and an unknown box "xxxx" is stepped over as usual.
    const std::size_t mdhd = std::string(withoutMdhd.begin(), withoutMdhd.end()).find("mdhd");
    std::memcpy(withoutMdhd.data() + mdhd, "xxxx", 4);
    // Sizes are tried on both sides of what is legal. 0x80000000 would turn negative in a signed
    // 32-bit integer and 1 << 40 needs all of a 64-bit size, while declared sizes of 4 and, in the
    // 64-bit form, 1 are smaller than the header that carries them and could not move a reader
    // forward.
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
        // A refusal must not leave rows of tracks that were read before the fault was met.
        EXPECT_TRUE(opened.table.rows.empty());
        EXPECT_EQ(opened.table.reason, c.reason);
    }
}

// How whole the file is, from the top-level box headers alone.
TEST(Mp4Header, HealthOfCutAndFragmentedFiles) {
    const Bytes moovAtEnd = Cat({Ftyp(), Mdat(5000), Moov({Mp4Track{}})});
    // After version and flags come track id 1, description index 1, a default duration of 512, and
    // zeros for the default size and flags.
    const Bytes trex = FullBox("trex", 0, Cat({Be(1, 4), Be(1, 4), Be(512, 4), Be(0, 8)}));
    // The track has no samples in 'moov' and the 'moof' boxes of this file are filled with zeros,
    // so the scale of 512 expected below can come from 'trex' alone.
    Mp4Track fragmentedTrack;
    fragmentedTrack.stts = {};
    fragmentedTrack.samples = 0;
    const Bytes fragmented =
        Cat({Ftyp(), Moov({fragmentedTrack}, Box("mvex", trex)), Box("moof", Bytes(40, 0)),
             Mdat(300), Box("moof", Bytes(40, 0)), Mdat(300)});
    // `percent` is the bytes present over the size that the box headers declare, rounded down. In
    // "cut before moov" the declared end is that of the 'mdat', ftyp + 5000 + 8, because nothing
    // in the 2000 bytes left tells of the 'moov' behind it.
    const struct {
        std::string name;
        Bytes bytes;
        std::vector<StreamRow> rows;
        bool cutShort, movieHeaderMissing, fragmented, movieHeaderAtEnd;
        std::size_t percent;
    } cases[] = {
        {"whole", Faststart(), {kVideoRow, kAacRow}, false, false, false, false, 100},
        {"moov after mdat", moovAtEnd, {kVideoRow}, false, false, false, true, 100},
        // An empty 'mdat' before 'moov' holds nothing to wait for.
        {"moov after an empty mdat",
         Cat({Ftyp(), Mdat(0), Moov({Mp4Track{}})}),
         {kVideoRow},
         false,
         false,
         false,
         false,
         100},
        {"cut in mdat after moov",
         Cut(Faststart(), Faststart().size() - 2500),
         {kVideoRow, kAacRow},
         true,
         false,
         false,
         false,
         100 * (Faststart().size() - 2500) / Faststart().size()},
        {"cut before moov", Cut(moovAtEnd, 2000), kNoStreams, true, true, false, false,
         100 * 2000 / (Ftyp().size() + 5008)},
        {"fragmented",
         fragmented,
         {{"vids", "avc1", "12800", "512", "0"}},
         false,
         false,
         true,
         false,
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        // Even the file whose 'moov' was cut away opens with kOk. The loss shows in the health
        // flags and in the row of kNoStreams, not as a refusal.
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        EXPECT_EQ(opened.table.rows, c.rows);
        EXPECT_EQ(opened.health.cutShort, c.cutShort);
        EXPECT_EQ(opened.health.movieHeaderMissing, c.movieHeaderMissing);
        EXPECT_EQ(opened.health.fragmented, c.fragmented);
        EXPECT_EQ(opened.health.movieHeaderAtEnd, c.movieHeaderAtEnd);
        EXPECT_EQ(opened.health.PercentPresent(), c.percent);
    }
}

// 10,000 tracks: the first 100 are listed, all are counted, and the read stays bounded.
TEST(Mp4Header, TracksPastTheHundredthAreCountedNotRead) {
    // The limit of 100 applies to the rows. trackCount has to go on past it, or the user would be
    // told of 100 tracks in a file that holds 10,000.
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
    // Only the 16-byte header of the 'mdat' is written. Its declared size counts that header too,
    // hence 16 + mdatBytes with an empty payload.
    const Bytes head = Cat({Ftyp(), Box64("mdat", {}, 16 + mdatBytes)});
    const Bytes moov = Moov({Mp4Track{}, AacTrack()});
    ASSERT_TRUE(fixtures::WriteFile(path, head));
    // The new length is exactly where the 'mdat' is declared to end. Appending must wait until
    // after this call, so that 'moov' starts on the byte the reader jumps to.
    std::filesystem::resize_file(path, head.size() + mdatBytes);
    {
        // The block closes the file before MediaFile opens it; until then part of 'moov' may still
        // sit in the stdio buffer and the file would look cut short.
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

// --- fragments, header versions and size encodings that ffmpeg's files never use ---

Bytes Tfhd(std::uint32_t flags, std::uint32_t id, std::uint32_t duration) {
    // Optional fields follow the track id in the order of their flag bits, and an absent one takes
    // no room. With flags 0x3B the duration lies 4 + 8 + 4 = 16 bytes after the start of the id,
    // with 0x08 alone just 4. Without 0x08 the `duration` argument is not written at all.
    Bytes fields = Be(id, 4);
    if ((flags & 0x01) != 0) fields = Cat({fields, Be(0, 8)});
    if ((flags & 0x02) != 0) fields = Cat({fields, Be(1, 4)});
    if ((flags & 0x08) != 0) fields = Cat({fields, Be(duration, 4)});
    if ((flags & 0x10) != 0) fields = Cat({fields, Be(100, 4)});
    if ((flags & 0x20) != 0) fields = Cat({fields, Be(0x01010000, 4)});
    return Box("tfhd", Cat({Be(flags, 4), fields}));
}

// A trun of one sample per entry of `durations`, with the fields its flags name.
Bytes Trun(std::uint32_t flags, const std::vector<std::uint32_t>& durations) {
    // The count comes first, then the fields that occur once, then one record per sample. Flags
    // 0xF05 give 4 + 4 + 4 bytes and then 16 per sample, so a reader that ignores a flag takes the
    // wrong four bytes for a duration.
    Bytes fields = Be(durations.size(), 4);
    if ((flags & 0x001) != 0) fields = Cat({fields, Be(8, 4)});
    if ((flags & 0x004) != 0) fields = Cat({fields, Be(0x02000000, 4)});
    for (const std::uint32_t d : durations) {
        // Without 0x100 the values in `durations` are dropped and just their number counts: flags
        // 0x201 with {1, 2} write two samples that have sizes but no durations.
        if ((flags & 0x100) != 0) fields = Cat({fields, Be(d, 4)});
        if ((flags & 0x200) != 0) fields = Cat({fields, Be(77, 4)});
        if ((flags & 0x400) != 0) fields = Cat({fields, Be(0x01010000, 4)});
        if ((flags & 0x800) != 0) fields = Cat({fields, Be(1024, 4)});
    }
    return Box("trun", Cat({Be(flags, 4), fields}));
}

// `traf` is the content of the one track fragment: a tfhd, followed by a trun where the case has
// one. The sequence number is 1 in every fragment built here.
Bytes Moof(const Bytes& traf) {
    return Box("moof", Cat({FullBox("mfhd", 0, Be(1, 4)), Box("traf", traf)}));
}

// The defaults are for track 1, the same id that the matching Tfhd calls use; a duration of 0
// leaves 'trex' with nothing to offer.
Bytes Trex(std::uint32_t duration) {
    return FullBox("trex", 0, Cat({Be(1, 4), Be(1, 4), Be(duration, 4), Be(0, 8)}));
}

// No samples in 'moov', as in a file whose samples all lie in fragments; the scale must then come
// from the fragment boxes and the length reads 0.
Mp4Track FragmentedTrack() {
    Mp4Track t;
    t.stts = {};
    t.samples = 0;
    return t;
}

// Which duration a fragmented track's scale takes: each sample's own in
// 'trun' over 'tfhd''s default over 'trex''s, whatever fields the flags add.
TEST(Mp4Header, FragmentDurationsByTheirFlags) {
    const auto file = [](std::uint32_t trex, const Bytes& traf, const Mp4Track& t) {
        return Cat({Ftyp(), Moov({t}, Box("mvex", Trex(trex))), Moof(traf), Mdat(300)});
    };
    const Mp4Track fragmented = FragmentedTrack();
    Mp4Track withSamples;  // samples in 'moov' too: its own delta, and no length
    // Each source gets a number of its own, so the scale tells which one was used: with 256 in
    // 'trex', 1001 in 'tfhd' and 512 in the track's own stts, 512 means stts. Where 'trex' is 0 it
    // cannot supply the answer by accident. {400, 400, 300} still counts as constant at 400, as
    // its last sample is merely shorter, while {400, 500, 400} gives 0.
    const struct {
        const char* name;
        Bytes bytes;
        std::string scale, length;
    } cases[] = {
        {"trex only", file(512, Tfhd(0, 1, 0), fragmented), "512", "0"},
        {"tfhd over trex", file(512, Tfhd(0x08, 1, 1001), fragmented), "1001", "0"},
        {"tfhd with base offset", file(0, Tfhd(0x01 | 0x08, 1, 1001), fragmented), "1001", "0"},
        {"tfhd with description index", file(0, Tfhd(0x02 | 0x08, 1, 1001), fragmented), "1001",
         "0"},
        {"tfhd with every field", file(0, Tfhd(0x3B, 1, 1001), fragmented), "1001", "0"},
        {"trun's own durations over tfhd",
         file(512, Cat({Tfhd(0x08, 1, 1001), Trun(0x100, {400, 400, 400})}), fragmented), "400",
         "0"},
        {"trun's durations with every field",
         file(0, Cat({Tfhd(0x08, 1, 1001), Trun(0xF05, {400, 400, 300})}), fragmented), "400", "0"},
        {"trun's durations differ",
         file(512, Cat({Tfhd(0x08, 1, 1001), Trun(0x300, {400, 500, 400})}), fragmented), "0", "0"},
        {"trun without durations keeps tfhd's",
         file(0, Cat({Tfhd(0x08, 1, 1001), Trun(0x201, {1, 2})}), fragmented), "1001", "0"},
        {"another track's fragment", file(512, Tfhd(0x08, 9, 1001), fragmented), "512", "0"},
        {"moov holds samples too", file(256, Tfhd(0x08, 1, 1001), withSamples), "512", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        // An assertion rather than an expectation, because the lines below index row 0.
        ASSERT_EQ(opened.table.rows.size(), 1u);
        EXPECT_EQ(opened.table.rows[0].scale, c.scale);
        EXPECT_EQ(opened.table.rows[0].length, c.length);
        EXPECT_TRUE(opened.health.fragmented);
    }
}

// A fragmented file cut inside any fragment is cut short, however many come
// before it, and whether its fragments fit the last window or not.
TEST(Mp4Header, ACutAfterAnyFragmentIsSeen) {
    // The two sizes fall on either side of the read window. A small fragment is 68 bytes of 'moof'
    // and 208 of 'mdat', 276 in all, so the last window holds many of them; 1500 make 414,000
    // bytes, well beyond two windows. A 70,000-byte 'mdat' is larger than a window, so the last
    // one may hold no box header at all.
    for (const std::size_t mdatBytes : {std::size_t{200}, std::size_t{70000}}) {
        const int fragments = mdatBytes < 1000 ? 1500 : 40;
        Bytes file = Cat({Ftyp(), Moov({FragmentedTrack()}, Box("mvex", Trex(512)))});
        std::vector<std::size_t> fragmentAt;
        const Bytes fragment =
            Cat({Moof(Cat({Tfhd(0, 1, 0), Trun(0x100, {512})})), Mdat(mdatBytes)});
        for (int i = 0; i < fragments; ++i) {
            // The start is noted before the fragment is appended, so that a cut can be placed a
            // known number of bytes into fragment k.
            fragmentAt.push_back(file.size());
            file.insert(file.end(), fragment.begin(), fragment.end());
        }
        SCOPED_TRACE(mdatBytes);
        const Opened whole = OpenImage(file);
        ASSERT_EQ(whole.status, ReadStatus::kOk) << whole.table.reason;
        EXPECT_FALSE(whole.health.cutShort);
        for (const int k : {1, fragments / 2, fragments - 1}) {
            // With a 'moof' of 68 bytes, 12 and 60 both cut inside it, the first in 'mfhd' and the
            // second in 'trun'. The last value leaves the 'mdat' a single byte short, the smallest
            // cut there can be.
            for (const std::size_t into : {std::size_t{12}, std::size_t{60}, fragment.size() - 1}) {
                const Opened cut = OpenImage(Cut(file, fragmentAt[std::size_t(k)] + into));
                ASSERT_EQ(cut.status, ReadStatus::kOk) << cut.table.reason;
                EXPECT_TRUE(cut.health.cutShort) << "fragment " << k << ", " << into << " bytes in";
                EXPECT_EQ(cut.table.rows[0].scale, "512");
            }
        }
        // Only the first window and the last: never the fragments between.
        MemorySource memory(file);
        images::UnheldSource source(memory);
        MediaHeader header;
        ASSERT_EQ(ParseMediaHeader(source, header), ReadStatus::kOk);
        // The bound holds for the small fragments: two windows and the 12 bytes that recognise the
        // container, three reads in all. For the large ones no limit on reads is set here.
        if (mdatBytes < 1000) {
            EXPECT_LE(source.Reads(), 3u);
            EXPECT_LE(source.BytesRead(), 2 * kReadWindowBytes + 12);
        }
    }
}

// Header versions and size encodings that the real files' writers never use.
TEST(Mp4Header, HeaderVersionsAndSizeEncodings) {
    // Version 1 widens the times to 64 bits, which moves the track id 8 bytes on in 'tkhd' and the
    // language 12 bytes on in 'mdhd'. The id 7 and "deu" differ from the defaults, so a read at
    // the version 0 offsets would not pass.
    Mp4Track v1;
    v1.tkhdVersion = 1;
    v1.mdhdVersion = 1;
    v1.id = 7;
    v1.language = "deu";
    Mp4Track config64 = Mp4Track{};
    // A 64-bit size makes the header 16 bytes long, and the configuration must start after all of
    // it; skipping 8 would put the size itself into the configuration.
    config64.entry = VisualEntry("avc1", 64, 48, Box64("avcC", Be(0x01640015, 4)));
    Mp4Track configToEnd = Mp4Track{};
    // A size of 0 means up to the end of whatever encloses the box. Here that is the sample entry,
    // not the file.
    configToEnd.entry =
        VisualEntry("avc1", 64, 48, Cat({Be(0, 4), Text("avcC"), Be(0x01640015, 4)}));
    // The first 8 bytes, size and type, are dropped below so that the same content can be wrapped
    // again in the other two encodings.
    const Bytes trak = Trak(Mp4Track{});
    // The trak in a 64-bit size, and as the last box of moov with size 0.
    const Bytes moov64 = Box("moov", Cat({FullBox("mvhd", 0, Bytes(96, 0)),
                                          Box64("trak", Bytes(trak.begin() + 8, trak.end()))}));
    const Bytes moovToEnd = Box("moov", Cat({FullBox("mvhd", 0, Bytes(96, 0)), Be(0, 4),
                                             Text("trak"), Bytes(trak.begin() + 8, trak.end())}));
    const struct {
        const char* name;
        Bytes bytes;
        std::uint64_t trackId;
        std::string language;
        std::string configType;
    } cases[] = {
        {"tkhd and mdhd version 1", Cat({Ftyp(), Moov({v1})}), 7, "deu", "avcC"},
        {"64-bit trak", Cat({Ftyp(), moov64}), 1, "", "avcC"},
        {"trak to the end of moov", Cat({Ftyp(), moovToEnd}), 1, "", "avcC"},
        {"64-bit configuration box", Cat({Ftyp(), Moov({config64})}), 1, "", "avcC"},
        {"configuration box to the entry's end", Cat({Ftyp(), Moov({configToEnd})}), 1, "", "avcC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        ASSERT_EQ(opened.streams.size(), 1u);
        EXPECT_EQ(opened.table.rows[0], kVideoRow);
        const TrackInfo& track = *opened.streams[0].track;
        EXPECT_EQ(track.trackId, c.trackId);
        EXPECT_EQ(track.language, c.language);
        EXPECT_EQ(track.configType, c.configType);
        EXPECT_EQ(track.config, Be(0x01640015, 4));
    }
}

// What the codec-configuration readers take: the boxes beside the main
// configuration, the declared bitrate and the coded size.
TEST(Mp4Header, KeptBoxesBitrateAndCodedSize) {
    // The fields are buffer size, maximum bitrate and average bitrate. The two rates differ so
    // that the 800000 expected below can only be the average.
    const Bytes btrt = Box("btrt", Cat({Be(0, 4), Be(900000, 4), Be(800000, 4)}));
    Mp4Track hdr;
    // 'hvcC' comes before 'avcC', and the first configuration box found becomes the track's main
    // one. The others are kept in file order, which the index 2 used for 'clli' below depends on.
    hdr.entry = VisualEntry(
        "hvc1", 3840, 2160,
        Cat({Box("hvcC", Bytes(23, 1)),
             Box("colr", Cat({Text("nclx"), Be(0x00090010, 4), Be(0x0980, 2)})),
             Box("mdcv", Bytes(24, 2)), Box("clli", Be(0x03E80190, 4)), Box("dvcC", Bytes(24, 3)),
             Box("pasp", Cat({Be(1, 4), Be(1, 4)})), Box("abcd", Bytes(4, 9)), btrt,
             Box("avcC", Be(0x01640015, 4)), Box("colr", Bytes(70000, 0))}));
    Mp4Track aac = AacTrack();  // the esds declares 128 kbit/s
    aac.entry = AudioEntry("mp4a", 2, 44100, Esds(0x40, {0x12, 0x08}, 128000));
    Mp4Track aacWithBtrt = AacTrack();
    // btrt stands before the esds on purpose: a reader that simply let the last value win would
    // report 128000 here.
    aacWithBtrt.entry = AudioEntry("mp4a", 2, 44100, Cat({btrt, Esds(0x40, {0x12, 0x08}, 128000)}));
    const Opened opened = OpenImage(Cat({Ftyp(), Moov({hdr, aac, aacWithBtrt})}));
    ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
    const TrackInfo& video = *opened.streams[0].track;
    EXPECT_EQ(video.configType, "hvcC");
    std::vector<std::string> types;
    for (const KeptBox& kept : video.keptBoxes) types.push_back(kept.type);
    // The second configuration box is kept; an unknown box and a colr past the cap are not.
    EXPECT_EQ(types,
              (std::vector<std::string>{"colr", "mdcv", "clli", "dvcC", "pasp", "btrt", "avcC"}));
    EXPECT_EQ(video.keptBoxes[2].bytes, Be(0x03E80190, 4));
    EXPECT_EQ(video.declaredBitrate, 800000u);
    EXPECT_EQ(video.codedWidth, 3840u);
    EXPECT_EQ(video.codedHeight, 2160u);
    EXPECT_EQ(opened.streams[1].track->declaredBitrate, 128000u);
    EXPECT_EQ(opened.streams[1].track->objectType, 0x40);
    EXPECT_EQ(opened.streams[2].track->declaredBitrate, 800000u) << "btrt over the esds";
    EXPECT_EQ(opened.streams[2].track->codedWidth, 0u);
}

// A JPEG 2000 track's first sample is read, up to its SIZ marker, where its
// tables say it is; no other track's, and none past the file's end.
TEST(Mp4Header, OnlyAJpeg2000TrackKeepsItsFirstSampleHead) {
    Bytes sample(600, 0);
    // Multiplying by 7 and keeping the low byte gives a pattern that repeats after 256 bytes, so a
    // read that starts fewer than 256 bytes off returns different content and fails the
    // comparison.
    for (std::size_t i = 0; i < sample.size(); ++i) sample[i] = std::uint8_t(i * 7);
    // A sample size of 0 follows the format's rule: there is no common size, and each sample's own
    // is listed in the table instead.
    const auto track = [](const char* code, std::uint32_t size, std::uint32_t at) {
        Mp4Track t;
        t.entry = VisualEntry(code, 64, 48);
        t.sampleSize = size;
        t.chunkOffset = at;
        return t;
    };
    const struct {
        const char* what;
        const char* code;
        std::uint32_t size;
        bool pastTheEnd;
        std::size_t kept;
    } cases[] = {
        {"a small first sample, whole", "mjp2", 60, false, 60},
        {"a large one, up to its head", "mjp2", 600, false, 512},
        {"sizes of their own, the first one large", "mjp2", 0, false, 512},
        {"one the tables put past the end", "mjp2", 60, true, 0},
        {"H.264", "avc1", 60, false, 0},
    };
    for (const auto& c : cases) {
        // This is where the payload of 'mdat' begins: ftyp, moov and the 8 bytes of the 'mdat'
        // header. The moov is built once with offset 0 just to be measured.
        SCOPED_TRACE(c.what);
        // The offset takes four bytes, whatever its value: the moov's size is known first.
        const std::size_t head = Ftyp().size() + Moov({track(c.code, c.size, 0)}).size() + 8;
        // 4096 is more than the 600 bytes of the sample, so the offset lies beyond the file's end.
        // The track must still be listed, with an empty firstFrame.
        const std::uint32_t at = std::uint32_t(c.pastTheEnd ? head + 4096 : head);
        const Opened opened =
            OpenImage(Cat({Ftyp(), Moov({track(c.code, c.size, at)}), Box("mdat", sample)}));
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        EXPECT_EQ(opened.streams.at(0).firstFrame,
                  Bytes(sample.begin(), sample.begin() + std::ptrdiff_t(c.kept)));
    }
}

// A disk error is a read error, never "the file ends inside ...", wherever it strikes.
TEST(Mp4Header, AFailedReadIsNotACut) {
    const Bytes whole = Cat({Ftyp(), Mdat(100000), Moov({Mp4Track{}, AacTrack()})});
    const std::size_t moovAt = Ftyp().size() + 100008;
    // The three places are inside the header of 'moov', within its content, and ten bytes before
    // its end, so the failure meets different steps of the parse.
    for (const std::size_t badFrom : {moovAt + 4, moovAt + 300, whole.size() - 10}) {
        images::FailingSource source(whole, badFrom);
        MediaHeader header;
        const ReadStatus status = ParseMediaHeader(source, header);
        // The status is the same as for a file that is cut short. The words of the refusal are
        // what tells the two apart, which is why both texts are checked.
        EXPECT_EQ(status, ReadStatus::kCutShort) << badFrom;
        EXPECT_NE(header.refusal.check.find("unreadable"), std::string::npos)
            << header.refusal.Text();
        EXPECT_EQ(header.refusal.check.find("ends inside"), std::string::npos);
    }
}

// A valid 'moov' of ~10 MB (60 tracks of 40,000 samples) is read for its
// headers, not its sample tables: neither refused nor read whole; and many
// small tracks come in as few windows as they fill.
TEST(Mp4Header, LargeSampleTablesAreSteppedOver) {
    Mp4Track big;
    big.samples = 40000;
    big.stts = {{40000, 512}};
    const Bytes bigMoov = Cat({Ftyp(), Moov(std::vector<Mp4Track>(60, big))});
    // A guard on the test itself: if the builder stopped writing the tables, the limit of 1 MiB
    // below would hold without showing anything.
    ASSERT_GT(bigMoov.size(), 9u << 20);
    const Opened opened = OpenImage(bigMoov);
    ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
    EXPECT_EQ(opened.table.rows.size(), 60u);
    // The length must still be right for the last track, although the tables that take up the
    // space are not read.
    EXPECT_EQ(opened.table.rows[59], (StreamRow{"vids", "avc1", "12800", "512", "40000"}));
    MemorySource bigMemory(bigMoov);
    images::UnheldSource bigSource(bigMemory);
    MediaHeader bigHeader;
    ASSERT_EQ(ParseMediaHeader(bigSource, bigHeader), ReadStatus::kOk);
    EXPECT_LT(bigSource.BytesRead(), 1u << 20) << "the sample tables are stepped over";

    Mp4Track track;
    track.samples = 300;
    track.stts = {{300, 512}};
    const Bytes small = Cat({Ftyp(), Moov(std::vector<Mp4Track>(100, track))});
    ASSERT_GT(small.size(), 2 * kReadWindowBytes);
    MemorySource memory(small);
    images::UnheldSource source(memory);
    MediaHeader header;
    ASSERT_EQ(ParseMediaHeader(source, header), ReadStatus::kOk);
    // The 12 bytes are those read to recognise the container, which the first window then covers
    // again. For the count of reads, 150,000 bytes at 65,536 a window would allow 2 + 3 = 5: one
    // to recognise the file, three windows with the last one partly filled, and one to spare.
    EXPECT_LE(source.BytesRead(), small.size() + 12) << "no track read twice";
    // The recognition's 12 bytes, then one window after another.
    EXPECT_LE(source.Reads(), small.size() / kReadWindowBytes + 3);
}

}  // namespace
}  // namespace fennix
