// The copy's file on this platform: named only once complete, never over an
// existing file unless asked, and gone without a trace when abandoned.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "repair/repair_file.h"
#include "repair/safe_output.h"
#include "sample/avi_builder.h"
#include "tests/support/file_contents.h"

namespace fennix::repair {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using testing::ReadWhole;
using testing::WriteWhole;

std::span<const std::uint8_t> Text(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

TEST(SafeOutput, TheCopyHasItsNameOnlyOnceComplete) {
    fixtures::TempDir dir;
    const fs::path out = dir / "copy.avi";
    {
        SafeOutputFile file;
        ASSERT_EQ(file.Create(out, false), "");
        ASSERT_TRUE(file.Append(Text("RIFF....AVI ")));
        ASSERT_TRUE(file.Append(Text(std::string(3 << 20, 'x'))));  // past the write buffer
        ASSERT_TRUE(file.Append(Text("tail")));
        ASSERT_TRUE(file.PatchAt(4, Text("size")));
        EXPECT_FALSE(file.PatchAt(file.Size() - 2, Text("past")));
        EXPECT_FALSE(fs::exists(out));
        ASSERT_EQ(file.Commit(), "");
    }
    EXPECT_EQ(ReadWhole(out), "RIFFsizeAVI " + std::string(3 << 20, 'x') + "tail");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"copy.avi"});
}

TEST(SafeOutput, AnAbandonedCopyLeavesNothing) {
    fixtures::TempDir dir;
    {
        SafeOutputFile file;
        ASSERT_EQ(file.Create(dir / "copy.avi", false), "");
        ASSERT_TRUE(file.Append(Text(std::string(2 << 20, 'x'))));
    }
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(SafeOutput, AnExistingFileIsReplacedOnlyWhenAsked) {
    fixtures::TempDir dir;
    const fs::path out = dir / "copy.avi";
    WriteWhole(out, "mine");
    const std::string exists = out.string() + " exists already; -f replaces it";
    {
        SafeOutputFile file;
        EXPECT_EQ(file.Create(out, false), exists);
    }
    {
        // Made meanwhile, between the start and the end of the copy.
        WriteWhole(dir / "late.avi", "theirs");
        SafeOutputFile file;
        fs::remove(dir / "late.avi");
        ASSERT_EQ(file.Create(dir / "late.avi", false), "");
        ASSERT_TRUE(file.Append(Text("new")));
        WriteWhole(dir / "late.avi", "theirs");
        EXPECT_EQ(file.Commit(), (dir / "late.avi").string() + " exists already; -f replaces it");
        EXPECT_EQ(ReadWhole(dir / "late.avi"), "theirs");
    }
    {
        SafeOutputFile file;
        ASSERT_EQ(file.Create(out, true), "");
        ASSERT_TRUE(file.Append(Text("new")));
        ASSERT_EQ(file.Commit(), "");
    }
    EXPECT_EQ(ReadWhole(out), "new");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"copy.avi", "late.avi"}));
}

TEST(SafeOutput, TheOriginalIsNeverTheCopy) {
    fixtures::TempDir dir;
    const fixtures::AviImage image = fixtures::SampleAvi();
    Bytes cut(image.bytes.begin(), image.bytes.end() - 10);
    const fs::path file = dir / "clip.avi";
    ASSERT_TRUE(fixtures::WriteFile(file, cut));
    EXPECT_EQ(DefaultCopyName(file), dir / "clip.repaired.avi");
    for (const fs::path& copy : {file, dir.path() / "." / "clip.avi"}) {
        const FileRepair r = RepairFile(file, copy, true);
        EXPECT_EQ(r.outcome, Outcome::kCannotWrite) << copy;
    }
    EXPECT_EQ(ReadWhole(file), std::string(cut.begin(), cut.end()));
    const FileRepair r = RepairFile(file, DefaultCopyName(file), false);
    EXPECT_EQ(r.outcome, Outcome::kWritten) << r.message;
    EXPECT_EQ(r.message, "it is cut short");
}

}  // namespace
}  // namespace fennix::repair
