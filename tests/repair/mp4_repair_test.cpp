// The MP4 repair on images built here, for what real writers rarely decide:
// 64-bit chunk offsets and version 1 headers, one size for every sample, a
// last chunk cut between its samples, a movie header that grows by the cut
// so that every chunk offset moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repair/mp4_repair.h"
#include "streams/media_file.h"
#include "tests/streams/media_images.h"

namespace fennix::repair {
namespace {

using images::Be;
using images::Box;
using images::Bytes;
using images::Cat;
using images::FullBox;
using images::Text;

// Ten samples at two a chunk make five chunks and 1000 bytes of media. The sample count must stay
// a multiple of the chunk's, since Build divides the two to get the number of chunks and a
// remainder would have no chunk to hold it.
constexpr std::uint32_t kSamples = 10, kSampleBytes = 100, kPerChunk = 2;

struct Layout {
    bool wide = false;         // co64 and version 1 mvhd, tkhd, mdhd, elst
    bool constant = false;     // one stsz size for all
    bool runPerChunk = false;  // stsc: a run for each chunk, as some writers leave it
};

// Folds `n` bytes, most significant first, into one number. `n` is at most 8, and the caller must
// keep `at + n` within `b`.
std::uint64_t LoadBe(const Bytes& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + std::size_t(i)];
    return v;
}

// A run gives the 1-based number of its first chunk, the samples in a chunk and a description
// number, and it holds until the next run's first chunk. So one run covers all five chunks, and
// the run-per-chunk form says the same in five.
Bytes Stsc(bool runPerChunk) {
    Bytes runs;
    const std::uint32_t n = runPerChunk ? kSamples / kPerChunk : 1;
    for (std::uint32_t c = 1; c <= n; ++c) runs = Cat({runs, Be(c, 4), Be(kPerChunk, 4), Be(1, 4)});
    return FullBox("stsc", 0, Cat({Be(n, 4), runs}));
}

// ftyp, moov, mdat: ten samples of 100 bytes (sample i filled with i + 1),
// two to a chunk; `mdatAt` is where the media data begins, found by a first build.
Bytes Build(const Layout& l, std::uint64_t mdatAt) {
    // Version 1 boxes widen times and durations from 4 to 8 bytes; the same width serves the chunk
    // offsets of co64.
    const int w = l.wide ? 8 : 4;
    const std::uint8_t v = l.wide ? 1 : 0;
    const Bytes times = l.wide ? Be(0, 16) : Be(0, 8);
    // The movie counts 1000 units a second, so 400 is ten samples of 40 ms. tkhd and elst repeat
    // that duration in the same units, while mdhd counts 12800 a second.
    const Bytes mvhd = FullBox("mvhd", v, Cat({times, Be(1000, 4), Be(400, w), Be(0, 80)}));
    const Bytes tkhd = FullBox("tkhd", v, Cat({times, Be(1, 4), Be(0, 4), Be(400, w), Be(0, 60)}));
    const Bytes elst =
        Box("edts", FullBox("elst", v, Cat({Be(1, 4), Be(400, w), Be(0, w), Be(0x10000, 4)})));
    const Bytes mdhd = FullBox(
        "mdhd", v, Cat({times, Be(12800, 4), Be(kSamples * 512, w), Be(0x55C4, 2), Be(0, 2)}));
    const Bytes hdlr = FullBox("hdlr", 0, Cat({Be(0, 4), Text("vide"), Be(0, 12), Text("V\0")}));
    Bytes sizes;
    for (std::uint32_t i = 0; i < kSamples; ++i) sizes = Cat({sizes, Be(kSampleBytes, 4)});
    // A nonzero first field is the size of every sample and no table follows; zero means that a
    // list of sizes comes after the count.
    const Bytes stsz = FullBox("stsz", 0,
                               l.constant ? Cat({Be(kSampleBytes, 4), Be(kSamples, 4)})
                                          : Cat({Be(0, 4), Be(kSamples, 4), sizes}));
    Bytes offsets;
    // The 8 steps over the mdat box's header: chunk 2, counted from 0, starts at mdatAt + 8 + 400.
    for (std::uint32_t c = 0; c < kSamples / kPerChunk; ++c)
        offsets = Cat({offsets, Be(mdatAt + 8 + c * kPerChunk * kSampleBytes, w)});
    const Bytes stco =
        FullBox(l.wide ? "co64" : "stco", 0, Cat({Be(kSamples / kPerChunk, 4), offsets}));
    // The sync table names samples 1 and 6, counted from 1, so a cut that keeps five samples must
    // drop an entry and one that keeps seven must not. sdtp holds one byte for each sample.
    const Bytes stbl = Box(
        "stbl", Cat({FullBox("stsd", 0,
                             Cat({Be(1, 4), images::VisualEntry("avc1", 64, 48,
                                                                Box("avcC", Be(0x01640015, 4)))})),
                     FullBox("stts", 0, Cat({Be(1, 4), Be(kSamples, 4), Be(512, 4)})),
                     FullBox("stss", 0, Cat({Be(2, 4), Be(1, 4), Be(6, 4)})), Stsc(l.runPerChunk),
                     stsz, stco, FullBox("sdtp", 0, Bytes(kSamples, 0x10))}));
    const Bytes minf = Box("minf", Cat({FullBox("vmhd", 0, Be(0, 8)), stbl}));
    const Bytes moov = Box(
        "moov", Cat({mvhd, Box("trak", Cat({tkhd, elst, Box("mdia", Cat({mdhd, hdlr, minf}))}))}));
    Bytes media;
    for (std::uint32_t i = 0; i < kSamples; ++i)
        media.insert(media.end(), kSampleBytes, std::uint8_t(i + 1));
    // With mdat last, cutting the file's end takes only media bytes and leaves the tables in
    // place.
    return Cat({images::Ftyp(), moov, Box("mdat", media)});
}

// A box's payload found by its path of types from the file's top.
std::size_t Find(const Bytes& file, const std::vector<std::string>& path) {
    // `at` and `end` bound the boxes searched at the current level. A match narrows both to that
    // box's payload, so the next type is sought only among its children; a type not found gives 0.
    // In a full box the payload starts with 4 bytes of version and flags, which callers step over.
    std::size_t at = 0, end = file.size();
    for (const std::string& type : path) {
        bool found = false;
        while (at + 8 <= end) {
            const std::size_t size = std::size_t(LoadBe(file, at, 4));
            if (std::string(file.begin() + std::ptrdiff_t(at + 4),
                            file.begin() + std::ptrdiff_t(at + 8)) == type) {
                // Set before `at` moves, since a box's size counts its own 8-byte header.
                end = at + size;
                at += 8;
                found = true;
                break;
            }
            at += size;
        }
        if (!found) return 0;
    }
    return at;
}

// Each sample of the copy, by its tables: the fill byte of its data, "x" when mixed.
std::string Samples(const Bytes& copy, bool wide) {
    const std::vector<std::string> stbl = {"moov", "trak", "mdia", "minf", "stbl"};
    const auto in = [&](const char* box) {
        auto p = stbl;
        p.push_back(box);
        return Find(copy, p);
    };
    const std::size_t stsz = in("stsz"), stco = in(wide ? "co64" : "stco"), stsc = in("stsc");
    const std::uint64_t constant = LoadBe(copy, stsz + 4, 4), count = LoadBe(copy, stsz + 8, 4);
    const std::uint64_t chunks = LoadBe(copy, stco + 4, 4), runs = LoadBe(copy, stsc + 4, 4);
    for (std::uint64_t r = 1; r < runs; ++r)
        EXPECT_LT(LoadBe(copy, std::size_t(stsc + 8 + 12 * (r - 1)), 4),
                  LoadBe(copy, std::size_t(stsc + 8 + 12 * r), 4))
            << "stsc's runs out of order";
    // The chunks hold as many samples as stsz counts, no more.
    std::uint64_t held = 0;
    // The run in force for a chunk is the last one whose first chunk is not past it, so `run` only
    // moves forward as `c` rises.
    for (std::uint64_t c = 1, run = 0; c <= chunks; ++c) {
        while (run + 1 < runs && LoadBe(copy, std::size_t(stsc + 8 + 12 * (run + 1)), 4) <= c)
            ++run;
        held += LoadBe(copy, std::size_t(stsc + 12 + 12 * run), 4);
    }
    EXPECT_EQ(held, count) << "stsc's chunks and stsz disagree";
    std::string out;
    std::uint64_t sample = 0;
    for (std::uint64_t c = 1, run = 0; c <= chunks; ++c) {
        while (run + 1 < runs && LoadBe(copy, std::size_t(stsc + 8 + 12 * (run + 1)), 4) <= c)
            ++run;
        std::uint64_t at =
            LoadBe(copy, std::size_t(stco + 8 + (c - 1) * (wide ? 8 : 4)), wide ? 8 : 4);
        // The bound on `count` keeps the size lookup inside stsz even when stsc claims more
        // samples than there are.
        for (std::uint64_t k = 0;
             k < LoadBe(copy, std::size_t(stsc + 12 + 12 * run), 4) && sample < count;
             ++k, ++sample) {
            const std::uint64_t size =
                constant != 0 ? constant : LoadBe(copy, std::size_t(stsz + 12 + 4 * sample), 4);
            if (at + size > copy.size()) return out + "!";
            const std::uint8_t first = copy[std::size_t(at)];
            bool same = true;
            for (std::uint64_t i = 0; i < size; ++i)
                same = same && copy[std::size_t(at + i)] == first;
            // Fill byte 1 gives '0' and 10 gives '9', so the string lists the samples by their
            // 0-based numbers.
            out += same ? char('0' + first - 1) : 'x';
            at += size;
        }
    }
    return out;
}

TEST(RepairMp4, TablesTrimmedToTheWholeSamples) {
    struct Case {
        const char* name;
        Layout layout;
        std::uint32_t cutInSample;  // the file ends inside this sample (0-based)
        std::string samples;
    } cases[] = {
        {"a chunk's second sample cut", {}, 7, "0123456"},
        {"a chunk cut between its samples", {}, 5, "01234"},
        {"64-bit offsets, version 1 headers", {.wide = true}, 5, "01234"},
        {"a run for each chunk, the last one cut", {.runPerChunk = true}, 5, "01234"},
        {"one size for all: the header grows, offsets move", {.constant = true}, 5, "01234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offsets have a fixed width, so a build with a wrong `mdatAt` is as long as the right
        // one. Taking off the media and its header leaves the position of mdat.
        const Bytes probe = Build(c.layout, 0);
        const std::uint64_t mdatAt = probe.size() - 8 - kSamples * kSampleBytes;
        Bytes file = Build(c.layout, mdatAt);
        // Tries the table reader on the whole image first, so that a later mismatch points at the
        // copy.
        ASSERT_EQ(Samples(file, c.layout.wide), "0123456789");
        // Leaves 30 bytes of the cut sample, the torn count expected below.
        file.resize(std::size_t(mdatAt + 8 + c.cutInSample * kSampleBytes + 30));
        MemoryInput input(file);
        Mp4Plan plan;
        ASSERT_EQ(ExamineMp4(input, plan).Kind(), Outcome::kWritten);
        ASSERT_TRUE(plan.needed);
        MemoryOutput out;
        Findings findings;
        ASSERT_EQ(WriteMp4(input, plan, out, findings).Kind(), Outcome::kWritten);
        const Bytes& copy = out.Bytes();
        EXPECT_EQ(Samples(copy, c.layout.wide), c.samples);
        EXPECT_EQ(findings.tornBytes, 30u);
        const std::uint64_t kept = c.samples.size();
        const int w = c.layout.wide ? 8 : 4;
        const std::size_t times = c.layout.wide ? 16 : 8;
        const std::vector<std::string> trak = {"moov", "trak"};
        // Durations: 512 ticks of 12800 a sample in the media, 40 ms in the movie.
        EXPECT_EQ(LoadBe(copy, Find(copy, {"moov", "trak", "mdia", "mdhd"}) + 4 + times + 4, w),
                  kept * 512);
        EXPECT_EQ(LoadBe(copy, Find(copy, {"moov", "trak", "tkhd"}) + 4 + times + 8, w), kept * 40);
        EXPECT_EQ(LoadBe(copy, Find(copy, {"moov", "mvhd"}) + 4 + times + 4, w), kept * 40);
        EXPECT_EQ(LoadBe(copy, Find(copy, {"moov", "trak", "edts", "elst"}) + 8, w), kept * 40);
        const std::size_t stss = Find(copy, {"moov", "trak", "mdia", "minf", "stbl", "stss"});
        EXPECT_EQ(LoadBe(copy, stss + 4, 4), kept > 5 ? 2u : 1u);
        const std::size_t sdtp = Find(copy, {"moov", "trak", "mdia", "minf", "stbl", "sdtp"});
        // The box's size stands 8 bytes before its payload: 8 of header, 4 of version and flags,
        // and one for each sample.
        EXPECT_EQ(LoadBe(copy, sdtp - 8, 4), 12 + kept);
        MediaFile mp4;
        ASSERT_EQ(mp4.OpenBytes(copy), ReadStatus::kOk);
        EXPECT_FALSE(mp4.Health().cutShort);
        EXPECT_EQ(mp4.GetStream(0)->length, kept);
        // Whole now: nothing more to do.
        MemoryInput again(copy);
        Mp4Plan second;
        ASSERT_EQ(ExamineMp4(again, second).Kind(), Outcome::kWritten);
        EXPECT_FALSE(second.needed) << second.why;
    }
}

}  // namespace
}  // namespace fennix::repair
