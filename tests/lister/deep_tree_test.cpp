// fennix-list -r on trees whose depth or names pass what a path can hold:
// the walk goes from folder to folder by descriptor, so neither PATH_MAX nor
// the depth stops it, and it keeps few descriptors open however deep it goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"

namespace fennix {
namespace {

using testing::ProcessResult;

const std::string kLister = FENNIX_LIST_PATH;

// A fixture file whose handler is its level's number, written at `fd`.
bool WriteAviAt(int folder, const char* name, int level) {
    fixtures::AviSpec spec;
    fixtures::StreamSpec stream;
    stream.handler = fixtures::FourCc("H" + std::to_string(level % 1000));
    stream.length = std::uint32_t(level);
    spec.streams = {stream};
    const fixtures::Bytes bytes = fixtures::BuildAvi(spec).bytes;
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && written;
}

std::string Line(const std::string& shown, int level) {
    return shown + "\tvids\tH" + std::to_string(level % 1000) + "\t25\t1\t" +
           std::to_string(level) + "\n";
}

// tree/ NAME/ NAME/ ... `depth` folders deep, each holding f.avi, made and
// removed by descriptor: no path to the bottom needs to fit PATH_MAX.
class DeepTree : public ::testing::Test {
protected:
    void Make(const std::string& name, int depth) {
        m_name = name;
        m_depth = depth;
        ASSERT_EQ(::mkdir((m_dir / "tree").c_str(), 0755), 0);
        int fd = ::open((m_dir / "tree").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int level = 0; level < depth; ++level) {
            ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << level;
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            ASSERT_GE(fd = sub, 0) << level;
            ASSERT_TRUE(WriteAviAt(fd, "f.avi", level + 1));
        }
        ::close(fd);
    }
    void TearDown() override {
        if (m_depth == 0) return;
        int fd = ::open((m_dir / "tree").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < m_depth && fd >= 0; ++level) {
            const int sub = ::openat(fd, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = sub;
        }
        for (int level = m_depth; level > 0 && fd >= 0; --level) {
            ::unlinkat(fd, "f.avi", 0);
            const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = parent;
            if (fd >= 0) ::unlinkat(fd, m_name.c_str(), AT_REMOVEDIR);
        }
        if (fd >= 0) ::close(fd);
    }

    // What the listing of the whole tree must be: where NAME sorts before
    // "f.avi", the deepest file comes first.
    std::string Expected() const {
        std::string out, shown = "tree";
        for (int level = 1; level <= m_depth; ++level) {
            shown += "/" + m_name;
            const std::string line = Line(shown + "/f.avi", level);
            out = m_name < "f.avi" ? line + out : out + line;
        }
        return out;
    }

    // Runs fennix-list under `limits` (ulimit options); a walk that hangs or
    // crawls (the depth cubed) is stopped well before the suite's own timeout.
    ProcessResult Run(const std::string& limits, const std::string& args) {
        const std::string script = limits + " && exec \"$0\" " + args;
        const auto out = m_dir / "out", err = m_dir / "err";
        const pid_t pid =
            testing::StartProcess({"sh", "-c", script, kLister}, out, err, m_dir.path());
        return testing::WaitProcess(pid, out, err, std::chrono::seconds(30));
    }

    fixtures::TempDir m_dir;
    std::string m_name;
    int m_depth = 0;
};

TEST_F(DeepTree, NamesPastPathMaxAreWalkedAndListed) {
    Make(std::string(253, 'n'), 20);
    ASSERT_GT(20 * 254, PATH_MAX);
    for (const char* jobs : {"-j1", "-j4"}) {
        const ProcessResult result = Run("ulimit -n 64", std::string("-r ") + jobs + " tree");
        EXPECT_EQ(result.err, "") << jobs;
        EXPECT_EQ(result.status, 0) << jobs;
        EXPECT_EQ(result.out, Expected()) << jobs;
    }
}

// A thousand levels with a file in each: every file keeps its folder open
// until it is read, so the walk must let go of folders to stay within 64
// descriptors, and opens them again on the way back up.
TEST_F(DeepTree, AThousandLevelsWithFewDescriptors) {
    Make("d", 1000);
    for (const char* limits : {"ulimit -n 64", "true"}) {
        for (const char* args : {"-r -j1 tree", "-r tree", "-r -j16 --json tree"}) {
            const ProcessResult result = Run(limits, args);
            const std::string what = std::string(limits) + " " + args;
            EXPECT_EQ(result.err, "") << what;
            EXPECT_EQ(result.status, 0) << what;
            if (std::string(args).find("json") != std::string::npos) {
                EXPECT_NE(result.out.find("/d/f.avi\""), std::string::npos) << what;
            } else {
                EXPECT_EQ(result.out, Expected()) << what;
            }
        }
    }
}

}  // namespace
}  // namespace fennix
