// The reader core over small images: loads clipped to their part, the window's
// reads and budget, the three ways a read fails, and the children walk.
#include "streams/header_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/streams/opened_image.h"

namespace fennix {
namespace {

using images::FailingSource;

using Bytes = std::vector<std::uint8_t>;

// Each byte holds its own offset modulo 256, so a loaded value tells where it was read and in
// which order: big-endian 0x04050607 can only come from bytes 4 to 7 of a short image.
Bytes Counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i);
    return b;
}

TEST(HeaderReader, LoadsReadBothByteOrdersAndStopAtTheirPartsEnd) {
    const Bytes image = Counting(32);
    MemorySource source(image);
    ReadRefusal refusal;
    HeaderReader reader(source, refusal);
    Cursor file = reader.File();
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0, u24 = 0;
    std::uint64_t u64 = 0;
    // The && keeps the two loads in order. The second overwrites the first, so the check below
    // sees bytes 2 and 3, low byte first: 0x0302.
    ASSERT_TRUE(file.Be16(u16) && file.Le16(u16));
    EXPECT_EQ(u16, 0x0302);
    ASSERT_TRUE(file.Be32(u32));
    EXPECT_EQ(u32, 0x04050607u);
    ASSERT_TRUE(file.Le32(u32));
    EXPECT_EQ(u32, 0x0B0A0908u);
    ASSERT_TRUE(file.Be24(u24));
    EXPECT_EQ(u24, 0x0C0D0Eu);
    // Byte 15 is skipped so that the 64-bit loads take bytes 16 to 23 and 24 to 31, which ends
    // exactly at the image's end; one more byte must fail.
    ASSERT_TRUE(file.Skip(1) && file.Be64(u64));
    EXPECT_EQ(u64, 0x1011121314151617u);
    ASSERT_TRUE(file.Le64(u64));
    EXPECT_EQ(u64, 0x1F1E1D1C1B1A1918u);
    std::uint8_t u8 = 0;
    EXPECT_FALSE(file.U8(u8));

    // A part of 6 bytes inside a larger file: its loads never read past it.
    Cursor outer = reader.At(4, 20);
    Cursor part;
    // Taking 6 bytes moves `outer` from 4 to 10 and leaves `part` with bytes 4 to 9. After one
    // 32-bit load only bytes 8 and 9 remain in it.
    ASSERT_TRUE(outer.Take(6, part));
    EXPECT_EQ(outer.Offset(), 10u);
    EXPECT_TRUE(part.Be32(u32));
    EXPECT_FALSE(part.Be32(u32)) << "two bytes remain of the part, though the file has more";
    std::uint8_t four[4];
    EXPECT_FALSE(part.Peek(four));
    // The failed load and the failed peek consumed nothing, so both bytes are still there for
    // PeekUpTo, which returns what is left instead of failing.
    EXPECT_EQ(part.Remaining(), 2u);
    EXPECT_FALSE(part.Skip(3));
    EXPECT_EQ(part.PeekUpTo(100), (Bytes{8, 9}));
    // `outer` has the 10 bytes from 10 to 19 left, one fewer than asked.
    EXPECT_FALSE(outer.Take(11, part));
}

TEST(HeaderReader, ReadsNearPartsInOneReadAndJumpsFarForWhatItAsks) {
    const Bytes image = Counting(1 << 20);
    MemorySource memory(image);
    images::UnheldSource source(memory);
    ReadRefusal refusal;
    HeaderReader reader(source, refusal);
    Cursor walk = reader.At(0, image.size(), image.size());
    std::uint32_t v = 0;
    // Each round covers 404 bytes, 4 loaded and 400 skipped, so the walk spans 40400 bytes and has
    // to fit in the first window.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(walk.Be32(v) && walk.Skip(400));
    EXPECT_EQ(source.Reads(), 1u) << "40 KB of small parts lie in one window";
    EXPECT_EQ(source.BytesRead(), kReadWindowBytes);
    Cursor far = reader.At(900000, 900016);  // reads ahead only to its own end
    std::uint64_t u64 = 0;
    ASSERT_TRUE(far.Be64(u64));
    EXPECT_EQ(source.Reads(), 2u);
    // Eight bytes were asked for but 16 were read, the whole length of the part from 900000 to
    // 900016, and no full window.
    EXPECT_EQ(source.BytesRead(), kReadWindowBytes + 16);
}

