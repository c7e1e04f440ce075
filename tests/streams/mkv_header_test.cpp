// The Matroska / WebM reader over elements built by hand: the rows, the
// SeekHead and the Clusters it steps over, what it refuses and why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "streams/avi_first_frame.h"
#include "streams/avi_header.h"
#include "streams/container_header.h"
#include "streams/media_file.h"
#include "streams/mkv_header.h"
#include "streams/read_only_file.h"
#include "streams/stream_table.h"
#include "tests/streams/media_images.h"
#include "tests/streams/opened_image.h"

namespace fennix {

namespace {

using namespace images;

constexpr std::uint32_t kInfoId = 0x1549A966;
constexpr std::uint32_t kTracksId = 0x1654AE6B;
constexpr std::uint32_t kCuesId = 0x1C53BB6B;
constexpr std::uint32_t kSeekHeadId = 0x114D9B74;

// 2 s at 25 frames per second, and Opus at 48 kHz.
const StreamRow kVp9Row{"vids", "V_VP9", "1000000000", "40000000", "50"};
const StreamRow kOpusRow{"auds", "A_OPUS", "48000", "1", "96000"};

Bytes TwoTracks() {
    return Tracks({VideoTrack(1, "V_VP9", 40000000), AudioTrack(2, "A_OPUS", 48000.0)});
}

// The Segment's data starts after the EBML header and the Segment's own 12-byte header.
std::uint64_t SegmentData() {
    return EbmlHeader().size() + 12;
}

// A file as writers lay it out: SeekHead, Info, Tracks, Clusters, Cues; the
// SeekHead names where Info, Tracks and Cues are.
Bytes Ordinary(std::size_t clusterBytes = 1000) {
    const Bytes info = Info(2000.0), tracks = TwoTracks(), cluster = Cluster(clusterBytes);
    const std::size_t seekSize = SeekHead({{kInfoId, 0}, {kTracksId, 0}, {kCuesId, 0}}).size();
    const Bytes seek =
        SeekHead({{kInfoId, seekSize},
                  {kTracksId, seekSize + info.size()},
                  {kCuesId, seekSize + info.size() + tracks.size() + cluster.size()}});
    return Cat({EbmlHeader(), Segment(Cat({seek, info, tracks, cluster, Cues()}))});
}

TEST(MatroskaHeader, RowsAndTheCuesOfEachLayout) {
    const Bytes info = Info(2000.0), tracks = TwoTracks();
    // Tracks after a large Cluster, found through the SeekHead without
    // stepping over the Cluster.
    const Bytes big = Cluster(200000);
    const std::size_t seekSize = SeekHead({{kInfoId, 0}, {kTracksId, 0}}).size();
    const Bytes tracksLast =
        Cat({EbmlHeader(),
             Segment(Cat(
                 {SeekHead({{kInfoId, seekSize}, {kTracksId, seekSize + info.size() + big.size()}}),
                  info, big, tracks}))});
    // The first SeekHead names only a second one, which names Tracks.
    const Bytes second = SeekHead({{kTracksId, 0}});
    const std::size_t firstSize = SeekHead({{kSeekHeadId, 0}}).size();
    const std::uint64_t secondAt = firstSize + info.size() + big.size();
    const Bytes secondPatched = SeekHead({{kTracksId, secondAt + second.size()}});
    const Bytes chained = Cat({EbmlHeader(), Segment(Cat({SeekHead({{kSeekHeadId, secondAt}}), info,
                                                          big, secondPatched, tracks}))});
    // A SeekHead that names itself, and Tracks nowhere: the Clusters are stepped over.
    const Bytes loop =
        Cat({EbmlHeader(),
             Segment(Cat({SeekHead({{kSeekHeadId, 0}}), info, Cluster(10), Cluster(10), tracks}))});
    // SeekHeads chained past the two that are read: whether the Cues that
    // the last one names are there is not known.
    const std::uint64_t linkSize = SeekHead({{kSeekHeadId, 0}}).size();
    const std::uint64_t clusterSize = Cluster(100).size();
    const auto seekHeadAt = [&](int i) {
        return linkSize + info.size() + tracks.size() + std::uint64_t(i) * clusterSize +
               std::uint64_t(i - 1) * linkSize;
    };
    Bytes chain = Cat({SeekHead({{kSeekHeadId, seekHeadAt(1)}}), info, tracks});
    for (int i = 1; i <= 4; ++i) {
        const Bytes next = i < 4 ? SeekHead({{kSeekHeadId, seekHeadAt(i + 1)}})
                                 : SeekHead({{kCuesId, seekHeadAt(4) + linkSize}});
        chain = Cat({chain, Cluster(100), next});
    }
    const Bytes longChain = Cat({EbmlHeader(), Segment(Cat({chain, Cues()}))});
    const Bytes noCues =
        Cat({EbmlHeader(), Segment(Cat({info, tracks, Cluster(10), Cluster(10)}))});
    const Bytes live = Cat({EbmlHeader(), Id(0x18538067), kUnknownSize, info, tracks,
                            Id(0x1F43B675), kUnknownSize, Uint(0xE7, 0), El(0xA3, Bytes(50, 0)),
                            Id(0x1F43B675), kUnknownSize, Uint(0xE7, 1), El(0xA3, Bytes(50, 0))});
    const Bytes vfw = Cat(
        {EbmlHeader("matroska"),
         Segment(Cat(
             {Info(1000.0),
              Tracks({El(0xAE, Cat({Uint(0xD7, 1), Uint(0x83, 1), Str(0x86, "V_MS/VFW/FOURCC"),
                                    Uint(0x23E383, 41708333),
                                    El(0x63A2,
                                       Cat({Be(0x28000000, 4), Be(0x40000000, 4), Be(0x30000000, 4),
                                            Be(0x01001800, 4), Text("XVID"), Bytes(20, 0)}))})),
                      El(0xAE, Cat({Uint(0xD7, 2), Uint(0x83, 0x11), Str(0x86, "S_TEXT/UTF8"),
                                    Str(0x22B59C, "ger"), Str(0x536E, "Deutsch")})),
                      El(0xAE,
                         Cat({Uint(0xD7, 3), Uint(0x83, 0x21), Str(0x86, "D_WEBVTT/METADATA")}))}),
              Cues()}))});
    const struct {
        std::string name;
        Bytes bytes;
        std::vector<StreamRow> rows;
        CuesState cues;
        bool unknownSize;
    } cases[] = {
        {"ordinary", Ordinary(), {kVp9Row, kOpusRow}, CuesState::kPresent, false},
        {"tracks after the clusters", tracksLast, {kVp9Row, kOpusRow}, CuesState::kAbsent, false},
        {"chained SeekHead", chained, {kVp9Row, kOpusRow}, CuesState::kAbsent, false},
        {"SeekHead loop", loop, {kVp9Row, kOpusRow}, CuesState::kAbsent, false},
        {"SeekHeads chained past two",
         longChain,
         {kVp9Row, kOpusRow},
         CuesState::kNotLookedFor,
         false},
        {"no cues", noCues, {kVp9Row, kOpusRow}, CuesState::kAbsent, false},
        {"live", live, {kVp9Row, kOpusRow}, CuesState::kAbsent, true},
        {"vfw, subtitles and metadata",
         vfw,
         {{"vids", "XVID", "1000000000", "41708333", "24"},
          {"txts", "S_TEXT/UTF8", "1000000000", "0", "0"},
          {"33", "D_WEBVTT/METADATA", "1000000000", "0", "0"}},
         CuesState::kPresent,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        EXPECT_EQ(opened.table.rows, c.rows);
        EXPECT_EQ(opened.health.container, Container::kMatroska);
        EXPECT_EQ(opened.health.cues, c.cues);
        EXPECT_EQ(opened.health.unknownSize, c.unknownSize);
        EXPECT_FALSE(opened.health.cutShort);
    }
    // The SeekHead spared the read of the large Cluster.
    EXPECT_LT(OpenImage(tracksLast).bytesRead, 70000u);
}

TEST(MatroskaHeader, TrackDetails) {
    MediaFile file;
    const Bytes named =
        Cat({EbmlHeader(),
             Segment(Cat({Info(2000.0),
                          Tracks({VideoTrack(1, "V_MPEG4/ISO/AVC", 40000000,
                                             Cat({El(0x63A2, {1, 2, 3}), Str(0x536E, "Main"),
                                                  Str(0x22B59C, "jpn"), Str(0x22B59D, "ja-JP")})),
                                  El(0xAE, Cat({Uint(0xD7, 2), Uint(0x83, 2), Str(0x86, "A_AAC"),
                                                El(0xE1, Cat({Float(0xB5, 44100.0), Uint(0x9F, 2),
                                                              Uint(0x6264, 16)}))})),
                                  AudioTrack(3, "A_OPUS", 48000.0, Str(0x22B59C, "und"))})}))});
    ASSERT_EQ(file.OpenBytes(named), ReadStatus::kOk) << file.Refusal().Text();
    const StreamInfo& video = *file.GetStream(0);
    EXPECT_EQ(video.name, "Main");
    EXPECT_EQ(video.track->language, "ja-JP");
    EXPECT_EQ(video.track->config, (Bytes{1, 2, 3}));
    EXPECT_EQ(video.track->configType, "CodecPrivate");
    EXPECT_EQ(video.format.video.width, 64);
    EXPECT_EQ(video.format.video.height, 48);
    const StreamInfo& audio = *file.GetStream(1);
    EXPECT_EQ(audio.track->language, "eng");  // the format's default
    EXPECT_EQ(audio.track->trackId, 2u);
    EXPECT_EQ(audio.format.audio.channels, 2);
    EXPECT_EQ(audio.format.audio.samplesPerSec, 44100u);
    EXPECT_EQ(audio.format.audio.bitsPerSample, 16);
    EXPECT_EQ(file.GetStream(2)->track->language, "");  // "und": undetermined
}

TEST(MatroskaHeader, BrokenHeadersAreRefusedWithTheirReason) {
    const std::uint64_t segmentData = SegmentData();
    const Bytes info = Info(2000.0);
    const Bytes tracksUnknown =
        Cat({EbmlHeader(), Segment(Cat({info, Id(kTracksId), kUnknownSize, TwoTracks()}))});
    Bytes entryOverruns = Cat({EbmlHeader(), Segment(Cat({info, TwoTracks()}))});
    // The first TrackEntry's size (its last byte) grows past Tracks' end.
    entryOverruns[segmentData + info.size() + 12 + 1 + 6] += 1;
    Bytes longSize = Cat({EbmlHeader(), Segment(Cat({info, TwoTracks()}))});
    longSize[segmentData + info.size() + 4] = 0x00;  // a size of nine bytes or more
    const Bytes ordinary = Ordinary();
    const std::uint64_t tracksAt =
        segmentData + SeekHead({{kInfoId, 0}, {kTracksId, 0}, {kCuesId, 0}}).size() + info.size();
    const struct {
        std::string name;
        Bytes bytes;
        ReadStatus status;
        std::string reason;
    } cases[] = {
        {"doctype", Cat({EbmlHeader("mkv3d"), Segment(info)}), ReadStatus::kRefused,
         "DocType neither 'matroska' nor 'webm' at byte 0"},
        {"tracks of unknown size", tracksUnknown, ReadStatus::kRefused,
         "unknown size of Tracks at byte " + std::to_string(segmentData + info.size())},
        {"entry overruns tracks", entryOverruns, ReadStatus::kRefused,
         "TrackEntry overruns its parent at byte " +
             std::to_string(segmentData + info.size() + 12)},
        {"size longer than 8 bytes", longSize, ReadStatus::kRefused,
         "element size longer than 8 bytes at byte " + std::to_string(segmentData + info.size())},
        {"cut inside tracks", Cut(ordinary, tracksAt + 30), ReadStatus::kCutShort,
         "the file ends inside Tracks at byte " + std::to_string(tracksAt)},
        {"cut inside the EBML header", Cut(ordinary, 20), ReadStatus::kRefused,
         "the EBML header overruns its parent at byte 0"},
        {"no segment", EbmlHeader(), ReadStatus::kCutShort,
         "the file ends before an element header at byte " + std::to_string(EbmlHeader().size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        EXPECT_EQ(opened.status, c.status);
        EXPECT_FALSE(opened.table.opened);
        EXPECT_EQ(opened.table.reason, c.reason);
    }
}

// A Segment declared past the end of the file: a download cut short, whose
// tracks still list once Tracks lies wholly inside.
TEST(MatroskaHeader, CutShortSegmentStillLists) {
    const Bytes whole = Ordinary(100000);
    const Opened opened = OpenImage(Cut(whole, whole.size() / 2));
    ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
    EXPECT_EQ(opened.table.rows, (std::vector<StreamRow>{kVp9Row, kOpusRow}));
    EXPECT_TRUE(opened.health.cutShort);
    EXPECT_EQ(opened.health.declaredSize, whole.size());
    EXPECT_EQ(opened.health.PercentPresent(), 49u);
    // The Cues the SeekHead names lie past the end.
    EXPECT_EQ(opened.health.cues, CuesState::kAbsent);
}

// Clusters without a SeekHead are stepped over one header each, only so many.
TEST(MatroskaHeader, ClustersAreSteppedOverWithinTheCap) {
    const auto withClusters = [](int clusters) {
        Bytes body = Info(2000.0);
        const Bytes cluster = Cluster(4);
        for (int i = 0; i < clusters; ++i) body.insert(body.end(), cluster.begin(), cluster.end());
        return Cat({EbmlHeader(), Segment(Cat({body, TwoTracks()}))});
    };
    const Opened few = OpenImage(withClusters(kMaxClusterSteps - 1));
    ASSERT_EQ(few.status, ReadStatus::kOk);
    EXPECT_EQ(few.table.rows.size(), 2u);
    const Opened many = OpenImage(withClusters(kMaxClusterSteps + 1));
    ASSERT_EQ(many.status, ReadStatus::kOk);
    EXPECT_EQ(many.table.rows[0].type, "Could not open any streams");
    EXPECT_EQ(many.health.cues, CuesState::kNotLookedFor);
}

// Tracks found among the Clusters that breaks off inside its second entry
// counts for nothing: no half of its tracks, no count that the rows lack.
TEST(MatroskaHeader, ABrokenTracksAmongTheClustersCountsForNothing) {
    Bytes tracks = TwoTracks();
    const std::size_t second = 12 + VideoTrack(1, "V_VP9", 40000000).size();
    tracks[second + 7] += 1;  // the second entry's size passes Tracks' end
    const Opened opened =
        OpenImage(Cat({EbmlHeader(), Segment(Cat({Info(2000.0), Cluster(10), tracks}))}));
    ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
    EXPECT_EQ(opened.table.rows[0].type, "Could not open any streams");
    EXPECT_EQ(opened.health.trackCount, 0u);
}

// --- size encodings, table cells and kept elements that the real files never take ---

// Every width of an EBML size, and the unknown size at every width.
TEST(MatroskaHeader, SizesOfEveryWidth) {
    for (int width = 1; width <= 8; ++width) {
        SCOPED_TRACE(width);
        const Bytes info = ElIn(0x1549A966, Cat({Uint(0x2AD7B1, 1000000), Float(0x4489, 2000.0)}),
                                width < 2 ? 2 : width);
        const Bytes tracks = ElIn(
            kTracksId, Cat({VideoTrack(1, "V_VP9", 40000000), AudioTrack(2, "A_OPUS", 48000.0)}),
            width < 2 ? 2 : width);
        const Opened known = OpenImage(Cat({EbmlHeader(), Segment(Cat({info, tracks}))}));
        ASSERT_EQ(known.status, ReadStatus::kOk) << known.table.reason;
        EXPECT_EQ(known.table.rows, (std::vector<StreamRow>{kVp9Row, kOpusRow}));
        // A one-byte size of 0x7F is the unknown size, not 127.
        const Bytes unknownTracks = Cat({Id(kTracksId), UnknownSizeIn(width), TwoTracks()});
        const Opened unknown = OpenImage(Cat({EbmlHeader(), Segment(Cat({info, unknownTracks}))}));
        EXPECT_EQ(unknown.status, ReadStatus::kRefused);
        EXPECT_EQ(unknown.table.reason,
                  "unknown size of Tracks at byte " + std::to_string(SegmentData() + info.size()));
        const Opened live = OpenImage(
            Cat({EbmlHeader(), Id(0x18538067), UnknownSizeIn(width), info, tracks, Cluster(10)}));
        ASSERT_EQ(live.status, ReadStatus::kOk) << live.table.reason;
        EXPECT_TRUE(live.health.unknownSize);
        EXPECT_EQ(live.table.rows, (std::vector<StreamRow>{kVp9Row, kOpusRow}));
    }
}

// The table's cells by the mapping rule: a track without DefaultDuration
// counts in nanoseconds with no scale or length; Info after Tracks (as
// mkvpropedit leaves it) still gives the lengths; wrapped AVI formats.
TEST(MatroskaHeader, CellsByTheMappingRule) {
    const Bytes noDefault =
        El(0xAE, Cat({Uint(0xD7, 1), Uint(0x83, 1), Str(0x86, "V_MPEG4/ISO/AVC"),
                      El(0xE0, Cat({Uint(0xB0, 64), Uint(0xBA, 48)}))}));
    // WAVEFORMATEX: PCM, 2 channels, 44100 Hz, 16 bits.
    const Bytes acm =
        El(0xAE,
           Cat({Uint(0xD7, 2), Uint(0x83, 2), Str(0x86, "A_MS/ACM"),
                El(0xE1, Cat({Float(0xB5, 44100.0), Uint(0x9F, 2)})),
                El(0x63A2, {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0})}));
    // Duration and SamplingFrequency as 4-byte floats, which the format allows.
    const auto float4 = [](std::uint32_t id, float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return El(id, Be(bits, 4));
    };
    const Bytes info4 = El(kInfoId, Cat({Uint(0x2AD7B1, 1000000), float4(0x4489, 2000.0f)}));
    const Bytes vp9 = VideoTrack(1, "V_VP9", 40000000);
    const Bytes opus4 = El(0xAE, Cat({Uint(0xD7, 2), Uint(0x83, 2), Str(0x86, "A_OPUS"),
                                      El(0xE1, Cat({float4(0xB5, 48000.0f), Uint(0x9F, 2)}))}));
    const struct {
        const char* name;
        Bytes bytes;
        std::vector<StreamRow> rows;
    } cases[] = {
        {"no DefaultDuration",
         Cat({EbmlHeader(), Segment(Cat({Info(2000.0), Tracks({noDefault})}))}),
         {{"vids", "V_MPEG4/ISO/AVC", "1000000000", "0", "0"}}},
        {"Info after Tracks",
         Cat({EbmlHeader(), Segment(Cat({TwoTracks(), Info(2000.0)}))}),
         {kVp9Row, kOpusRow}},
        {"Info after Tracks, another timestamp scale",
         Cat({EbmlHeader(), Segment(Cat({TwoTracks(), Info(200.0, 10000000)}))}),
         {kVp9Row, kOpusRow}},
        {"A_MS/ACM",
         Cat({EbmlHeader(), Segment(Cat({Info(1000.0), Tracks({acm})}))}),
         {{"auds", "A_MS/ACM", "44100", "1", "44100"}}},
        {"4-byte floats",
         Cat({EbmlHeader(), Segment(Cat({info4, Tracks({vp9, opus4})}))}),
         {kVp9Row, kOpusRow}},
        {"a TimestampScale of 0 left at its default",
         Cat({EbmlHeader(), Segment(Cat({Info(2000.0, 0), TwoTracks()}))}),
         {kVp9Row, kOpusRow}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = OpenImage(c.bytes);
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        EXPECT_EQ(opened.table.rows, c.rows);
    }
    const Opened acmOpened =
        OpenImage(Cat({EbmlHeader(), Segment(Cat({Info(1000.0), Tracks({acm})}))}));
    ASSERT_EQ(acmOpened.streams.size(), 1u);
    EXPECT_TRUE(acmOpened.streams[0].track->wrapsAviFormat);
    EXPECT_EQ(acmOpened.streams[0].format.audio.formatTag, 1);
}

// Colour whole, Dolby Vision's configuration by its type, the BPS tag of
// each track (Tags before the Clusters or where the SeekHead says), the
// coded size.
TEST(MatroskaHeader, KeptElementsAndDeclaredBitrate) {
    constexpr std::uint32_t kTagsId = 0x1254C367;
    const Bytes colour = El(0x55B0, Cat({Uint(0x55B1, 9), Uint(0x55BA, 16), Uint(0x55BB, 9)}));
    const Bytes video = El(
        0xAE,
        Cat({Uint(0xD7, 1), Uint(0x73C5, 0xABCDEF), Uint(0x83, 1), Str(0x86, "V_MPEGH/ISO/HEVC"),
             Uint(0x23E383, 40000000), El(0xE0, Cat({Uint(0xB0, 3840), Uint(0xBA, 2160), colour})),
             El(0x41E4, Cat({Uint(0x41E7, 0x64766343), El(0x41ED, Bytes(24, 5))}))}));
    const Bytes audio = AudioTrack(2, "A_OPUS", 48000.0, Uint(0x73C5, 77));
    const auto tag = [](std::uint64_t uid, const std::string& bps) {
        return El(0x7373, Cat({El(0x63C0, Uint(0x63C5, uid)),
                               El(0x67C8, Cat({Str(0x45A3, "BPS"), Str(0x4487, bps)}))}));
    };
    const Bytes tags = El(kTagsId, Cat({tag(0xABCDEF, "12000000"), tag(77, "96000"), tag(5, "1")}));
    const Bytes info = Info(2000.0), tracks = Tracks({video, audio}), cluster = Cluster(100);
    const std::size_t seekSize = SeekHead({{kTagsId, 0}}).size();
    const Bytes tagsAtEnd =
        Cat({EbmlHeader(), Segment(Cat({SeekHead({{kTagsId, seekSize + info.size() + tracks.size() +
                                                                cluster.size()}}),
                                        info, tracks, cluster, tags}))});
    const Bytes tagsFirst = Cat({EbmlHeader(), Segment(Cat({info, tags, tracks, cluster}))});
    for (const Bytes& bytes : {tagsAtEnd, tagsFirst}) {
        const Opened opened = OpenImage(bytes);
        ASSERT_EQ(opened.status, ReadStatus::kOk) << opened.table.reason;
        ASSERT_EQ(opened.streams.size(), 2u);
        const TrackInfo& v = *opened.streams[0].track;
        ASSERT_EQ(v.keptBoxes.size(), 2u);
        EXPECT_EQ(v.keptBoxes[0].type, "Colour");
        EXPECT_EQ(v.keptBoxes[0].bytes, Bytes(colour.begin() + 10, colour.end()));
        EXPECT_EQ(v.keptBoxes[1], (KeptBox{"dvcC", Bytes(24, 5)}));
        EXPECT_EQ(v.declaredBitrate, 12000000u);
        EXPECT_EQ(v.codedWidth, 3840u);
        EXPECT_EQ(v.codedHeight, 2160u);
        EXPECT_EQ(opened.streams[1].track->declaredBitrate, 96000u);
    }
}

// A disk error is a read error, never "the file ends inside ...".
TEST(MatroskaHeader, AFailedReadIsNotACut) {
    const Bytes whole = Ordinary(200000);
    for (const std::size_t badFrom : {std::size_t{60}, std::size_t{150}, whole.size() - 20}) {
        images::FailingSource source(whole, badFrom);
        MediaHeader header;
        EXPECT_EQ(ParseMediaHeader(source, header), ReadStatus::kCutShort) << badFrom;
        EXPECT_NE(header.refusal.check.find("unreadable"), std::string::npos)
            << header.refusal.Text();
        EXPECT_EQ(header.refusal.check.find("ends inside"), std::string::npos);
    }
}

// The console's refusal names the container the first bytes showed, and
// keeps the old line for anything else.
TEST(MatroskaHeader, TheConsoleRefusalNamesItsContainer) {
    const Bytes info = Info(2000.0);
    const Bytes unknownTracks =
        Cat({EbmlHeader(), Segment(Cat({info, Id(kTracksId), kUnknownSize, TwoTracks()}))});
    const Bytes cutMoov = Cut(Cat({Ftyp(), Moov({Mp4Track{}})}), Ftyp().size() + 100);
    const struct {
        const char* name;
        Bytes bytes;
        std::string line;
    } cases[] = {
        {"Matroska", unknownTracks,
         "Couldn't open file x.mkv: not a valid Matroska file: unknown size of Tracks at byte " +
             std::to_string(SegmentData() + info.size()) + "\n"},
        {"MP4", cutMoov,
         "Couldn't open file x.mkv: not a valid MP4 file: the file ends inside 'moov' at byte " +
             std::to_string(Ftyp().size()) + "\n"},
        {"neither", Text("hello, this is not a media file"),
         "Couldn't open file x.mkv does not exist or is not valid avi\n"},
        {"a broken AVI", Cat({Text("RIFF"), Be(0x04000000, 4), Text("AVI LIST")}),
         "Couldn't open file x.mkv does not exist or is not valid avi\n"},
    };
    for (const auto& c : cases) {
        const Opened opened = OpenImage(c.bytes);
        ASSERT_FALSE(opened.table.opened) << c.name;
        EXPECT_EQ(RefusalMessage("x.mkv", opened.table), c.line) << c.name;
    }
}

// Without a SeekHead, Cues after 10,000 Clusters are found in the last
// window: the Clusters between are never read.
TEST(MatroskaHeader, CuesAfterManyClustersWithoutASeekHead) {
    Bytes body = Cat({Info(2000.0), TwoTracks()});
    const Bytes cluster = Cluster(100);
    for (int i = 0; i < 10000; ++i) body.insert(body.end(), cluster.begin(), cluster.end());
    for (const bool withCues : {true, false}) {
        const Bytes file = Cat({EbmlHeader(), Segment(withCues ? Cat({body, Cues()}) : body)});
        MemorySource memory(file);
        images::UnheldSource source(memory);
        MediaHeader header;
        ASSERT_EQ(ParseMediaHeader(source, header), ReadStatus::kOk) << header.refusal.Text();
        EXPECT_EQ(header.streams.size(), 2u);
        if (withCues) {
            EXPECT_EQ(header.health.cues, CuesState::kPresent);
            EXPECT_LE(source.Reads(), 3u);
        } else {
            EXPECT_EQ(header.health.cues, CuesState::kNotLookedFor);
        }
    }
}

// A block of track `track`: its number, a 16-bit timestamp, flags (0x80 a
// key frame; 0x02 Xiph lacing), then the frame.
Bytes Block(std::uint8_t track, const Bytes& frame, std::uint8_t flags = 0x80) {
    return Cat({{std::uint8_t(0x80 | track), 0, 0, flags}, frame});
}

Bytes FirstCluster(std::initializer_list<Bytes> children) {
    return El(0x1F43B675, Cat({Uint(0xE7, 0), Cat(children)}));
}

// A VP9 track without CodecPrivate has its facts only in its frames: the
// first block of the first Cluster is kept for it, and nothing else.
TEST(MatroskaHeader, AVideoTrackWithoutCodecPrivateKeepsItsFirstFrame) {
    const Bytes frame = {0x82, 0x49, 0x83, 0x42, 0x00, 0x07};
    const Bytes noPrivate =
        Tracks({VideoTrack(1, "V_VP9", 40000000), AudioTrack(2, "A_OPUS", 48000.0)});
    const Bytes withPrivate = Tracks({VideoTrack(1, "V_VP9", 40000000, El(0x63A2, {1, 1, 0})),
                                      AudioTrack(2, "A_OPUS", 48000.0)});
    const Bytes big(kMaxFirstFrameBytes + 100, 0x82);
    const struct {
        const char* what;
        Bytes tracks;
        Bytes cluster;
        Bytes kept;
    } cases[] = {
        {"a SimpleBlock", noPrivate, FirstCluster({El(0xA3, Block(1, frame))}), frame},
        {"after the sound's block", noPrivate,
         FirstCluster({El(0xA3, Block(2, {1, 2, 3})), El(0xA3, Block(1, frame))}), frame},
        {"a Block in a BlockGroup", noPrivate,
         FirstCluster({El(0xA0, Cat({Uint(0x9B, 40), El(0xA1, Block(1, frame, 0))}))}), frame},
        {"a laced block", noPrivate, FirstCluster({El(0xA3, Block(1, frame, 0x82))}), {}},
        {"a track with its CodecPrivate",
         withPrivate,
         FirstCluster({El(0xA3, Block(1, frame))}),
         {}},
        {"a frame past the bound", noPrivate, FirstCluster({El(0xA3, Block(1, big))}),
         Bytes(big.begin(), big.begin() + kMaxFirstFrameBytes)},
        {"a block that overruns its Cluster",
         noPrivate,
         Cat({Id(0x1F43B675), SizeIn(8, 1), El(0xA3, Block(1, frame))}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = Cat({EbmlHeader(), Segment(Cat({Info(2000.0), c.tracks, c.cluster}))});
        const Opened opened = OpenImage(image);
        ASSERT_EQ(opened.status, ReadStatus::kOk);
        ASSERT_EQ(opened.streams.size(), 2u);
        EXPECT_EQ(opened.streams[0].firstFrame, c.kept);
        EXPECT_TRUE(opened.streams[1].firstFrame.empty());
    }
}

// Only what the first read holds: a Cluster past it gives no frame and costs
// no read more than the same file whose track needs none.
TEST(MatroskaHeader, AFirstFramePastTheFirstReadIsNotRead) {
    const Bytes frame = {0x82, 0x49, 0x83, 0x42, 0x00, 0x07};
    const Bytes cluster = FirstCluster({El(0xA3, Block(1, frame))});
    fixtures::TempDir dir;
    std::uint64_t read[2][2] = {};
    for (const bool far : {false, true}) {
        for (const bool withPrivate : {false, true}) {
            SCOPED_TRACE(std::string(far ? "far" : "near") + (withPrivate ? ", CodecPrivate" : ""));
            // A name of the same size stands in for the CodecPrivate.
            const Bytes tracks = Tracks({VideoTrack(
                1, "V_VP9", 40000000, withPrivate ? El(0x63A2, {1, 1, 0}) : Str(0x536E, "abc"))});
            // A Void element as writers reserve space with.
            const Bytes space = far ? El(0xEC, Bytes(kFirstBlockBytes, 0)) : Bytes{};
            const auto path = dir / "f.webm";
            ASSERT_TRUE(fixtures::WriteFile(
                path, Cat({EbmlHeader(), Segment(Cat({Info(2000.0), tracks, space, cluster}))})));
            MediaFile file;
            ASSERT_EQ(file.Open(path), ReadStatus::kOk) << file.Refusal().Text();
            EXPECT_EQ(file.GetStream(0)->firstFrame, far || withPrivate ? Bytes{} : frame);
            read[far][withPrivate] = file.BytesRead();
        }
        EXPECT_EQ(read[far][0], read[far][1]);
    }
}

}  // namespace
}  // namespace fennix
