// The file's health: sizes, indexes, OpenDML parts and the main header, from
// the header and a few chunk headers after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "streams/media_file.h"

namespace fennix {
namespace {

using fixtures::AviSpec;
using fixtures::Bytes;
using fixtures::FourCc;
using fixtures::Leaf;
using fixtures::List;

// The plain two-stream file that the other specs here start from. Its main header's 10 frames
// agree with the video stream's length of 10. The 20000 bytes of movie data outweigh the headers,
// so that a cut at half the size still leaves both streams readable, as the CutInHalf case
// expects.
AviSpec TwoStreams() {
    AviSpec spec;
    spec.streams = {{.type = FourCc("vids"), .length = 10}, {.type = FourCc("auds")}};
    spec.mainHeader = {.microSecPerFrame = 33367, .totalFrames = 10, .width = 640, .height = 480};
    spec.movieBytes = 20000;
    return spec;
}

AviSpec OpenDml(std::size_t extensions) {
    AviSpec spec = TwoStreams();
    // The 'indx' bodies are all zeros, so a case that expects hasOdmlIndex rests on the chunk
    // being there and not on what it holds.
    for (auto& stream : spec.streams) stream.extras = {Leaf("indx", Bytes(1000, 0))};
    // With 'idx1' left out, hasIdx1 and hasOdmlIndex get opposite answers and cannot be mistaken
    // for each other.
    spec.index = false;
    spec.extensions = extensions;
    return spec;
}

// Works on its own copy, so one image can be cut several ways. A size above the present one would
// append zeros instead of cutting, so callers pass a smaller one.
Bytes CutTo(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes Build(const AviSpec& spec) {
    return fixtures::BuildAvi(spec).bytes;
}

// The cases fill this by position, so reordering the fields silently changes what they expect,
// most easily among the neighbouring bools.
struct Expected {
    // For an OpenDML file this takes in the 'AVIX' parts too, but not a foreign RIFF after them.
    std::uint64_t declaredSize;
    std::uint64_t actualSize;
    bool cutShort;
    // Rounded down: with 4 bytes missing out of more than 20000 about 99.98 percent is left, and
    // 99 is expected, so a cut file never reads as whole. Extra bytes after the declared end do
    // not push it over 100.
    unsigned percent;
    bool hasIdx1;
    bool hasOdmlIndex;
    std::uint32_t avixCount;
};

struct HealthCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores, or GoogleTest rejects it.
    std::string name;
    Bytes bytes;
    Expected expected;
};

std::vector<HealthCase> HealthCases() {
    std::vector<HealthCase> cases;
    const Bytes whole = Build(TwoStreams());
    const std::uint64_t size = whole.size();
    cases.push_back({"Whole", whole, {size, size, false, 100, true, false, 0}});
    cases.push_back(
        {"CutInHalf", CutTo(whole, whole.size() / 2), {size, size / 2, true, 50, false, false, 0}});
    // The index is the last chunk: its header is there, its entries are not.
    cases.push_back({"CutInsideTheIndex",
                     CutTo(whole, whole.size() - 4),
                     {size, size - 4, true, 99, true, false, 0}});
    {
        AviSpec spec = TwoStreams();
        spec.index = false;
        const Bytes bytes = Build(spec);
        cases.push_back(
            {"NoIndex", bytes, {bytes.size(), bytes.size(), false, 100, false, false, 0}});
    }
    {
        AviSpec spec = TwoStreams();
        // Puts a junk chunk and an INFO list in the way: 'movi' is not the header list's neighbour
        // here, and the index behind it must still be found.
        spec.afterHeader = {fixtures::Junk(2000), List("INFO", {Leaf("ISFT", Bytes{'x', 0})})};
        const Bytes bytes = Build(spec);
        cases.push_back({"ChunksBetweenHeaderAndMovie",
                         bytes,
                         {bytes.size(), bytes.size(), false, 100, true, false, 0}});
    }
    {
        const Bytes bytes = Build(OpenDml(3));
        cases.push_back(
            {"OpenDmlWhole", bytes, {bytes.size(), bytes.size(), false, 100, false, true, 3}});
        // Losing 50 bytes shortens the last part's data but spares its header, so the count stays
        // at 3 while the file is cut short.
        cases.push_back({"OpenDmlCutInItsLastPart",
                         CutTo(bytes, bytes.size() - 50),
                         {bytes.size(), bytes.size() - 50, true, 99, false, true, 3}});
    }
    {
        // An 'idx1' is looked for after 'movi' only.
        AviSpec spec = TwoStreams();
        // Without this the builder's own index after 'movi' would be found, and the case would
        // show nothing about the early one.
        spec.index = false;
        spec.afterHeader = {Leaf("idx1", Bytes(16, 0))};
        const Bytes bytes = Build(spec);
        cases.push_back({"IndexBeforeMovieDoesNotCount",
                         bytes,
                         {bytes.size(), bytes.size(), false, 100, false, false, 0}});
    }
    {
        // A first RIFF of odd size: its pad byte comes before the 'AVIX' part.
        Bytes bytes = Build(OpenDml(1));
        // The RIFF size is little-endian and leaves out the 8 bytes of id and size before it. Size
        // bytes 10 27 00 00 mean 10000, so the part ends at 10008.
        const std::size_t riffEnd =
            8 + std::size_t(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
        bytes.insert(bytes.begin() + std::ptrdiff_t(riffEnd), {0x00, 0x00});
        // The size was even, so its low byte is at most 254 and the addition cannot carry into the
        // next byte.
        bytes[4] = std::uint8_t(bytes[4] + 1);  // the first of the two is the RIFF's own
        cases.push_back({"OddRiffBeforeItsExtension",
                         bytes,
                         {bytes.size(), bytes.size(), false, 100, false, true, 1}});
    }
    {
        // Whatever follows the RIFF but an 'AVIX' part ends the count.
        Bytes bytes = Build(OpenDml(1));
        // Taken before the tail is added: the expected declared size stays that of the AVI parts
        // while the actual size grows.
        const std::uint64_t declared = bytes.size();
        const Bytes tail = fixtures::Serialize(fixtures::Riff("WAVE", {}));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        cases.push_back({"TrailingRiffOfAnotherForm",
                         bytes,
                         {declared, bytes.size(), false, 100, false, true, 1}});
    }
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in HealthCase's namespace.
// Without it a failing case is printed as a dump of the struct's raw bytes.
void PrintTo(const HealthCase& c, std::ostream* os) {
    *os << c.name;
}

class HealthTest : public ::testing::TestWithParam<HealthCase> {};

TEST_P(HealthTest, TellsSizesIndexesAndParts) {
    const HealthCase& c = GetParam();
    MediaFile file;
    ASSERT_EQ(file.OpenBytes(c.bytes), ReadStatus::kOk);
    const FileHealth& h = file.Health();
    EXPECT_EQ(h.declaredSize, c.expected.declaredSize);
    EXPECT_EQ(h.actualSize, c.expected.actualSize);
    EXPECT_EQ(h.cutShort, c.expected.cutShort);
    EXPECT_EQ(h.PercentPresent(), c.expected.percent);
    EXPECT_EQ(h.hasIdx1, c.expected.hasIdx1);
    EXPECT_EQ(h.hasOdmlIndex, c.expected.hasOdmlIndex);
    EXPECT_EQ(h.avixCount, c.expected.avixCount);
    // Holds for every case, because none of the cuts reaches into the stream headers.
    EXPECT_EQ(file.StreamCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Health, HealthTest, ::testing::ValuesIn(HealthCases()),
                         [](const auto& test) { return test.param.name; });

// `streams` is how many stream lists are built, while the header's own `.streams` is what it
// claims; left unset, the claim follows the real number. The height field ends at byte 40 of the
// main header, so 40 bytes are enough and 36 are not. With no usable main header there is no claim
// to contradict, hence no mismatch.
TEST(Health, MainHeaderAndStreamCount) {
    const struct {
        std::string name;
        fixtures::MainHeaderSpec header;
        std::size_t streams;
        bool present;
        bool mismatch;
    } cases[] = {
        {"Agrees",
         {.microSecPerFrame = 33367, .totalFrames = 10, .width = 640, .height = 480},
         2,
         true,
         false},
        {"ClaimsMore", {.streams = 3}, 2, true, true},
        {"ClaimsNone", {.streams = 0}, 1, true, true},
        {"WithoutReservedWords", {.bytes = 40}, 2, true, false},
        {"Short", {.bytes = 36}, 2, false, false},
        {"Missing", {.bytes = 0}, 2, false, false},
    };
    for (const auto& c : cases) {
        AviSpec spec;
        spec.streams.resize(c.streams);
        spec.mainHeader = c.header;
        MediaFile file;
        ASSERT_EQ(file.OpenBytes(Build(spec)), ReadStatus::kOk) << c.name;
        const FileHealth& h = file.Health();
        EXPECT_EQ(h.trackCount, c.streams) << c.name;
        EXPECT_EQ(h.StreamCountMismatch(), c.mismatch) << c.name;
        // An ASSERT, since the lines below dereference the optional.
        ASSERT_EQ(h.mainHeader.has_value(), c.present) << c.name;
        if (!c.present) continue;
        EXPECT_EQ(h.mainHeader->microSecPerFrame, c.header.microSecPerFrame) << c.name;
        EXPECT_EQ(h.mainHeader->totalFrames, c.header.totalFrames) << c.name;
        EXPECT_EQ(h.mainHeader->streams, c.header.streams.value_or(c.streams)) << c.name;
        EXPECT_EQ(h.mainHeader->width, c.header.width) << c.name;
        EXPECT_EQ(h.mainHeader->height, c.header.height) << c.name;
    }
}

// The first file leaves two parts and a main header behind. The second is refused after four
// bytes, and even so nothing of the first may show through.
TEST(Health, ReopeningForgetsTheFormerFile) {
    MediaFile file;
    ASSERT_EQ(file.OpenBytes(Build(OpenDml(2))), ReadStatus::kOk);
    EXPECT_EQ(file.OpenBytes(Bytes{'R', 'I', 'F', 'F'}), ReadStatus::kRefused);
    EXPECT_EQ(file.Health().avixCount, 0u);
    EXPECT_FALSE(file.Health().mainHeader.has_value());
}

}  // namespace
}  // namespace fennix
