// Folders and mounts where the file cannot be replaced: an append-only or
// immutable folder, a file mounted over the name, a folder made append-only
// at the last moment. dirclip must rewrite in place there, leave no
// temporary file it could have removed, and name one it could not. And a
// folder deeper than PATH_MAX, which needs nothing special at all.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "tests/dirclip/run.h"
#include "tests/support/ci_skip.h"

namespace {

namespace fs = std::filesystem;
using namespace dirclip::testing;

ino_t Inode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

// 0, or the errno of setting (or clearing) `flag` on the folder.
int SetFolderFlag(const fs::path& folder, int flag, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int flags = 0;
    int error = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = errno;
    } else {
        flags = on ? flags | flag : flags & ~flag;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
    }
    ::close(fd);
    return error;
}

// A folder whose inode flags can be set: in the scratch folder where its
// file system has them, else on a small ext4 image mounted through a loop
// device. Flags are cleared and the image unmounted afterwards.
class FlaggedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dirclip::testing::IsRoot()) GTEST_SKIP() << "needs root, to set inode flags";
        m_folder = m_dir / "data";
        fs::create_directory(m_folder);
        // Tried for real: some file systems read the flags but refuse to set them.
        if (SetFolderFlag(m_folder, FS_APPEND_FL, true) == 0 &&
            SetFolderFlag(m_folder, FS_APPEND_FL, false) == 0)
            return;
        if (!dirclip::testing::HaveProgram("mkfs.ext4"))
            FENNIX_SKIP_OUTSIDE_CI("no inode flags here, and mkfs.ext4 is missing for an image");
        const fs::path image = m_dir / "image";
        auto run = [](const std::vector<std::string>& argv) {
            const auto r = fennix::testing::RunProcess(argv);
            return r.status == 0;
        };
        fs::create_directory(m_dir / "mnt");
        if (!run({"truncate", "-s", "8M", image.string()}) ||
            !run({"mkfs.ext4", "-q", image.string()}) ||
            !run({"mount", "-o", "loop", image.string(), (m_dir / "mnt").string()}))
            GTEST_SKIP() << "cannot make and mount an ext4 image (no loop device?)";
        m_mounted = true;
        m_folder = m_dir / "mnt" / "data";
        fs::create_directory(m_folder);
    }
    void TearDown() override {
        if (!m_folder.empty()) {
            (void)SetFolderFlag(m_folder, FS_APPEND_FL | FS_IMMUTABLE_FL, false);
        }
        if (m_mounted) (void)::umount2((m_dir / "mnt").c_str(), MNT_DETACH);
    }

    ScratchDir m_dir;
    fs::path m_folder;
    bool m_mounted = false;
};

// No temporary file could be renamed or removed here: in place at once.
TEST_F(FlaggedFolder, AnAppendOnlyOrImmutableFolderGetsTheFileRewrittenInPlace) {
    for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
        const fs::path f = m_folder / "f";
        ASSERT_EQ(SetFolderFlag(m_folder, FS_APPEND_FL | FS_IMMUTABLE_FL, false), 0);
        WriteBytes(f, kSample);
        const ino_t before = Inode(f);
        ASSERT_EQ(SetFolderFlag(m_folder, flag, true), 0);
        const RunResult r = RunDirclip({f.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadBytes(f), kSampleOut);
        EXPECT_EQ(Inode(f), before);
        EXPECT_TRUE(TempFiles(m_folder).empty());
    }
}

// Made append-only while dirclip waits to rename: the rename is refused, the
// temporary file cannot be removed, so the message names it, and the file is
// rewritten in place.
TEST_F(FlaggedFolder, AFolderMadeAppendOnlyAtTheLastMoment) {
    const fs::path f = m_folder / "f";
    WriteBytes(f, kSample);
    const ino_t before = Inode(f);
    dirclip::testing::StoppingRun run({f.string()});
    ASSERT_TRUE(run.Stopped());
    ASSERT_EQ(SetFolderFlag(m_folder, FS_APPEND_FL, true), 0);
    const RunResult r = run.Finish();
    ASSERT_EQ(SetFolderFlag(m_folder, FS_APPEND_FL, false), 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(f), kSampleOut);
    EXPECT_EQ(Inode(f), before);
    const std::vector<std::string> left = TempFiles(m_folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(r.err.find(left[0]), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in place"), std::string::npos) << r.err;
}

// A file mounted over the name, as containers mount configuration files:
// renaming over a mount point is refused (EBUSY).
TEST(BindMount, AFileMountedOverTheNameIsRewrittenInPlace) {
    if (!dirclip::testing::IsRoot()) GTEST_SKIP() << "needs root, to bind-mount a file";
    ScratchDir dir;
    const fs::path source = dir / "source";
    const fs::path f = dir / "f";
    WriteBytes(source, kSample);
    WriteBytes(f, {});
    if (::mount(source.c_str(), f.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    const RunResult r = RunDirclip({f.string()});
    EXPECT_EQ(::umount2(f.c_str(), MNT_DETACH), 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("in place"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(source), kSampleOut);
    EXPECT_TRUE(TempFiles(dir.path()).empty());
}

// Removes `name` in `dir` and everything below it, each step relative to its
// folder's descriptor, as no full path would be accepted.
void RemoveTree(int dir, const char* name) {
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        (void)::unlinkat(dir, name, 0);
        return;
    }
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(fd))) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& n : names) RemoveTree(fd, n.c_str());
    ::close(fd);
    (void)::unlinkat(dir, name, AT_REMOVEDIR);
}

// The current folder lies deeper than PATH_MAX; the file, and a link to it,
// are named relative to it, in a few bytes.
TEST(DeepFolder, PathsLongerThanPathMaxWork) {
    ScratchDir dir;
    const std::string level(250, 'd');
    const int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(top, 0);
    int here = ::dup(top);
    std::size_t depth = 0;
    for (; depth * (level.size() + 1) <= PATH_MAX; ++depth) {
        ASSERT_EQ(::mkdirat(here, level.c_str(), 0755), 0);
        const int next = ::openat(here, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(here);
        here = next;
        ASSERT_GE(here, 0);
    }
    const int saved = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::fchdir(here), 0);
    WriteBytes("f", kSample);
    ASSERT_EQ(::symlink("f", "l"), 0);
    ASSERT_EQ(::symlink(("../" + level + "/f").c_str(), "m"), 0);  // through the folder above
    std::vector<std::string> failures;
    for (const char* arg : {"f", "l", "m"}) {
        WriteBytes("f", kSample);
        const RunResult r = RunDirclip({arg});
        if (r.status != 0 || ReadBytes("f") != kSampleOut) failures.push_back(arg + (": " + r.err));
    }
    const bool stillLink = fs::is_symlink("l");
    ASSERT_EQ(::fchdir(saved), 0);
    ::close(saved);
    ::close(here);
    RemoveTree(top, level.c_str());
    ::close(top);
    EXPECT_EQ(failures, std::vector<std::string>{}) << depth << " levels";
    EXPECT_TRUE(stillLink);
}

}  // namespace
