// Programs run for their output, misbehaving: each ends within its limits
// with the reason, lines come whole whatever the reads, and nothing it
// started outlives it (nor the process that ran it).
#include "codecs/gst/helper_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sample/avi_builder.h"
#include "tests/support/file_contents.h"

namespace fennix::codecs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Neither there nor a zombie waiting for its parent: ended.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// The processes a script wrote to `pids`, once each has ended (up to 5 s
// for a kill to land); those still running.
std::vector<pid_t> StillRunning(const fs::path& pids) {
    std::vector<pid_t> running;
    std::ifstream in(pids);
    for (pid_t pid; in >> pid;) {
        for (int i = 0; i < 500 && !Ended(pid); ++i) std::this_thread::sleep_for(10ms);
        if (!Ended(pid)) running.push_back(pid);
    }
    return running;
}

class HelperProcess : public ::testing::Test {
protected:
    fs::path Script(const std::string& name, const std::string& body) const {
        const fs::path path = m_dir / name;
        testing::WriteWhole(path, "#!/bin/sh\necho $$ >> " + Pids().string() + "\n" + body);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    fs::path Pids() const { return m_dir / "pids"; }

    fixtures::TempDir m_dir;
};

TEST_F(HelperProcess, EachMisbehaviourEndsWithinItsLimits) {
    const std::string pids = Pids().string();
    const HelperLimits limits{.time = 1500ms, .bytes = 8 << 20, .line = 1 << 20};
    const struct {
        const char* what;
        std::string body;
        HelperEnd end;
        std::vector<std::string> lines;  // checked when it ends kDone
    } cases[] = {
        {"answers, its last line without a newline",
         "printf 'a\\nb\\n\\nlast'\n",
         HelperEnd::kDone,
         {"a", "b", "", "last"}},
        {"a line of nearly the bound, in many reads",
         "head -c 900000 /dev/zero | tr '\\0' x; echo; echo end\n",
         HelperEnd::kDone,
         {std::string(900000, 'x'), "end"}},
        {"dies after some output", "printf 'Package: x\\n'\nexit 3\n", HelperEnd::kFailed, {}},
        {"is killed", "kill -9 $$\n", HelperEnd::kFailed, {}},
        {"sleeps, and a child of its own too",
         "sleep 60 &\necho $! >> " + pids + "\necho started\nsleep 60\n",
         HelperEnd::kTimedOut,
         {}},
        {"exits, leaving a child that holds its output",
         "sleep 60 &\necho $! >> " + pids + "\nexit 0\n",
         HelperEnd::kTimedOut,
         {}},
        {"closes its output and lingers", "exec >&-\nsleep 60\n", HelperEnd::kTimedOut, {}},
        {"floods", "yes 'Package: x'\n", HelperEnd::kTooMuch, {}},
        {"prints a 1 GiB line without a newline",
         "head -c 1073741824 /dev/zero\n",
         HelperEnd::kLineTooLong,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Pids());
        const fs::path script = Script("helper", c.body);
        std::vector<std::string> lines;
        // A flood passes its bound long before a slow machine's time limit.
        HelperLimits bound = limits;
        if (c.end == HelperEnd::kTooMuch || c.end == HelperEnd::kLineTooLong) bound.time = 60s;
        const HelperEnd end = RunHelper({script.string()}, bound,
                                        [&lines](std::string_view l) { lines.emplace_back(l); });
        EXPECT_EQ(end, c.end);
        if (c.end == HelperEnd::kDone) {
            EXPECT_EQ(lines, c.lines);
        }
        EXPECT_EQ(StillRunning(Pids()), std::vector<pid_t>{});
    }
    EXPECT_EQ(RunHelper({(m_dir / "not-there").string()}, limits, [](std::string_view) {}),
              HelperEnd::kFailed);
    EXPECT_EQ(HelperEndText(HelperEnd::kTimedOut, "apt-cache", limits),
              "apt-cache did not finish within 1 s");
}

// The dialog closes while apt-cache is still being read on another thread:
// the program's exit ends it and what it started.
TEST_F(HelperProcess, NoHelperOutlivesTheProcessThatRanIt) {
    const std::string pids = Pids().string();
    const fs::path script = Script("helper", "sleep 60 &\necho $! >> " + pids + "\nwait\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::thread([&script] {
            RunHelper({script.string()}, {}, [](std::string_view) {});
        }).detach();
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(pids);
            std::string a, b;
            if (in >> a >> b) break;
            std::this_thread::sleep_for(10ms);
        }
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(Pids());
    std::string a, b;
    ASSERT_TRUE(in >> a >> b) << "the helper never started";
    EXPECT_EQ(StillRunning(Pids()), std::vector<pid_t>{});
}

}  // namespace
}  // namespace fennix::codecs
