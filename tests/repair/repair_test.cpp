// The repair on byte images built here: where the movie scan stops, which
// frames are key frames, and what the copy's header and indexes say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "repair/avi_repair.h"
#include "repair/key_frames.h"
#include "repair/movie_scanner.h"
#include "sample/avi_builder.h"
#include "streams/media_file.h"
#include "streams/riff_codes.h"

namespace fennix::repair {

using namespace riff;

namespace {

using fixtures::Bytes;
using fixtures::Chunk;
using fixtures::FourCc;
using fixtures::Leaf;
using fixtures::List;
using fixtures::Riff;

// An MPEG-4 Part 2 frame: a VOP start code and its coding type, then filler.
Bytes Vop(bool intra, std::size_t size = 40) {
    // At least five bytes, so that the head copied below fits whatever size is asked for.
    Bytes b(std::max<std::size_t>(size, 5), 0x55);
    const std::uint8_t head[] = {0, 0, 1, 0xB6, std::uint8_t(intra ? 0x10 : 0x50)};
    std::copy(std::begin(head), std::end(head), b.begin());
    return b;
}

struct Movie {
    std::string id;  // "00dc", "01wb", "JUNK"...
    Bytes data;
    bool key = true;  // the flag the old index gives it
};

struct FileSpec {
    std::vector<Movie> chunks;
    bool index = true;
    std::uint32_t indexShift = 0;  // added to every idx1 offset: a garbled index
    // Written to the headers as given, not counted from `chunks`, so a file can declare a length
    // that its data does not have.
    std::uint32_t videoLength = 0;
};

// A video stream of MPEG-4 Part 2 frames (XVID) and a PCM audio stream.
Chunk Header(std::uint32_t videoLength, std::vector<Chunk> videoExtras = {}) {
    Bytes avih(56, 0);
    // Offset 16 of 'avih' is the total frame count and 24 the number of streams: two, so a chunk
    // numbered 02 or above belongs to no stream.
    StoreU32(avih.data() + 16, videoLength);
    StoreU32(avih.data() + 24, 2);
    std::vector<Chunk> video = {
        Leaf("strf", fixtures::BitmapInfo({.compression = FourCc("XVID")}))};
    // Extras follow 'strf' inside the video stream's own list, which is where OpenDml needs its
    // 'indx'.
    video.insert(video.end(), videoExtras.begin(), videoExtras.end());
    // The audio rate and scale give 176400 / 4 = 44100 blocks a second of 4 bytes each, so a
    // 64-byte chunk counts as 16 in the stream's length.
    return List("hdrl",
                {Leaf("avih", avih),
                 fixtures::StreamList({.type = FourCc("vids"),
                                       .handler = FourCc("XVID"),
                                       .length = videoLength,
                                       .extras = video}),
                 fixtures::StreamList({.type = FourCc("auds"),
                                       .handler = 1,
                                       .scale = 4,
                                       .rate = 176400,
                                       .sampleSize = 4,
                                       .extras = {Leaf("strf", fixtures::WaveFormat({}))}})});
}

Bytes Build(const FileSpec& spec) {
    std::vector<Chunk> movie;
    Bytes idx1;
    std::uint32_t offset = 4;  // from the 'movi' code
    for (const Movie& m : spec.chunks) {
        movie.push_back(Leaf(m.id, m.data));
        if (m.id != "JUNK") {
            AppendU32(idx1, FourCc(m.id));
            AppendU32(idx1, m.key ? 0x10 : 0);
            AppendU32(idx1, offset + spec.indexShift);
            AppendU32(idx1, std::uint32_t(m.data.size()));
        }
        // A chunk takes its 8-byte header, its data and a pad byte when the size is odd. JUNK
        // moves the offset too, though it gets no entry. After a 40-byte frame at 4, the next
        // chunk is at 52.
        offset += std::uint32_t(8 + m.data.size() + (m.data.size() & 1));
    }
    std::vector<Chunk> top = {Header(spec.videoLength), List("movi", movie)};
    if (spec.index) top.push_back(Leaf("idx1", idx1));
    return fixtures::Serialize(Riff("AVI ", top));
}

// Five video frames (I P P I P) with audio between them.
std::vector<Movie> FiveFrames() {
    std::vector<Movie> m;
    for (int i = 0; i < 5; ++i) {
        m.push_back({"00dc", Vop(i % 3 == 0), i % 3 == 0});
        m.push_back({"01wb", Bytes(64, std::uint8_t(i))});
    }
    return m;
}

// Finds the first LIST whose type is 'movi' and returns where its header starts. The search begins
// behind the 12-byte RIFF header, so 0 can only mean that there is none.
std::size_t MovieStart(const Bytes& file) {
    for (std::size_t i = 12; i + 12 <= file.size(); ++i)
        if (LoadU32(&file[i]) == kList && LoadU32(&file[i + 8]) == kMovieList) return i;
    return 0;
}

// The offset of the `n`-th movie chunk's header (0-based) in `file`.
std::size_t ChunkAt(const Bytes& file, std::size_t n) {
    // Walks chunk by chunk from behind the list's 12-byte header. Asked for as many chunks as the
    // list holds, it gives the list's end, which is where 'idx1' starts in files from Build. It
    // must not be asked for more.
    std::size_t at = MovieStart(file) + 12;
    for (; n > 0; --n) {
        const std::uint32_t size = LoadU32(&file[at + 4]);
        at += 8 + size + (size & 1);
    }
    return at;
}

// Shortens the file without touching the sizes that its headers declare, so the outer lists still
// claim the lost bytes.
Bytes Cut(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

struct Repaired {
    RepairResult examined, written;
    Plan plan;
    Findings findings;
    Bytes bytes;
};

// Runs the two steps in the order they need: Examine fills the plan, and WriteRepaired works from
// it. A refused or whole file goes no further, so `written` and `findings` then keep their initial
// state and `bytes` stays empty.
Repaired Repair(const Bytes& file, std::uint64_t limit = UINT64_MAX) {
    Repaired r;
    MemoryInput input(file);
    r.examined = Examine(input, r.plan);
    if (r.examined.Kind() != Outcome::kWritten || !r.plan.needed) return r;
    MemoryOutput out(limit);
    r.written = WriteRepaired(input, r.plan, out, r.findings);
    r.bytes = out.Bytes();
    return r;
}

struct IndexEntry {
    std::string id;
    bool key;
    std::uint32_t offset, size;
};

// The copy's 'idx1', each entry checked against the chunk it names.
std::vector<IndexEntry> ReadIdx1(const Bytes& file) {
    const std::size_t movi = MovieStart(file);
    if (movi == 0) {
        ADD_FAILURE() << "no movie list in " << file.size() << " bytes";
        return {};
    }
    // The index is expected straight after the movie list, whose size field counts from the 'movi'
    // code, 8 bytes in.
    const std::size_t idx1 = movi + 8 + LoadU32(&file[movi + 4]);
    EXPECT_EQ(LoadU32(&file[idx1]), kOldIndex);
    std::vector<IndexEntry> entries;
    const std::uint32_t n = LoadU32(&file[idx1 + 4]) / 16;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = &file[idx1 + 8 + 16 * i];
        IndexEntry entry{std::string(reinterpret_cast<const char*>(e), 4),
                         (LoadU32(e + 4) & 0x10) != 0, LoadU32(e + 8), LoadU32(e + 12)};
        const std::size_t at = movi + 8 + entry.offset;
        // A record's entry names it by its list type.
        const bool record = entry.id == "rec ";
        // A record starts with 'LIST' and its size, so its type is 8 bytes in. The size stands at
        // 4 in both forms.
        EXPECT_EQ(LoadU32(&file[at + (record ? 8 : 0)]), LoadU32(e))
            << "entry " << i << " names another chunk";
        EXPECT_EQ(LoadU32(&file[at + 4]), entry.size) << "entry " << i;
        entries.push_back(entry);
    }
    return entries;
}

std::string Keys(const std::vector<IndexEntry>& entries) {
    // One letter for each video frame, in index order; audio and record entries are passed over.
    std::string keys;
    for (const IndexEntry& e : entries)
        if (e.id == "00dc") keys += e.key ? 'K' : '-';
    return keys;
}

// The copy must parse whole, with lengths that count what it holds.
void ExpectWhole(const Bytes& copy, std::uint32_t frames, std::uint32_t audioChunks) {
    MediaFile avi;
    // A failed ASSERT leaves only this helper, so the calling test goes on with its own checks.
    ASSERT_EQ(avi.OpenBytes(copy), ReadStatus::kOk);
    EXPECT_FALSE(avi.Health().cutShort);
    // A RIFF size left over from the damaged file would differ from the copy's real length here.
    EXPECT_EQ(avi.Health().declaredSize, copy.size());
    EXPECT_TRUE(avi.Health().hasIdx1);
    ASSERT_TRUE(avi.Health().mainHeader.has_value());
    EXPECT_EQ(avi.Health().mainHeader->totalFrames, frames);
    EXPECT_EQ(avi.GetStream(0)->length, frames);
    // 64-byte audio chunks of 4-byte samples.
    EXPECT_EQ(avi.GetStream(1)->length, audioChunks * 16);
}

TEST(RepairCut, EachCutPointKeepsTheWholeChunksBeforeIt) {
    const Bytes whole = Build({.chunks = FiveFrames(), .videoLength = 5});
    const std::size_t idx1 = ChunkAt(whole, 10);
    // Chunk 8 is the fifth frame, so a cut 20 bytes into it leaves chunks 0 to 7, four frames and
    // four audio chunks, and tears 20 bytes. Chunk 7 is audio: a cut right before it leaves one
    // audio chunk fewer and tears nothing. What is left of a cut 'idx1' does not count as torn.
    struct Case {
        const char* name;
        std::size_t size;
        std::uint32_t frames, audio;
        std::uint64_t torn;
    } cases[] = {
        {"inside a frame", ChunkAt(whole, 8) + 20, 4, 4, 20},
        {"inside a chunk header", ChunkAt(whole, 8) + 5, 4, 4, 5},
        {"between chunks", ChunkAt(whole, 7), 4, 3, 0},
        {"before idx1", idx1, 5, 5, 0},
        {"inside idx1", idx1 + 8 + 16 * 3 + 7, 5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Repaired r = Repair(Cut(whole, c.size));
        ASSERT_EQ(r.examined.Kind(), Outcome::kWritten) << r.examined.Message();
        EXPECT_TRUE(r.plan.needed);
        ASSERT_EQ(r.written.Kind(), Outcome::kWritten) << r.written.Message();
        EXPECT_EQ(r.findings.tornBytes, c.torn);
        ExpectWhole(r.bytes, c.frames, c.audio);
        // The expected flags are the whole file's, shortened to the frames kept: four frames give
        // "K--K".
        EXPECT_EQ(Keys(ReadIdx1(r.bytes)), std::string("K--K-").substr(0, c.frames));
        EXPECT_EQ(ReadIdx1(r.bytes).size(), c.frames + c.audio);
    }
}

TEST(RepairCut, KeyFlagsComeFromTheOldIndexWhereItIsLeft) {
    std::vector<Movie> chunks = FiveFrames();
    chunks[2].key = true;   // frame 1, a P frame that the old index calls key
    chunks[6].key = false;  // frame 3, an I frame it does not
    const Bytes whole = Build({.chunks = chunks, .videoLength = 5});
    const std::size_t idx1 = ChunkAt(whole, 10);
    // The old index ends after its eighth entry (frame 3's audio): frame 4
    // is tested by its codec, and is a P frame.
    const Repaired r = Repair(Cut(whole, idx1 + 8 + 16 * 8));
    ASSERT_EQ(r.written.Kind(), Outcome::kWritten) << r.written.Message();
    EXPECT_EQ(Keys(ReadIdx1(r.bytes)), "KK---");
    // The count covers frames whose flag was taken from the index, key or not: frames 0 to 3, two
    // of either kind.
    EXPECT_EQ(r.findings.streams[0].keysFromOldIndex, 4u);

    // An index whose declared size ends halfway through its ninth entry: the
    // bytes of that entry still follow it, but are not the index's.
    chunks[8].key = true;  // frame 4, a P frame the half entry would call key
    Bytes halfEntry = Build({.chunks = chunks, .videoLength = 5});
    StoreU32(&halfEntry[ChunkAt(halfEntry, 10) + 4], 16 * 8 + 8);
    const Repaired half = Repair(halfEntry);
    ASSERT_EQ(half.written.Kind(), Outcome::kWritten) << half.written.Message();
    // A K in the last place would mean that bytes behind the index's declared size had been read.
    EXPECT_EQ(Keys(ReadIdx1(half.bytes)), "KK---");
    EXPECT_EQ(half.findings.streams[0].keysFromOldIndex, 4u);

    // Without an index every frame is tested.
    const Repaired none = Repair(Build({.chunks = chunks, .index = false, .videoLength = 5}));
    EXPECT_EQ(none.plan.why, "it has no index");
    EXPECT_EQ(Keys(ReadIdx1(none.bytes)), "K--K-");
}

TEST(RepairExamine, WholeFilesAreLeftAloneAndGarbledIndexesAreNot) {
    const Repaired whole = Repair(Build({.chunks = FiveFrames(), .videoLength = 5}));
    // From Examine, kWritten says only that the examination went well; `needed` tells whether
    // there is anything to repair.
    EXPECT_EQ(whole.examined.Kind(), Outcome::kWritten);
    EXPECT_FALSE(whole.plan.needed);
    EXPECT_TRUE(whole.bytes.empty());

    // The shift leaves the entries consistent with each other but points each one past its chunk's
    // header and at the data: the first says 12 where the header is at 4.
    const Repaired garbled =
        Repair(Build({.chunks = FiveFrames(), .indexShift = 8, .videoLength = 5}));
    EXPECT_TRUE(garbled.plan.needed);
    EXPECT_EQ(garbled.plan.why, "its index does not match its movie data");
    ExpectWhole(garbled.bytes, 5, 5);
    // No entry of a garbled index is believed.
    EXPECT_EQ(garbled.findings.streams[0].keysFromOldIndex, 0u);
    EXPECT_EQ(Keys(ReadIdx1(garbled.bytes)), "K--K-");

    // An index with an entry past the data.
    std::vector<Movie> fewer = FiveFrames();
    Bytes file = Build({.chunks = fewer, .videoLength = 5});
    const std::size_t idx1 = ChunkAt(file, 10);
    // Changes the offset field, 8 bytes into the tenth entry, to 1 GiB. The nine entries before it
    // stay right, so checking only the start of the index would miss it.
    StoreU32(&file[idx1 + 8 + 16 * 9 + 8], 1u << 30);
    EXPECT_TRUE(Repair(file).plan.needed);
}

TEST(RepairExamine, FilesThatCannotBeRepairedSayWhy) {
    const Bytes whole = Build({.chunks = FiveFrames(), .videoLength = 5});
    // The second file ends inside 'hdrl', the third 6 bytes into the movie list's header, before
    // its type code, and the fourth is complete but has no such list. Refusal is for the file that
    // is not RIFF at all; the others are AVI files that cannot be repaired.
    struct Case {
        const char* name;
        Bytes file;
        Outcome outcome;
        std::string reason;
    } cases[] = {
        {"not RIFF", Bytes(100, 'x'), Outcome::kRefused, "not a RIFF file at byte 0"},
        {"header cut", Cut(whole, 200), Outcome::kCannotRepair,
         "its header is cut short, and a copy cannot be made without it (the file ends inside "
         "LIST 'hdrl' at byte 12)"},
        {"ends before movi", Cut(whole, MovieStart(whole) + 6), Outcome::kCannotRepair,
         "the file ends before its movie data"},
        {"no movi", fixtures::Serialize(Riff("AVI ", {Header(5)})), Outcome::kCannotRepair,
         "its first RIFF holds no LIST 'movi'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Repaired r = Repair(c.file);
        EXPECT_EQ(r.examined.Kind(), c.outcome);
        // Messages are compared whole, so a change of wording in the repair needs the same change
        // here.
        EXPECT_EQ(r.examined.Message(), c.reason);
    }
}

TEST(RepairWrite, ACancelledCopyStopsAtOnce) {
    const Bytes cut = Cut(Build({.chunks = FiveFrames(), .videoLength = 5}), 700);
    MemoryInput input(cut);
    Plan plan;
    ASSERT_EQ(Examine(input, plan).Kind(), Outcome::kWritten);
    MemoryOutput out;
    Findings findings;
    // The callback returns false the first time, so a count of one shows that the copy did not go
    // on to report again.
    int calls = 0;
    const RepairResult r =
        WriteRepaired(input, plan, out, findings, [&](std::uint64_t done, std::uint64_t total) {
            ++calls;
            EXPECT_LE(done, total);
            // Progress is measured against the size of the damaged input, not of the copy.
            EXPECT_EQ(total, cut.size());
            return false;
        });
    EXPECT_EQ(r.Kind(), Outcome::kCancelled);
    EXPECT_EQ(calls, 1);
}

TEST(RepairWrite, AFullDiskFailsTheCopy) {
    const Bytes cut = Cut(Build({.chunks = FiveFrames(), .videoLength = 5}), 700);
    // The first limit leaves no room for a single byte, the others some but not enough; outcome
    // and message must be the same wherever the room runs out.
    for (std::uint64_t limit : {0u, 100u, 650u}) {
        const Repaired r = Repair(cut, limit);
        EXPECT_EQ(r.written.Kind(), Outcome::kCannotWrite) << limit;
        EXPECT_EQ(r.written.Message(), "the copy cannot be written: no space left");
    }
}

// A copy held in memory whose index entries spill to the scratch file that
// `open` gives.
class ScratchOutput final : public OutputSink {
public:
    explicit ScratchOutput(std::function<std::FILE*()> open) : m_open(std::move(open)) {}
    bool Append(std::span<const std::uint8_t> b) override { return m_copy.Append(b); }
    bool PatchAt(std::uint64_t at, std::span<const std::uint8_t> b) override {
        return m_copy.PatchAt(at, b);
    }
    std::uint64_t Size() const override { return m_copy.Size(); }
    std::string Failure() const override { return m_copy.Failure(); }
    // Null says that there is no scratch file to be had. A handle given out here is not kept, so
    // this class never closes it.
    std::FILE* OpenScratch() override { return m_open(); }
    const Bytes& Copy() const { return m_copy.Bytes(); }

private:
    std::function<std::FILE*()> m_open;
    MemoryOutput m_copy;
};

// More index entries than memory holds go to a scratch file and come back in
// order; without one they stay in memory; a scratch file that cannot be
// written fails the copy.
TEST(RepairWrite, LongIndexesSpillToAScratchFile) {
    std::vector<Movie> chunks;
    constexpr std::uint32_t kFrames = 70000;  // 1.1 MB of 'idx1' entries
    // Key frames fall on 1, 11, 21 and so on, so the very first flag is '-' and an entry lost or
    // out of place shifts the pattern.
    for (std::uint32_t i = 0; i < kFrames; ++i) chunks.push_back({"00dc", Vop(i % 10 == 1, 6)});
    // The cut falls 3 bytes into the last chunk's header, so 69999 frames are whole. The second
    // build leaves out `videoLength`, which changes a value in the header but not the position of
    // any chunk.
    const Bytes cut = Cut(Build({.chunks = chunks, .index = false, .videoLength = kFrames}),
                          ChunkAt(Build({.chunks = chunks, .index = false}), kFrames - 1) + 3);
    struct Case {
        const char* name;
        std::function<std::FILE*()> open;
        Outcome outcome;
    } cases[] = {
        {"a scratch file", [] { return std::tmpfile(); }, Outcome::kWritten},
        {"none", [] { return static_cast<std::FILE*>(nullptr); }, Outcome::kWritten},
        {"a full disk", [] { return std::fopen("/dev/full", "w+b"); }, Outcome::kCannotWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the file once beforehand only to learn whether it can be opened. The skip leaves
        // the whole test, not just this round, so the case that can cause it has to stay last.
        if (std::FILE* probe = c.open()) {
            std::fclose(probe);
        } else if (c.outcome == Outcome::kCannotWrite) {
            GTEST_SKIP() << "no /dev/full here";
        }
        MemoryInput input(cut);
        Plan plan;
        ASSERT_EQ(Examine(input, plan).Kind(), Outcome::kWritten);
        ScratchOutput out(c.open);
        Findings findings;
        EXPECT_EQ(WriteRepaired(input, plan, out, findings).Kind(), c.outcome);
        if (c.outcome != Outcome::kWritten) continue;
        const std::vector<IndexEntry> entries = ReadIdx1(out.Copy());
        ASSERT_EQ(entries.size(), kFrames - 1);
        std::string keys;
        for (std::uint32_t i = 0; i + 1 < kFrames; ++i) keys += i % 10 == 1 ? 'K' : '-';
        EXPECT_EQ(Keys(entries), keys);
    }
}

// Movie data that no writer makes: the scan stops where it must, in time.
TEST(RepairHostile, ScansAreBoundedAndStopAtForeignData) {
    const auto withChunks = [](std::vector<Movie> extra) {
        std::vector<Movie> m = {{"00dc", Vop(true)}, {"01wb", Bytes(64, 1)}};
        m.insert(m.end(), extra.begin(), extra.end());
        m.push_back({"00dc", Vop(false)});
        return Build({.chunks = m, .index = false, .videoLength = 2});
    };
    // A million empty chunks are 8 MB of bare headers to be passed before the last frame.
    std::vector<Movie> tiny(1000000, Movie{"JUNK", {}});
    // The header declares streams 0 and 1, so '07dc' stops the scan although its code is well
    // formed. An empty chunk of a known stream still counts as a frame, which makes three.
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t frames;
        ScanEnd end;
    } cases[] = {
        {"many tiny chunks", withChunks(tiny), 2, ScanEnd::kWhole},
        {"a stream the header lacks", withChunks({{"07dc", Vop(true)}}), 1, ScanEnd::kNotAChunk},
        {"not a chunk id", withChunks({{"ab\x01z", Bytes(8)}}), 1, ScanEnd::kNotAChunk},
        {"an empty frame", withChunks({{"00dc", {}}}), 3, ScanEnd::kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Repaired r = Repair(c.file);
        ASSERT_EQ(r.written.Kind(), Outcome::kWritten) << r.written.Message();
        EXPECT_EQ(r.findings.streams[0].chunks, c.frames);
        EXPECT_EQ(r.findings.end, c.end);
        // One more than the frames, for the single audio chunk; JUNK gets no entry.
        EXPECT_EQ(ReadIdx1(r.bytes).size(), c.frames + 1);
    }

    // A size past the end of the file is a cut.
    Bytes past = withChunks({});
    // Chunk 2 is the last frame here, as no extras were added, so only the first frame is left.
    StoreU32(&past[ChunkAt(past, 2) + 4], 0x7FFFFFF0);
    const Repaired r = Repair(past);
    EXPECT_EQ(r.findings.end, ScanEnd::kCut);
    EXPECT_EQ(r.findings.streams[0].chunks, 1u);
}

TEST(RepairHostile, RecordListsAreKeptOrDroppedWhole) {
    const auto build = [](std::vector<Chunk> records) {
        // The bare frame in front belongs to no record, so it is kept whatever happens to those
        // behind it.
        std::vector<Chunk> movie = {Leaf("00dc", Vop(true))};
        movie.insert(movie.end(), records.begin(), records.end());
        return fixtures::Serialize(Riff("AVI ", {Header(3), List("movi", movie)}));
    };
    const Chunk good = List("rec ", {Leaf("00dc", Vop(false)), Leaf("01wb", Bytes(64))});
    const Chunk nested =
        List("rec ", {Leaf("00dc", Vop(false)), List("rec ", {Leaf("01wb", Bytes(4))})});
    const Chunk foreign = List("rec ", {Leaf("00dc", Vop(false)), Leaf("09wb", Bytes(4))});
    // A whole record adds three entries, its own and one for each of its two chunks: 1 + 3 + 3 =
    // 7. When one chunk in a record is bad, the good frame before it goes too, so the foreign case
    // keeps just the bare frame. These files have no 'idx1', so cutting 20 bytes reaches into the
    // second record's audio.
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t frames;
        std::size_t entries;  // records have an entry of their own
        ScanEnd end;
    } cases[] = {
        {"two records", build({good, good}), 3, 7, ScanEnd::kWhole},
        {"a record in a record", build({good, nested}), 2, 4, ScanEnd::kNotAChunk},
        {"a foreign stream in a record", build({foreign}), 1, 1, ScanEnd::kNotAChunk},
        {"a cut record", Cut(build({good, good}), build({good, good}).size() - 20), 2, 4,
         ScanEnd::kCut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Repaired r = Repair(c.file);
        ASSERT_EQ(r.written.Kind(), Outcome::kWritten) << r.written.Message();
        EXPECT_EQ(r.findings.streams[0].chunks, c.frames);
        EXPECT_EQ(r.findings.end, c.end);
        EXPECT_EQ(ReadIdx1(r.bytes).size(), c.entries);
    }
}

TEST(KeyFrames, EachCodecsTestFindsItsKeyFrames) {
    // The low five bits of the byte after a start code are the NAL unit type: 7 here for the SPS,
    // 5 for the IDR slices that begin with 0x65, and 1 for both 0x41 and 0x01.
    const Bytes sps = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E};
    const auto h264 = [&](bool withSps, Bytes slice) {
        Bytes b = withSps ? sps : Bytes{};
        b.insert(b.end(), {0, 0, 1});
        b.insert(b.end(), slice.begin(), slice.end());
        return b;
    };
    // first_mb_in_slice 0 ("1"), then slice_type: 7 ("0001000") is I, 5 ("00110") is P.
    const Bytes iSlice = {0x01, 0x88, 0x80}, pSlice = {0x41, 0x9A, 0x00};
    struct Case {
        const char* name;
        KeyFrameRule rule;
        Bytes frame;
        bool key;
    } cases[] = {
        {"H.264 IDR", KeyFrameRule::kH264, h264(true, {0x65, 0x88, 0x80}), true},
        {"H.264 IDR alone", KeyFrameRule::kH264, h264(false, {0x65, 0x88}), true},
        {"H.264 P slice", KeyFrameRule::kH264, h264(false, pSlice), false},
        {"H.264 P slice after SPS", KeyFrameRule::kH264, h264(true, pSlice), false},
        {"H.264 I slice after SPS", KeyFrameRule::kH264, h264(true, iSlice), true},
        {"H.264 I slice, no SPS", KeyFrameRule::kH264, h264(false, iSlice), false},
        {"H.264 with lengths", KeyFrameRule::kH264, {0, 0, 0, 2, 0x65, 0x88}, true},
        {"H.264 P with lengths", KeyFrameRule::kH264, {0, 0, 0, 3, 0x41, 0x9A, 0}, false},
        {"H.264 empty", KeyFrameRule::kH264, {}, false},
        {"MPEG-4 I-VOP", KeyFrameRule::kMpeg4Part2, Vop(true), true},
        {"MPEG-4 P-VOP", KeyFrameRule::kMpeg4Part2, Vop(false), false},
        {"MPEG-4 VOL then I-VOP",
         KeyFrameRule::kMpeg4Part2,
         {0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 8, 0, 0, 1, 0xB6, 0x10},
         true},
        {"MPEG-4 B-VOP", KeyFrameRule::kMpeg4Part2, {0, 0, 1, 0xB6, 0x90, 0}, false},
        {"MPEG-4 drop frame", KeyFrameRule::kMpeg4Part2, {0x7F}, false},
        {"intra-only", KeyFrameRule::kEvery, {}, true},
        {"unknown codec", KeyFrameRule::kUnknown, {1, 2, 3}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsKeyFrame(c.rule, c.frame), c.key) << c.name;
}

// A movie chunk's stream number is its first two bytes, both digits.
TEST(RiffIds, StreamNumbersHaveTwoDigits) {
    const struct {
        // In ASCII, '/' comes right before '0' and ':' right after '9', so they catch a digit test
        // that is off by one. The digits of 'ix00' are at its end, and it must give -1, not stream
        // 0.
        const char* id;
        int stream;
    } cases[] = {{"00dc", 0},  {"17wb", 17}, {"99dc", 99}, {"0xdc", -1},
                 {"x0dc", -1}, {"ix00", -1}, {"/0dc", -1}, {":9dc", -1}};
    for (const auto& c : cases) EXPECT_EQ(StreamNumber(FourCc(c.id)), c.stream) << c.id;
}

TEST(KeyFrames, TheFormatsCompressionPicksTheTest) {
    const auto video = [](std::uint32_t compression, std::uint32_t handler) {
        StreamInfo s{.fccType = FourCc("vids"), .fccHandler = handler};
        s.format.kind = FormatKind::kVideo;
        s.format.video.compression = compression;
        return s;
    };
    // The compression code decides where it and the handler differ. IsKeyFrame calls a frame key
    // under kUnknown as well as under kEvery, yet the two rules are told apart here.
    struct Case {
        StreamInfo stream;
        KeyFrameRule rule;
    } cases[] = {
        {video(FourCc("H264"), FourCc("H264")), KeyFrameRule::kH264},
        {video(FourCc("avc1"), 0), KeyFrameRule::kH264},
        {video(FourCc("XVID"), FourCc("DIVX")), KeyFrameRule::kMpeg4Part2},
        {video(FourCc("FMP4"), FourCc("H264")), KeyFrameRule::kMpeg4Part2},  // the handler misleads
        {video(FourCc("MJPG"), 0), KeyFrameRule::kEvery},
        {video(0, FourCc("DIB ")), KeyFrameRule::kEvery},
        {video(3, 0), KeyFrameRule::kEvery},    // BI_BITFIELDS: uncompressed too
        {video(1, 0), KeyFrameRule::kUnknown},  // RLE has delta frames
        {video(FourCc("cvid"), 0), KeyFrameRule::kUnknown},
        {StreamInfo{.fccType = FourCc("auds")}, KeyFrameRule::kEvery},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleFor(c.stream), c.rule) << c.stream.format.video.compression;
}

// OpenDML: `parts` RIFF parts, each stream with an 'indx' of room for `room`
// parts. With `oldKeys` (a K or - per video frame), each part's movie list
// ends in an 'ix00' that flags the frames so, and the video 'indx' names them.
Bytes OpenDml(std::uint32_t room, std::size_t framesPerPart, std::size_t parts = 2,
              const std::string& oldKeys = "") {
    // An 'indx' is 24 bytes of header and 16 for each part it can name. It goes in through
    // Header's video extras, so it lands in the video stream's list.
    Bytes indx(24 + 16 * room, 0);
    const auto part = [&](std::size_t p) {
        std::vector<Chunk> movie;
        for (std::size_t i = 0; i < framesPerPart; ++i) {
            movie.push_back(Leaf("00dc", Vop(i == 0, 41)));
            movie.push_back(Leaf("01wb", Bytes(64, std::uint8_t(p))));
        }
        // Reserves the exact room, a 24-byte header and 8 bytes for each frame, so that filling it
        // in later moves no offset.
        if (!oldKeys.empty()) movie.push_back(Leaf("ix00", Bytes(24 + 8 * framesPerPart)));
        return List("movi", movie);
    };
    Bytes odml(248, 0);
    // Takes the children out of the finished header list, so that 'odml' can be added beside the
    // streams and the list built again.
    std::vector<Chunk> hdrl = Header(0, {Leaf("indx", indx)}).children;
    hdrl.push_back(List("odml", {Leaf("dmlh", odml)}));
    Chunk header = List("hdrl", hdrl);
    Bytes file = fixtures::Serialize(Riff("AVI ", {header, part(0)}));
    for (std::size_t p = 1; p < parts; ++p) {
        const Bytes more = fixtures::Serialize(Riff("AVIX", {part(p)}));
        file.insert(file.end(), more.begin(), more.end());
    }
    if (oldKeys.empty()) return file;

    // Fills each 'ix00' and the video stream's 'indx' in place, now that the offsets are known.
    std::size_t superAt = 0;
    for (std::size_t i = 0; i + 4 <= file.size() && superAt == 0; ++i)
        if (LoadU32(&file[i]) == kOdmlIndex) superAt = i + 8;
    // Four 32-bit words to an entry, then the number of entries in use and the chunk code; the
    // rest of the 24-byte header stays zero.
    Bytes super = {4, 0, 0, 0};
    AppendU32(super, std::uint32_t(parts));
    AppendU32(super, FourCc("00dc"));
    super.resize(24, 0);
    // Runs on across the parts, so `oldKeys` needs one letter for each video frame of the file:
    // nine for three parts of three.
    std::size_t frame = 0;
    for (std::size_t i = 0; i + 12 <= file.size(); ++i) {
        if (LoadU32(&file[i]) != kList || LoadU32(&file[i + 8]) != kMovieList) continue;
        const std::uint64_t base = i + 8;
        Bytes ix = {2, 0, 0, 1};
        AppendU32(ix, std::uint32_t(framesPerPart));
        AppendU32(ix, FourCc("00dc"));
        AppendU64(ix, base);
        AppendU32(ix, 0);
        std::size_t at = i + 12;
        // Ends at the reserved 'ix00', which each movie list has here because `oldKeys` is not
        // empty.
        while (LoadU32(&file[at]) != FourCc("ix00")) {
            const std::uint32_t size = LoadU32(&file[at + 4]);
            if (LoadU32(&file[at]) == FourCc("00dc")) {
                // Points at the frame's data, not its header, counted from the 'movi' code. In the
                // size that follows, a set top bit means that the frame is not key.
                AppendU32(ix, std::uint32_t(at + 8 - base));
                AppendU32(ix, size | (oldKeys[frame++] == 'K' ? 0 : 0x80000000u));
            }
            at += 8 + size + (size & 1);
        }
        std::copy(ix.begin(), ix.end(), file.begin() + std::ptrdiff_t(at + 8));
        // The part's entry: where its 'ix00' header is in the file, the chunk's size with that
        // header, and its length in frames.
        AppendU64(super, at);
        AppendU32(super, std::uint32_t(8 + ix.size()));
        AppendU32(super, std::uint32_t(framesPerPart));
    }
    // Overwrites the bytes in place, so `room` must be at least `parts` when old keys are given,
    // or the entries would run into what follows the 'indx'.
    std::copy(super.begin(), super.end(), file.begin() + std::ptrdiff_t(superAt));
    return file;
}

// The key flags of the video stream's new 'ix00' chunks, part after part.
std::string OdmlKeys(const Bytes& copy) {
    std::size_t indx = 0;
    for (std::size_t i = 0; i + 4 <= copy.size() && indx == 0; ++i)
        if (LoadU32(&copy[i]) == kOdmlIndex) indx = i + 8;
    std::string keys;
    if (indx == 0) return "no indx";
    for (std::uint32_t p = 0; p < LoadU32(&copy[indx + 4]) && p < 16; ++p) {
        const std::size_t ix = std::size_t(LoadU64(&copy[indx + 24 + 16 * p]));
        // First the 32 bytes of chunk and index header must be there, then the entries claimed
        // must fit behind them. A bad 'indx' entry so gives a string that fails the comparison,
        // not a read past the end.
        if (ix > copy.size() || copy.size() - ix < 32 ||
            (copy.size() - ix - 32) / 8 < LoadU32(&copy[ix + 12]))
            return keys + "an 'indx' entry past the end";
        for (std::uint32_t i = 0; i < LoadU32(&copy[ix + 12]); ++i)
            keys += (LoadU32(&copy[ix + 32 + 8 * i + 4]) & 0x80000000u) != 0 ? '-' : 'K';
        keys += '|';
    }
    return keys;
}

TEST(RepairOpenDml, KeyFlagsComeFromEachPartsOldIndex) {
    // Flags that the codec's test would not give: the old indexes win.
    const Bytes whole = OpenDml(4, 3, 3, "KK--K-K--");
    // The third part loses its last frame and its index: tested by the codec.
    const Repaired r = Repair(Cut(whole, whole.size() - 150));
    ASSERT_EQ(r.written.Kind(), Outcome::kWritten) << r.written.Message();
    EXPECT_EQ(r.findings.parts, 3u);
    EXPECT_EQ(OdmlKeys(r.bytes), "KK-|-K-|K-|");
    // Three frames from each of the two whole parts; the two left in the third do not count.
    EXPECT_EQ(r.findings.streams[0].keysFromOldIndex, 6u);
}

TEST(RepairOpenDml, ACutInsideAnExtensionGetsIndexesOfEachPart) {
    const Bytes whole = OpenDml(4, 3);
    // The file ends with a 72-byte audio chunk here, so the cut takes 28 bytes more from the last
    // frame. Three frames are left in the first part and two in the second.
    const Repaired r = Repair(Cut(whole, whole.size() - 100));
    ASSERT_EQ(r.written.Kind(), Outcome::kWritten) << r.written.Message();
    EXPECT_EQ(r.plan.why, "it is cut short");
    EXPECT_TRUE(r.findings.odml);
    EXPECT_EQ(r.findings.parts, 2u);
    const Bytes& copy = r.bytes;

    MediaFile avi;
    ASSERT_EQ(avi.OpenBytes(copy), ReadStatus::kOk);
    EXPECT_FALSE(avi.Health().cutShort);
    EXPECT_EQ(avi.Health().avixCount, 1u);
    EXPECT_EQ(avi.Health().declaredSize, copy.size());
    EXPECT_EQ(avi.Health().mainHeader->totalFrames, 3u);  // the first RIFF's
    EXPECT_EQ(avi.GetStream(0)->length, 5u);              // the last frame was cut
    // The old index covers the first RIFF alone, so the second part's frames are missing from it
    // by design of the format.
    EXPECT_EQ(Keys(ReadIdx1(copy)), "K--");

    // The video stream's 'indx' names one 'ix00' per part, each indexing its frames.
    std::size_t indx = 0;
    for (std::size_t i = 0; i + 4 <= copy.size() && indx == 0; ++i)
        if (LoadU32(&copy[i]) == kOdmlIndex) indx = i + 8;
    ASSERT_NE(indx, 0u);
    ASSERT_EQ(LoadU32(&copy[indx + 4]), 2u);
    const std::uint32_t expected[][2] = {{3, 3}, {2, 2}};  // entries, duration
    std::string keys;
    for (int p = 0; p < 2; ++p) {
        // An entry holds the position of the 'ix00' chunk in 8 bytes, then its size and its
        // duration in 4 each.
        const std::uint8_t* e = &copy[indx + 24 + 16 * std::size_t(p)];
        const std::size_t ix = std::size_t(LoadU64(e));
        ASSERT_LT(ix, copy.size() - 32);
        ASSERT_EQ(LoadU32(&copy[ix]), FourCc("ix00"));
        // The size in the 'indx' counts the chunk's 8-byte header, which the chunk's own size
        // field leaves out.
        EXPECT_EQ(LoadU32(e + 8), 8 + LoadU32(&copy[ix + 4]));
        EXPECT_EQ(LoadU32(e + 12), expected[p][1]);
        const std::uint32_t n = LoadU32(&copy[ix + 12]);
        EXPECT_EQ(n, expected[p][0]);
        const std::uint64_t base = LoadU64(&copy[ix + 20]);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* entry = &copy[ix + 32 + 8 * i];
            // Offsets lead to the data, so the chunk's code and size are read back 8 and 4 bytes
            // before it. The top bit of the entry's size is the key flag and is masked off before
            // the comparison.
            const std::size_t data = std::size_t(base + LoadU32(entry));
            EXPECT_EQ(LoadU32(&copy[data - 8]), FourCc("00dc"));
            EXPECT_EQ(LoadU32(&copy[data - 4]), LoadU32(entry + 4) & 0x7FFFFFFF);
            keys += (LoadU32(entry + 4) & 0x80000000u) != 0 ? '-' : 'K';
        }
    }
    EXPECT_EQ(keys, "K--K-");

    // An 'indx' with room for one part cannot index two.
    const Bytes narrow = OpenDml(1, 3);
    const Repaired tooMany = Repair(Cut(narrow, narrow.size() - 100));
    // The failure comes from the write and not from Examine, since Repair goes on to write only
    // when Examine succeeds.
    EXPECT_EQ(tooMany.written.Kind(), Outcome::kCannotRepair);
    EXPECT_EQ(tooMany.written.Message(), "the OpenDML index of stream 0 has room for 1 parts only");
}

}  // namespace
}  // namespace fennix::repair
