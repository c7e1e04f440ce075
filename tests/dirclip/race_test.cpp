// Someone changes the file at the last moment, while dirclip is stopped just
// before its last check: an editor saves a newer version by renaming it over
// the file, or writes to the file itself. The newer content must survive and
// the run must fail, whether dirclip was replacing the file or rewriting it
// in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "tests/dirclip/run.h"
#include "tests/support/ci_skip.h"

namespace {

namespace fs = std::filesystem;
using namespace dirclip::testing;

// Of the same size, so that only the inode or the modification time can tell
// the newer version from the old one.
const Bytes kOld = U16(u"old \"C:\\a\\b\\one.txt\" text");
const Bytes kNewer = U16(u"new \"C:\\x\\y\\two.txt\" text");

struct RaceCase {
    const char* name;
    bool inPlace;  // the folder admits no new file
    // Changes the file; returns what it holds now.
    std::function<Bytes(const fs::path& file)> change;
    // Changed at the second stop, after the last check, just before the new
    // file takes the name: only a swap that checks what it took out sees it.
    bool atReplace = false;
};

// Whether the file system under `dir` swaps two names in one step.
bool CanExchange(const fs::path& dir) {
    WriteBytes(dir / "x1", {});
    WriteBytes(dir / "x2", {});
    const bool can = ::renameat2(AT_FDCWD, (dir / "x1").c_str(), AT_FDCWD, (dir / "x2").c_str(),
                                 RENAME_EXCHANGE) == 0;
    fs::remove(dir / "x1");
    fs::remove(dir / "x2");
    return can;
}

void PrintTo(const RaceCase& c, std::ostream* os) {
    *os << c.name;
}

const struct timespec kPast[2] = {{1000000000, 0}, {1000000000, 0}};

Bytes SaveByRename(const fs::path& f) {
    WriteBytes(f.parent_path() / "new", kNewer);
    fs::rename(f.parent_path() / "new", f);
    return kNewer;
}

// Another file of the same size and time: only the inode tells.
Bytes SaveByRenameKeepingTheTime(const fs::path& f) {
    WriteBytes(f.parent_path() / "new", kNewer);
    EXPECT_EQ(::utimensat(AT_FDCWD, (f.parent_path() / "new").c_str(), kPast, 0), 0);
    fs::rename(f.parent_path() / "new", f);
    return kNewer;
}

Bytes WriteOver(const fs::path& f) {
    WriteBytes(f, kNewer);
    return kNewer;
}

// A copy that keeps the time (cp -p, rsync -t): only the size differs.
Bytes WriteLongerKeepingTheTime(const fs::path& f) {
    const Bytes longer = Cat({kNewer, U16(u", saved meanwhile")});
    WriteBytes(f, longer);
    EXPECT_EQ(::utimensat(AT_FDCWD, f.c_str(), kPast, 0), 0);
    return longer;
}

class LastMoment : public ::testing::TestWithParam<RaceCase> {
protected:
    void SetUp() override {
        if (dirclip::testing::IsRoot() && !dirclip::testing::HaveProgram("setpriv"))
            FENNIX_SKIP_OUTSIDE_CI("setpriv is missing");
        fs::create_directory(m_folder);
        WriteBytes(m_file, kOld);
        // Far in the past, so that a write during the run shows in the time
        // however coarse the file system's clock.
        ASSERT_EQ(::utimensat(AT_FDCWD, m_file.c_str(), kPast, 0), 0);
        if (dirclip::testing::IsRoot()) {
            for (const fs::path& p : {m_folder, m_file})
                ASSERT_EQ(
                    ::chown(p.c_str(), dirclip::testing::UserId(), dirclip::testing::UserGroup()),
                    0);
        }
    }
    void TearDown() override { (void)::chmod(m_folder.c_str(), 0755); }

    ScratchDir m_dir;
    fs::path m_folder = m_dir / "data";
    fs::path m_file = m_folder / "f";
};

TEST_P(LastMoment, TheNewerContentSurvives) {
    const RaceCase& c = GetParam();
    ASSERT_EQ(::chmod(m_folder.c_str(), c.inPlace ? 0555 : 0755), 0);
    if (c.atReplace && !CanExchange(m_folder))
        GTEST_SKIP() << "this file system cannot swap two names; the last check is all there is";
    StoppingRun run({m_file.string()}, AsUser());
    ASSERT_TRUE(run.Stopped()) << "dirclip ended before its last check";
    if (c.atReplace) {
        ASSERT_TRUE(run.Resume()) << "dirclip ended before its replacement";
    }
    ASSERT_EQ(::chmod(m_folder.c_str(), 0755), 0);  // for a test run by a user
    const Bytes now = c.change(m_file);
    ASSERT_EQ(::chmod(m_folder.c_str(), c.inPlace ? 0555 : 0755), 0);
    const RunResult r = run.Finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("meanwhile"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(m_file), now);
    EXPECT_TRUE(TempFiles(m_folder).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastMoment,
    ::testing::Values(RaceCase{"SavedByRename", false, SaveByRename},
                      RaceCase{"WrittenOver", false, WriteOver},
                      RaceCase{"SavedByRenameInPlace", true, SaveByRename},
                      RaceCase{"WrittenOverInPlace", true, WriteOver},
                      RaceCase{"SavedByRenameKeepingTheTime", false, SaveByRenameKeepingTheTime},
                      RaceCase{"SavedByRenameKeepingTheTimeInPlace", true,
                               SaveByRenameKeepingTheTime},
                      RaceCase{"CopiedOverKeepingTheTime", false, WriteLongerKeepingTheTime},
                      RaceCase{"CopiedOverKeepingTheTimeInPlace", true, WriteLongerKeepingTheTime},
                      RaceCase{"SavedByRenameAtReplace", false, SaveByRename, true},
                      RaceCase{"WrittenOverAtReplace", false, WriteOver, true}),
    [](const auto& test) { return std::string(test.param.name); });

// Left alone at its stops, the same build rewrites the file as the program does.
TEST(LastMomentControl, WithNoChangeTheRunSucceeds) {
    ScratchDir dir;
    WriteBytes(dir / "f", kOld);
    StoppingRun run({(dir / "f").string()});
    ASSERT_TRUE(run.Stopped());
    const RunResult r = run.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "f"), U16(u"old \"one.txt\" text"));
}

}  // namespace
