// The stream table over AVI images built by the fixture writer: every image is
// read from disk by MediaFile::Open and from memory by MediaFile::OpenBytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "streams/avi_header.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

namespace fennix {

// gtest finds this overload through the enum's namespace and prints a name instead of a number in
// failure messages. The status is used as an index, so the names must stay in the order of the
// enumerators and cover each value, here 0 to 3.
void PrintTo(ReadStatus status, std::ostream* os) {
    constexpr const char* kNames[] = {"kOk", "kRefused", "kCutShort", "kCannotOpen"};
    *os << kNames[int(status)];
}

// The bars keep empty fields visible: an audio row without a handler prints as
// {auds||44100|1|88200}.
void PrintTo(const StreamRow& r, std::ostream* os) {
    *os << '{' << r.type << '|' << r.handler << '|' << r.rate << '|' << r.scale << '|' << r.length
        << '}';
}

namespace {

// The table of the file at `path`, as the dialog builds it.
StreamTable ReadTable(const std::filesystem::path& path) {
    // The result of Open is not looked at, because the table itself carries the outcome in opened
    // and reason, and refused files go through here too.
    MediaFile file;
    file.Open(path);
    return BuildStreamTable(file);
}

using namespace std::string_view_literals;
using fixtures::AviImage;
using fixtures::AviSpec;
using fixtures::Bytes;
using fixtures::FourCc;
using fixtures::Junk;
using fixtures::Leaf;
using fixtures::List;
using fixtures::StreamSpec;

// Drops the layout offsets that BuildAvi also returns. Cases that cut at headerEnd or movieStart
// call BuildAvi themselves.
Bytes Build(const AviSpec& spec) {
    return fixtures::BuildAvi(spec).bytes;
}

Bytes WithStreams(std::vector<StreamSpec> streams) {
    AviSpec spec;
    spec.streams = std::move(streams);
    return Build(spec);
}

// The rows expected for fixtures::NumberedStreams, so both must use the same formulas. Row 0 is
// vids, H100, 1000, 1, 0 and row 99 is auds, H199, 1099, 100, 693.
std::vector<StreamRow> NumberedRows(std::size_t count) {
    std::vector<StreamRow> rows;
    for (std::size_t i = 0; i < count; ++i)
        // append: mingw-w64 gcc 12 warns falsely (-Wrestrict) on "H" + ...
        rows.push_back({i % 2 == 0 ? "vids" : "auds",
                        std::string("H").append(std::to_string(100 + i)), std::to_string(1000 + i),
                        std::to_string(i + 1), std::to_string(7 * i)});
    return rows;
}

// Shortens the image but leaves the sizes declared in its headers as they were, which is what
// makes it look truncated. A size above the present one would pad with zeros instead.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The row puts rate before scale, while the spec below names scale first; both describe 25/1 and a
// length of 100.
const StreamRow kDivx{"vids", "DIVX", "25", "1", "100"};
const StreamSpec kDivxSpec{
    .type = FourCc("vids"), .handler = FourCc("DIVX"), .scale = 1, .rate = 25, .length = 100};
// A file that opens without streams still gives one row, with the message in the type column.
// Empty rows therefore mean that the open failed.
const std::vector<StreamRow> kNoStreams{{"Could not open any streams", "", "", "", ""}};

AviSpec OneStream() {
    AviSpec spec;
    spec.streams = {kDivxSpec};
    return spec;
}

// Offsets in the reasons follow BuildAvi's layout: RIFF header at 0, LIST
// 'hdrl' at 12, 'avih' at 24, the first LIST 'strl' at 88 and its 'strh' at
// 100, the next 'strl' at 164.
struct ImageCase {
    // Becomes part of the gtest test name, so it must be unique and made of letters and digits
    // only.
    std::string name;
    Bytes bytes;
    ReadStatus status;
    std::vector<StreamRow> rows;  // what the table shows when the open succeeds
    std::string reason;           // why it is refused
};

// Runs while gtest registers the tests, before any of them starts. Each case is a complete image
// with its expected outcome, and ImageTest puts it through both ways of opening.
std::vector<ImageCase> ImageCases() {
    std::vector<ImageCase> cases;
    // The empty reason is checked as well: a file that opens must report no refusal text.
    auto add = [&](std::string name, Bytes bytes, ReadStatus status, std::vector<StreamRow> rows) {
        cases.push_back({std::move(name), std::move(bytes), status, std::move(rows), ""});
    };
    // The rows stay empty, since a refused file must not show the streams found before the error.
    auto refuse = [&](std::string name, Bytes bytes, ReadStatus status, std::string reason) {
        cases.push_back({std::move(name), std::move(bytes), status, {}, std::move(reason)});
    };

    add("OneStream", Build(OneStream()), ReadStatus::kOk, {kDivx});
    // A handler of 0 comes out as an empty string, not as four zero bytes or a number.
    add("TwoStreamsInOrder",
        WithStreams(
            {kDivxSpec,
             {.type = FourCc("auds"), .handler = 0, .scale = 1, .rate = 44100, .length = 88200}}),
        ReadStatus::kOk, {kDivx, {"auds", "", "44100", "1", "88200"}});
    // The limit itself and one past it: with 101 streams the file still opens and the table equals
    // that for 100.
    add("HundredStreams", WithStreams(fixtures::NumberedStreams(100)), ReadStatus::kOk,
        NumberedRows(100));
    add("HundredAndOneStreamsShowTheFirstHundred", WithStreams(fixtures::NumberedStreams(101)),
        ReadStatus::kOk, NumberedRows(100));
    add("NoStream", WithStreams({}), ReadStatus::kOk, kNoStreams);

    // The sv suffix keeps the zero inside the literal, so all four bytes D, 0, V, X reach FourCc;
    // the text shown stops at the zero. Fields left out here take the StreamSpec defaults, seen in
    // the row as vids, 25 and 1.
    add("SecondByteZeroEndsTheCode", WithStreams({{.handler = FourCc("D\0VX"sv), .length = 1}}),
        ReadStatus::kOk, {{"vids", "D", "25", "1", "1"}});
    add("TrailingBlankIsKept",
        WithStreams({{.type = FourCc("txts"), .handler = FourCc("RGB "), .length = 1}}),
        ReadStatus::kOk, {{"txts", "RGB ", "25", "1", "1"}});
    // The bytes go to the table unconverted. Each \xE9 is followed by a character that is not a
    // hex digit, as a digit there would be taken into the escape.
    add("BytesAboveAsciiAreKept", WithStreams({{.handler = FourCc("\xE9t\xE9!"), .length = 1}}),
        ReadStatus::kOk, {{"vids", "\xE9t\xE9!", "25", "1", "1"}});
    // The values are 2^32 - 1 and 2^31. Read as signed 32-bit numbers they would show as -1 and
    // -2147483648.
    add("ValuesAreUnsigned", WithStreams({{.scale = 4294967295u, .rate = 2147483648u}}),
        ReadStatus::kOk, {{"vids", "DIVX", "2147483648", "4294967295", "0"}});

    {
        AviSpec spec = OneStream();
        // RIFF pads odd chunks to an even length: Junk(7) takes 8 + 7 + 1 = 16 bytes, and Junk(0)
        // is a bare 8-byte header. A walk that forgot the pad byte would read the next header one
        // byte early.
        spec.beforeHeader = {Junk(7), Junk(0), List("INFO", {Leaf("ISFT", Bytes{'x', 0, 'y'})})};
        spec.inHeader = {Junk(5), Leaf("odd!", Bytes{1, 2, 3}),
                         List("odml", {Leaf("dmlh", Bytes(248, 0))})};
        add("JunkAndOddSizedChunksAreSteppedOver", Build(spec), ReadStatus::kOk, {kDivx});
    }
    {
        AviSpec spec = OneStream();
        // Two of these extras have odd sizes, 41 and 3. The second stream below is found only if
        // the walk gets past them to the next list.
        spec.streams[0].extras = {Leaf("strf", Bytes(41, 0x55)), Leaf("strn", Bytes{'a', 'b', 0}),
                                  Leaf("indx", Bytes(256, 0)), Junk(3)};
        spec.streams.push_back(
            {.type = FourCc("auds"), .handler = 0, .scale = 1, .rate = 8000, .length = 16000});
        add("StreamListWithExtraChunks", Build(spec), ReadStatus::kOk,
            {kDivx, {"auds", "", "8000", "1", "16000"}});
    }
    {
        // strh need not come first in its list.
        fixtures::Chunk strl = fixtures::StreamList(kDivxSpec);
        // StreamList puts strh first, so inserting at the front moves it to second place. The
        // finished list goes in through inHeader because spec.streams would build its lists in the
        // usual order.
        strl.children.insert(strl.children.begin(), Leaf("strf", Bytes(40, 0)));
        AviSpec spec;
        spec.inHeader = {strl};
        add("StreamHeaderAfterFormat", Build(spec), ReadStatus::kOk, {kDivx});
    }
    {
        AviSpec spec = OneStream();
        // The smallest strh accepted; 40 bytes are refused further down. The full chunk has 56, as
        // the offsets show: 164 - 100 - 8.
        spec.streams[0].headerBytes = 48;
        add("StreamHeaderWithoutFrameRectangle", Build(spec), ReadStatus::kOk, {kDivx});
    }

    {
        AviSpec spec = OneStream();
        spec.movieBytes = 10000;
        const AviImage image = fixtures::BuildAvi(spec);
        // Only the header has to be complete. Losing part of the movie data, or all of it in the
        // next case, still lets the file open.
        add("MovieCutShort", Cut(image.bytes, image.movieStart + 1000), ReadStatus::kOk, {kDivx});
        add("MovieCutOffWhole", Cut(image.bytes, image.headerEnd), ReadStatus::kOk, {kDivx});
        // Ten bytes are missing from the list itself, so this counts as cut short. The reason
        // gives the offset where the list starts, not where the file ends.
        refuse("HeaderCutShort", Cut(image.bytes, image.headerEnd - 10), ReadStatus::kCutShort,
               "the file ends inside LIST 'hdrl' at byte 12");
        // The 12-byte RIFF header is whole and says AVI, and two bytes of the next chunk header
        // follow. That is enough to call it a truncated AVI, whereas the 10 bytes below do not
        // even fill a RIFF header and are refused.
        refuse("CutAfterRiffHeader", Cut(image.bytes, 14), ReadStatus::kCutShort,
               "the file ends before LIST 'hdrl' at byte 12");
        refuse("CutInsideRiffHeader", Cut(image.bytes, 10), ReadStatus::kRefused,
               "shorter than a RIFF header at byte 0");
    }
    {
        // Writers that stream leave 0xFFFFFFFF where the RIFF size belongs.
        Bytes bytes = Build(OneStream());
        bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xFF;
        add("RiffSizeUnknown", bytes, ReadStatus::kOk, {kDivx});
    }
    {
        // OpenDML: more RIFF 'AVIX' chunks follow the first RIFF.
        Bytes bytes = Build(OneStream());
        // The second RIFF goes behind the first without changing the first one's size, so the
        // header walk ends before it.
        const Bytes more = fixtures::Serialize(fixtures::Riff(
            "AVIX", {List("movi", {Leaf("00dc", Bytes(100, 1))}), Leaf("junk", Bytes(3, 0))}));
        bytes.insert(bytes.end(), more.begin(), more.end());
        add("OpenDmlExtensionIsIgnored", bytes, ReadStatus::kOk, {kDivx});
    }

    refuse("Empty", {}, ReadStatus::kRefused, "shorter than a RIFF header at byte 0");
    // Fourteen bytes, more than the 12 of a RIFF header, so the length check passes and the
    // signature is what fails.
    refuse("NotRiff", Bytes{'N', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e', '.', '.', '.'},
           ReadStatus::kRefused, "not a RIFF file at byte 0");
    // The hdrl list is there to show that the form type decides, whatever lists follow.
    refuse("RiffButWave",
           fixtures::Serialize(
               fixtures::Riff("WAVE", {Leaf("fmt ", Bytes(16, 0)), fixtures::List("hdrl", {})})),
           ReadStatus::kRefused, "RIFF form not 'AVI ' at byte 8");
    {
        Bytes bytes = Build(OneStream());
        bytes[8] = 'a';  // form "aVI "
        refuse("FormTypeCaseMatters", bytes, ReadStatus::kRefused,
               "RIFF form not 'AVI ' at byte 8");
    }
    // Junk(20) starts at 12 and takes 28 bytes, which puts 'movi' at 40. Meeting 'movi' ends the
    // search for the header, so the junk after it does not matter.
    refuse("NoHeaderList",
           fixtures::Serialize(fixtures::Riff("AVI ", {Junk(20), List("movi", {}), Junk(8)})),
           ReadStatus::kRefused, "LIST 'movi' before LIST 'hdrl' at byte 40");
    {
        AviSpec spec = OneStream();
        // A header size of 0 leaves strh out altogether, and the reason points at the list (88).
        // With 40 bytes the chunk exists but is too short, so the reason points at the chunk
        // itself (100).
        spec.streams[0].headerBytes = 0;
        refuse("StreamListWithoutHeader", Build(spec), ReadStatus::kRefused,
               "LIST 'strl' without 'strh' at byte 88");
        spec.streams[0].headerBytes = 40;
        refuse("StreamHeaderTooShort", Build(spec), ReadStatus::kRefused,
               "'strh' shorter than 48 bytes at byte 100");
    }
    {
        AviSpec spec = OneStream();
        spec.streams.push_back(kDivxSpec);
        // The first stream is good, yet one bad stream refuses the whole file.
        spec.streams[1].headerBytes = 0;
        refuse("SecondStreamUnreadable", Build(spec), ReadStatus::kRefused,
               "LIST 'strl' without 'strh' at byte 164");
    }
    {
        // strh claims more than its strl holds.
        fixtures::Chunk strl = fixtures::StreamList(kDivxSpec);
        // The list keeps its true size and ends at 164, while the chunk now claims to reach 100 +
        // 8 + 200 = 308.
        strl.children[0].declaredSize = 200;
        AviSpec spec;
        spec.inHeader = {strl};
        refuse("StreamHeaderOverrunsItsList", Build(spec), ReadStatus::kRefused,
               "chunk overruns its LIST 'strl' at byte 100");
    }
    {
        // hdrl ends inside the RIFF, which the file outlasts.
        Bytes bytes = Build(OneStream());
        // The RIFF now ends at 8 + 40 = 48, but 'hdrl' runs to 164. The bytes are all in the file,
        // so this is a refusal and not a cut.
        bytes[4] = 40;
        bytes[5] = bytes[6] = bytes[7] = 0;
        refuse("HeaderListOverrunsRiff", bytes, ReadStatus::kRefused,
               "LIST 'hdrl' overruns the RIFF at byte 12");
    }
    {
        // A huge hdrl size must fail before anything that large is allocated.
        Bytes bytes = Build(OneStream());
        // Bytes 16 to 19 hold the size of 'hdrl', low byte first, so it becomes 0x7FFFFFFF, almost
        // 2 GiB. The RIFF size is set to unknown so that its end does not stop the walk first. The
        // size is also over the 16 MiB limit, but the end of the file is what gets reported.
        bytes[16] = bytes[17] = bytes[18] = 0xFF;
        bytes[19] = 0x7F;
        bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xFF;
        refuse("HeaderListBeyondFile", bytes, ReadStatus::kCutShort,
               "the file ends inside LIST 'hdrl' at byte 12");
    }
    {
        fixtures::Chunk junk = Junk(8);
        // Chunks from inHeader come right after 'avih', hence byte 88. The claimed end, 88 + 8 +
        // 1000 = 1096, lies far beyond the list.
        junk.declaredSize = 1000;
        AviSpec spec = OneStream();
        spec.inHeader = {junk};
        refuse("ChunkOverrunsHeaderList", Build(spec), ReadStatus::kRefused,
               "chunk overruns LIST 'hdrl' at byte 88");
    }
    {
        AviSpec spec = OneStream();
        spec.beforeHeader = {List("movi", {Leaf("00dc", Bytes(8, 0))})};
        refuse("MovieBeforeHeader", Build(spec), ReadStatus::kRefused,
               "LIST 'movi' before LIST 'hdrl' at byte 12");
    }
    {
        // Each empty chunk takes 8 bytes, so 1024 of them end at 12 + 1024 * 8 = 8204. The chunk
        // starting there is the one too many.
        std::vector<fixtures::Chunk> junk(2000, Junk(0));
        AviSpec spec = OneStream();
        spec.beforeHeader = junk;
        refuse("EndlessChunksBeforeHeader", Build(spec), ReadStatus::kRefused,
               "more than 1024 chunks before LIST 'hdrl' at byte 8204");
    }
    return cases;
}

// Without this overload gtest would print the parameter as raw bytes.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageTest : public ::testing::TestWithParam<ImageCase> {};

// Opens each image three times: through ReadTable, as a file and from memory. All must agree, so a
// case added to ImageCases covers the disk and memory paths alike.
TEST_P(ImageTest, ListsWhatTheHeaderHolds) {
    const ImageCase& c = GetParam();
    fixtures::TempDir dir;
    const auto path = dir / "clip.avi";
    ASSERT_TRUE(fixtures::WriteFile(path, c.bytes));

    const bool opens = c.status == ReadStatus::kOk;
    const StreamTable table = ReadTable(path);
    EXPECT_EQ(table.opened, opens);
    EXPECT_EQ(table.rows, opens ? c.rows : std::vector<StreamRow>{});
    EXPECT_EQ(table.reason, c.reason);

    MediaFile file;
    EXPECT_EQ(file.Open(path), c.status);
    // No byte may be fetched twice, and for truncated images nothing past the end may be counted.
    EXPECT_LE(file.BytesRead(), c.bytes.size());
    EXPECT_EQ(file.Refusal().Text(), c.reason);

    MediaFile memory;
    EXPECT_EQ(memory.OpenBytes(c.bytes), c.status);
    EXPECT_EQ(BuildStreamTable(memory).rows, table.rows);
    EXPECT_EQ(memory.StreamCount(), file.StreamCount());
}

INSTANTIATE_TEST_SUITE_P(Images, ImageTest, ::testing::ValuesIn(ImageCases()),
                         [](const auto& test) { return test.param.name; });

TEST(StreamTable, ReadsOnlyTheHeaderOfAHugeFile) {
    AviSpec spec = OneStream();
    spec.movieBytes = 1 << 20;
    const AviImage image = fixtures::BuildAvi(spec);
    fixtures::TempDir dir;
    const auto path = dir / "big.avi";
    ASSERT_TRUE(fixtures::WriteFile(path, image.bytes));
    // Past 4 GiB, sparse: the RIFF sizes are 32-bit but the file's is not.
    std::filesystem::resize_file(path, (5ull << 30) + 3);

    MediaFile file;
    ASSERT_EQ(file.Open(path), ReadStatus::kOk);
    // The first block (the header and the start of 'movi'), then the chunk
    // headers of 'idx1' and of where an 'AVIX' would be.
    ASSERT_LT(image.headerEnd, kFirstBlockBytes);
    // Each of the two later probes may take 12 bytes: id, size and list type. Any reading of the
    // movie data would break this bound.
    EXPECT_LE(file.BytesRead(), kFirstBlockBytes + 2 * 12);
    ASSERT_NE(file.GetStream(0), nullptr);
    EXPECT_EQ(file.GetStream(1), nullptr);
    EXPECT_EQ(BuildStreamTable(file).rows, std::vector<StreamRow>{kDivx});
}

// A file within the first block is read whole, once, and every piece of its
// header walk comes from that read.
TEST(StreamTable, ASmallFileComesInOneRead) {
    const AviImage image = fixtures::SampleAvi();
    // Guards the premise: a sample grown past the first block would need further reads.
    ASSERT_LT(image.bytes.size(), kFirstBlockBytes);
    fixtures::TempDir dir;
    const auto path = dir / "small.avi";
    ASSERT_TRUE(fixtures::WriteFile(path, image.bytes));
    MediaFile file;
    ASSERT_EQ(file.Open(path), ReadStatus::kOk);
    // Equality checks both sides: less would mean the file was not read whole, more that some part
    // was read again.
    EXPECT_EQ(file.BytesRead(), image.bytes.size());
}

// Writers reserve index space inside 'hdrl' (ffmpeg 5 to 20 KiB a stream in
// 'indx' or JUNK chunks, more for long recordings). Only the places of the
// chunks the streams need are read, one read window each: the start of
// 'hdrl', each 'strl' and each 'strn' behind its 'indx'.
TEST(StreamTable, ReservedSpaceInsideTheHeaderIsNotRead) {
    AviSpec spec;
    spec.inHeader = {Junk(1 << 20)};
    for (const char* handler : {"H264", "MJPG"}) {
        StreamSpec s{.handler = FourCc(handler), .length = 9};
        // The 2 MiB 'indx' lies between the format and the name, so 'strn' cannot share a read
        // window with its strh.
        s.extras = {Leaf("strf", fixtures::BitmapInfo({.compression = FourCc(handler)})),
                    Leaf("indx", Bytes(2 << 20, 0)), Leaf("strn", fixtures::CString(handler)),
                    Junk(1 << 20)};
        spec.streams.push_back(s);
    }
    const AviImage image = fixtures::BuildAvi(spec);
    // 1 MiB of junk, then 2 + 1 MiB for each of two streams, makes 7 MiB before the small chunks
    // are added.
    ASSERT_GT(image.headerEnd, 7u << 20);
    fixtures::TempDir dir;
    const auto path = dir / "reserved.avi";
    ASSERT_TRUE(fixtures::WriteFile(path, image.bytes));

    MediaFile file;
    ASSERT_EQ(file.Open(path), ReadStatus::kOk);
    // The five windows are one for the start of 'hdrl', two for the 'strl' lists and two for the
    // names; the 100 bytes leave room for small header reads.
    EXPECT_LT(file.BytesRead(), 5 * kReadWindowBytes + 100);
    EXPECT_EQ(BuildStreamTable(file).rows,
              (std::vector<StreamRow>{{"vids", "H264", "25", "1", "9"},
                                      {"vids", "MJPG", "25", "1", "9"}}));
    EXPECT_EQ(file.GetStream(1)->name, "MJPG");
    EXPECT_EQ(file.GetStream(1)->format.video.compression, FourCc("MJPG"));
    // The index is noticed by its chunk header, although its contents are skipped.
    EXPECT_TRUE(file.Health().hasOdmlIndex);
}

// 'hdrl' is held to 16 MiB, which bounds the walk over its chunks. The files
// are sparse: a RIFF and a 'hdrl' header, then zeros, which read as empty
// chunks, each of them read.
TEST(StreamTable, AHeaderListPastSixteenMebibytesIsRefusedUnread) {
    // The limit is inclusive: exactly 16 MiB of chunks opens, and the next even size is refused.
    const struct {
        std::uint32_t dataBytes;
        bool opens;
    } cases[] = {{16u << 20, true}, {(16u << 20) + 2, false}};
    for (const auto& c : cases) {
        Bytes head = fixtures::Serialize(fixtures::Riff("AVI ", {List("hdrl", {})}));
        // Keeps just the RIFF header and the LIST header with its type, 12 bytes each.
        head.resize(24);
        // A LIST size also counts the 4-byte type 'hdrl'. For the first case it is 0x01000004,
        // stored low byte first as 04 00 00 01.
        const std::uint32_t listSize = 4 + c.dataBytes;
        for (std::size_t i = 0; i < 4; ++i) {
            // An unknown RIFF size, so that only the limit on 'hdrl' can refuse the file.
            head[4 + i] = 0xFF;
            head[16 + i] = std::uint8_t(listSize >> (8 * i));
        }
        fixtures::TempDir dir;
        const auto path = dir / "big-header.avi";
        ASSERT_TRUE(fixtures::WriteFile(path, head));
        std::filesystem::resize_file(path, head.size() + c.dataBytes);

        MediaFile file;
        EXPECT_EQ(file.Open(path), c.opens ? ReadStatus::kOk : ReadStatus::kRefused) << c.dataBytes;
        // Refused, only the first block was read.
        EXPECT_EQ(file.BytesRead(), c.opens ? head.size() + c.dataBytes : kFirstBlockBytes);
        EXPECT_EQ(file.StreamCount(), 0u);
        EXPECT_EQ(file.Refusal().Text(),
                  c.opens ? "" : "LIST 'hdrl' larger than 16 MiB at byte 12");
    }
}

TEST(StreamTable, StreamsPastTheHundredthAreCountedNotKept) {
    MediaFile file;
    ASSERT_EQ(file.OpenBytes(WithStreams(fixtures::NumberedStreams(150))), ReadStatus::kOk);
    EXPECT_EQ(file.StreamCount(), 100u);
    // NumberedStreams gives stream i the scale i + 1, so this is the hundredth stream and not a
    // later one moved into its place.
    EXPECT_EQ(file.GetStream(99)->scale, 100u);
    EXPECT_EQ(file.Health().trackCount, 150u);
    EXPECT_FALSE(file.Health().StreamCountMismatch());

    // They are still checked: a broken one refuses the file.
    AviSpec spec;
    spec.streams = fixtures::NumberedStreams(120);
    // Stream 110 lies beyond the hundred that are kept, so the refusal shows that its header was
    // still looked at.
    spec.streams[110].headerBytes = 0;
    EXPECT_EQ(file.OpenBytes(Build(spec)), ReadStatus::kRefused);
}

TEST(StreamTable, ReopeningForgetsTheFormerFile) {
    MediaFile file;
    ASSERT_EQ(file.OpenBytes(WithStreams(fixtures::NumberedStreams(3))), ReadStatus::kOk);
    // Four bytes are too few for a RIFF header. The failed open must also drop the three streams
    // of the earlier image, so that no stale rows can be shown.
    EXPECT_EQ(file.OpenBytes(Bytes{'R', 'I', 'F', 'F'}), ReadStatus::kRefused);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetStream(0), nullptr);
    EXPECT_TRUE(BuildStreamTable(file).rows.empty());
}

struct PathCase {
    std::string name;
    // A plain function pointer, so the lambdas in the table may capture nothing and must return
    // exactly a std::filesystem::path.
    std::filesystem::path (*make)(const fixtures::TempDir& dir);
    bool opens;
    std::string reason = "";
};

std::filesystem::path Sample(const fixtures::TempDir& dir, const std::filesystem::path& name) {
    const auto path = dir / name;
    fixtures::WriteFile(path, fixtures::SampleAvi().bytes);
    return path;
}

const PathCase kPathCases[] = {
    {"PlainName", [](const auto& dir) { return Sample(dir, "default.avi"); }, true},
    {"NonAsciiName",
     [](const auto& dir) {
         // A u8 literal is taken as UTF-8 by path, whatever the locale or the platform's own
         // encoding.
         return Sample(dir, std::filesystem::path(u8"vid\u00e9o \u65e5\u672c.avi"));
     },
     true},
    {"NameWithPercentSigns", [](const auto& dir) { return Sample(dir, "%s%d%n.avi"); }, true},
    {"LongerThan260",
     [](const auto& dir) {
         // The folder and file names alone make 200 + 1 + 104 = 305 characters, while each single
         // name stays below the usual 255 limit.
         auto folder = dir / std::string(200, 'd');
         std::filesystem::create_directory(folder);
         return Sample(dir, folder / (std::string(100, 'f') + ".avi"));
     },
     true},
    {"Missing", [](const auto& dir) { return dir / "missing.avi"; }, false,
     "cannot open the file: No such file or directory"},
    {"Folder",
     [](const auto& dir) {
         std::filesystem::create_directory(dir / "folder.avi");
         return dir / "folder.avi";
     },
     false, "cannot open the file: not a regular file"},
#ifndef _WIN32
    // Opening a FIFO for reading waits for a writer unless told not to.
    {"Fifo",
     [](const auto& dir) {
         const auto path = dir / "fifo.avi";
         ::mkfifo(path.c_str(), 0600);
         return path;
     },
     false, "cannot open the file: not a regular file"},
    {"Device", [](const auto&) { return std::filesystem::path("/dev/zero"); }, false,
     "cannot open the file: not a regular file"},
    {"SymlinkToSample",
     [](const auto& dir) {
         // The link is followed and judged by its target, which is a regular file.
         std::filesystem::create_symlink(Sample(dir, "target.avi"), dir / "link.avi");
         return dir / "link.avi";
     },
     true},
#endif  // _WIN32
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, OpensOnlyRegularFiles) {
    const PathCase& c = GetParam();
    fixtures::TempDir dir;
    // The file, folder or link is created inside dir, which removes it when it goes out of scope,
    // so dir must outlive the opens below.
    const auto path = c.make(dir);

    const StreamTable table = ReadTable(path);
    EXPECT_EQ(table.opened, c.opens);
    if (c.opens) {
        // Both streams of the sample last two seconds: 50 / 25 for the video, and 88200 / (176400
        // / 4) for the audio.
        const std::vector<StreamRow> sample{{"vids", "DIVX", "25", "1", "50"},
                                            {"auds", "", "176400", "4", "88200"}};
        EXPECT_EQ(table.rows, sample);
    } else {
        EXPECT_TRUE(table.rows.empty());
        MediaFile file;
        EXPECT_EQ(file.Open(path), ReadStatus::kCannotOpen);
        // The kind of file is settled before any data is read, which matters for a device such as
        // /dev/zero that has no end.
        EXPECT_EQ(file.BytesRead(), 0u);
        EXPECT_EQ(file.Refusal().Text(), c.reason);
        EXPECT_EQ(table.reason, c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& test) { return test.param.name; });

// The path goes into the message as it is: percent signs are not read as a format, an empty path
// leaves two blanks, and the long one keeps all its 316 characters.
TEST(OpenFailureMessage, KeepsThePathWhole) {
    const std::string longPath = "/media/" + std::string(300, 'x') + "/clip.avi";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/tmp/a.avi", "Couldn't open file /tmp/a.avi does not exist or is not valid avi\n"},
        {"", "Couldn't open file  does not exist or is not valid avi\n"},
        {"C:\\%s %d.avi", "Couldn't open file C:\\%s %d.avi does not exist or is not valid avi\n"},
        {longPath, "Couldn't open file " + longPath + " does not exist or is not valid avi\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenFailureMessage(c.path), c.message) << c.path;
}

}  // namespace
}  // namespace fennix
