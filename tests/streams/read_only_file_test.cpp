// The file layer's first block: a header walk of many small reads costs one
// read of the file's start, and reads past it go to the file as asked.
#include "streams/read_only_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sample/avi_builder.h"

namespace fennix {
namespace {

// One ReadAt call and what must hold after it. The steps of a case run in order on one open file,
// so bytesRead is a running total that depends on the steps before it.
struct Step {
    std::uint64_t offset;
    std::size_t size;
    bool ok;
    std::uint64_t bytesRead;  // from the system, after the step
};

constexpr std::uint64_t kBlock = kFirstBlockBytes;

// In the third case, 16 bytes at kBlock - 8 take 8 from the block and 8 from the file, so the
// total is kBlock + 8, not kBlock + 16.
TEST(ReadOnlyFile, ReadsTheFirstBlockOnceAndTheRestAsAsked) {
    const struct {
        const char* name;
        std::size_t fileSize;
        std::vector<Step> steps;
    } cases[] = {
        {"a small file comes in one read",
         10000,
         {{0, 12, true, 10000},
          {100, 8, true, 10000},
          {5000, 40, true, 10000},
          {9990, 20, false, 10000},
          {9990, 10, true, 10000}}},
        {"past the block nothing is read ahead",
         3 * kBlock,
         {{2 * kBlock, 12, true, 12}, {0, 12, true, 12 + kBlock}, {8, 4, true, 12 + kBlock}}},
        {"a read across the block's end reads only its tail",
         3 * kBlock,
         {{kBlock - 8, 16, true, kBlock + 8}, {kBlock + 8, 8, true, kBlock + 16}}},
        {"an empty file reads nothing", 0, {{0, 0, true, 0}, {0, 1, false, 0}}},
    };
    for (const auto& c : cases) {
        fixtures::TempDir dir;
        fixtures::Bytes bytes(c.fileSize);
        // i * 7 alone repeats every 256 bytes; the i / 251 term shifts it, so byte 0 is 0 but byte
        // 256 is 1 and data from a wrong offset shows.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + i / 251);
        const auto path = dir / "file";
        ASSERT_TRUE(fixtures::WriteFile(path, bytes));
        ReadOnlyFile file;
        ASSERT_TRUE(file.Open(path)) << c.name;
        for (const Step& step : c.steps) {
            std::vector<std::uint8_t> out(step.size);
            EXPECT_EQ(file.ReadAt(step.offset, out), step.ok) << c.name << " at " << step.offset;
            // A failed step may reach past the end of bytes, as 20 bytes at 9990 of 10000 do, so
            // there is nothing to compare.
            if (step.ok) {
                EXPECT_TRUE(
                    std::equal(out.begin(), out.end(), bytes.begin() + std::ptrdiff_t(step.offset)))
                    << c.name << " at " << step.offset;
            }
            EXPECT_EQ(file.BytesRead(), step.bytesRead) << c.name << " at " << step.offset;
        }
    }
}

TEST(ReadOnlyFile, HoldsOnlyWhatTheFirstBlockHolds) {
    fixtures::TempDir dir;
    fixtures::Bytes bytes(kBlock + 100, 0x5a);
    // The block's last byte differs from the filler, so an offset wrong by one is caught.
    bytes[kBlock - 1] = 1;
    const auto path = dir / "file";
    ASSERT_TRUE(fixtures::WriteFile(path, bytes));
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path));
    // No ReadAt came before this, so Held itself has to bring the block in; the count of kBlock
    // below confirms it.
    const auto last = file.Held(kBlock - 1, 1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0], 1);
    // One byte inside and one outside gives an empty result, not a shortened one.
    EXPECT_TRUE(file.Held(kBlock - 1, 2).empty());
    EXPECT_TRUE(file.Held(kBlock + 10, 4).empty());
    EXPECT_EQ(file.BytesRead(), kBlock);
    // Opened again, nothing of the last file is held.
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.BytesRead(), 0u);
    file.Close();
    EXPECT_TRUE(file.Held(0, 1).empty());
}

}  // namespace
}  // namespace fennix