// A tail window seen in place: what the window holds is not read again, what
// lies past it is read once, and what cannot be read is no bytes at all.
TEST(HeaderReader, ViewsAWindowWithoutCopyingOrRereading) {
    const Bytes image = Counting(1 << 20);
    MemorySource memory(image);
    images::UnheldSource source(memory);
    ReadRefusal refusal;
    HeaderReader reader(source, refusal);
    // An empty view would equal anything, so the size is checked first; otherwise a failed read
    // would pass as a match.
    const auto same = [&](std::span<const std::uint8_t> seen, std::uint64_t at) {
        return seen.size() > 0 &&
               std::equal(seen.begin(), seen.end(), image.begin() + std::ptrdiff_t(at));
    };
    const std::uint64_t tail = image.size() - kReadWindowBytes;
    EXPECT_TRUE(same(reader.View(tail, kReadWindowBytes), tail));
    EXPECT_EQ(source.Reads(), 1u);
    EXPECT_TRUE(same(reader.View(tail + 1000, 500), tail + 1000)) << "inside the window";
    EXPECT_EQ(source.Reads(), 1u);
    // This range begins 100 bytes before the window and ends 100 bytes inside it. It must come
    // back as one unbroken view, which costs a second read.
    EXPECT_TRUE(same(reader.View(tail - 100, 200), tail - 100)) << "half before the window";
    EXPECT_EQ(source.Reads(), 2u);
    EXPECT_TRUE(reader.View(image.size() - 10, 11).empty()) << "past the end";
    EXPECT_TRUE(reader.View(0, kReadWindowBytes + 1).empty()) << "more than a window";
    // Both refused views were turned down without touching the source.
    EXPECT_EQ(source.Reads(), 2u);
    // Bytes from 5000 on cannot be read, so a view at 6000 lies within the file yet fails. It
    // looks as empty as a view past the end, and Failed() reports the failure.
    FailingSource failing(image, 5000);
    HeaderReader broken(failing, refusal);
    EXPECT_TRUE(broken.View(6000, 100).empty());
    EXPECT_TRUE(broken.Failed());
}

TEST(HeaderReader, TellsTheBudgetAFailedReadAndTheFilesEndApart) {
    const Bytes image = Counting(200000);
    struct Case {
        const char* name;
        // `badFrom` equal to the image's size means that no byte is bad. At 199998 two bytes are
        // left for a four-byte load, while 160000 is well inside the file but past the bad byte
        // 150000.
        std::uint64_t badFrom, budget, readAt;
        ReadStatus status;
        std::string text;
    } cases[] = {
        {"the file's end", image.size(), kMaxHeaderReadBytes, 199998, ReadStatus::kCutShort,
         "the file ends inside 'moov' at byte 199998"},
        {"a disk error", 150000, kMaxHeaderReadBytes, 160000, ReadStatus::kCutShort,
         "'moov' unreadable at byte 160000"},
        {"the budget", image.size(), 2u << 20, 0, ReadStatus::kRefused,
         "the header takes more than 2 MiB of reads at byte 0"},
    };
    for (const Case& c : cases) {
        FailingSource source(image, c.badFrom);
        ReadRefusal refusal;
        HeaderReader reader(source, refusal, c.budget);
        std::uint32_t v = 0;
        bool ok = true;
        // A budget other than the default marks the case that has to spend it; the other two fail
        // on a single load.
        if (c.budget != kMaxHeaderReadBytes) {
            // Far jumps of a few bytes each, till the budget is spent.
            for (std::uint64_t i = 0; ok && i < 4000; ++i) {
                // Starts stay below 199000, so all four bytes are inside the file and only the
                // spent budget can stop the loop. If it never does, the round limit ends the loop
                // with `ok` still true and the ASSERT below fails.
                Cursor c4 = reader.At((i * 4093) % 199000, image.size(), image.size());
                ok = c4.Be32(v);
            }
        } else {
            Cursor at = reader.At(c.readAt, image.size());
            ok = at.Be32(v);
        }
        ASSERT_FALSE(ok) << c.name;
        // The same call is made in all three cases; the reader itself must remember why its load
        // failed to choose the status and the text.
        EXPECT_EQ(reader.RefuseRead("'moov'", c.readAt), c.status) << c.name;
        EXPECT_EQ(refusal.Text(), c.text) << c.name;
        reader.Forgive();
        EXPECT_TRUE(refusal.check.empty() && !refusal.offset) << c.name;
    }
}

// Chunks of a made-up kind: one byte of type, one of size, then the data.
ReadStatus TinyHead(HeaderReader& reader, std::uint64_t end, std::uint64_t at, Node& node) {
    Cursor head = reader.At(at, end);
    std::uint8_t type = 0, size = 0;
    if (!head.U8(type) || !head.U8(size)) return reader.RefuseRead("the list", at);
    // Compared with what remains after the two header bytes, so a chunk may end exactly at the
    // list's end but not beyond.
    if (size > head.Remaining())
        return reader.Refuse(ReadStatus::kRefused, "chunk overruns the list", at);
    // Chunks follow each other without padding. In {1, 1, 9, 2, 0, ...} the first has its data at
    // 2 and ends at 3, where the second begins.
    node = {type, at, at + 2, at + 2 + size, at + 2 + size, false};
    return ReadStatus::kOk;
}

// In the first list chunks start at 0, 3 and 5, and the lone byte at 9 is too short for a header,
// so it is let go as slack. In the second the chunk at 3 claims 5 bytes where 1 is left. In the
// third the chunk at 4 is one more than the limit of 2 and is refused before it is visited.
TEST(HeaderReader, WalksChildrenWithinTheirParentAndRefusesTooMany) {
    struct Case {
        const char* name;
        Bytes list;
        int most;
        ReadStatus status;
        std::string types;  // visited, in order
        std::string refusal;
    } cases[] = {
        {"three chunks and one byte of slack",
         {1, 1, 9, 2, 0, 3, 2, 9, 9, 7},
         10,
         ReadStatus::kOk,
         "\1\2\3",
         ""},
        {"a chunk past the list",
         {1, 1, 9, 2, 5, 9},
         10,
         ReadStatus::kRefused,
         "\1",
         "chunk overruns the list at byte 3"},
        {"too many",
         {1, 0, 2, 0, 3, 0},
         2,
         ReadStatus::kRefused,
         "\1\2",
         "more than 2 chunks in the list at byte 4"},
        {"an empty list", {}, 10, ReadStatus::kOk, "", ""},
    };
    for (const Case& c : cases) {
        MemorySource source(c.list);
        ReadRefusal refusal;
        HeaderReader reader(source, refusal);
        std::string types;
        const std::uint64_t end = c.list.size();
        // The 2 is the length of the shortest header; fewer bytes than that at the end of the list
        // finish the walk without an error.
        const ReadStatus status = EachChild(
            reader, 0, end, 2, ChildLimit{c.most, "chunks"}, "the list",
            [&](std::uint64_t at, Node& node) { return TinyHead(reader, end, at, node); },
            [&](const Node& node) {
                // Runs after the header was accepted, so a refused chunk leaves no trace in
                // `types`.
                types.push_back(char(node.type));
                return ReadStatus::kOk;
            });
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(types, c.types) << c.name;
        EXPECT_EQ(refusal.Text(), c.refusal) << c.name;
    }
}

TEST(MemorySource, HoldsWhatItHasAndCountsWhatIsRead) {
    const Bytes image = Counting(10);
    MemorySource source(image);
    std::uint8_t b[4];
    // Bytes 6 to 9 end exactly at the image's end; starting at 7 would need an eleventh byte.
    EXPECT_TRUE(source.ReadAt(6, b));
    EXPECT_FALSE(source.ReadAt(7, b));
    EXPECT_EQ(source.Held(2, 8).size(), 8u);
    EXPECT_TRUE(source.Held(3, 8).empty());
    // 4 bytes from the good ReadAt and 8 from the good Held. Held bytes count as read but not as a
    // read, and the failed calls add to neither total.
    EXPECT_EQ(source.BytesRead(), 12u);
    EXPECT_EQ(source.Reads(), 1u);
}

}  // namespace
}  // namespace fennix
