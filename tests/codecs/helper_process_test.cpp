// Programs run for their output, misbehaving: each ends within its limits
// with the reason, lines come whole whatever the reads, and nothing it
// started outlives it (nor the process that ran it).
#include "codecs/gst/helper_process.h"
#include "codecs/gst/install_helper.h"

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
    // A stat file that cannot be opened or gives no line means the pid is gone: the process has
    // ended and been reaped.
    if (!std::getline(stat, line)) return true;
    // The command name stands in parentheses and may itself hold a space or a ')', so the last ')'
    // is sought. The state letter comes two places after it: in "1234 (sh) Z 1" the ')' is at
    // index 8 and the Z at 10.
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// The processes a script wrote to `pids`, once each has ended (up to 5 s
// for a kill to land); those still running.
std::vector<pid_t> StillRunning(const fs::path& pids) {
    // A pids file that is not there gives an empty answer, just as when each process has ended. A
    // test that must know its script ran has to read the file itself.
    std::vector<pid_t> running;
    std::ifstream in(pids);
    for (pid_t pid; in >> pid;) {
        // The 500 waits of 10 ms are counted afresh for each pid, so a list of two may take 10 s.
        for (int i = 0; i < 500 && !Ended(pid); ++i) std::this_thread::sleep_for(10ms);
        if (!Ended(pid)) running.push_back(pid);
    }
    return running;
}

class HelperProcess : public ::testing::Test {
protected:
    // Writes a shell script that appends its own pid to the pids file before the body runs, so the
    // first word there is the script's and a body may add its children's after it. The body runs
    // in that same shell: "kill -9 $$" there kills the recorded pid.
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
    // The line bound is 1048576 bytes, so the case of 900000 characters just fits. It is also
    // below the 8 MiB bound for the whole output, so an endless line meets the line bound first.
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
        // Script only appends, so without this the pids of earlier cases would be looked up again,
        // when the system may have given them to other processes.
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
    // A program that cannot be started is reported by the same result as one that dies.
    EXPECT_EQ(RunHelper({(m_dir / "not-there").string()}, limits, [](std::string_view) {}),
              HelperEnd::kFailed);
    // The text gives whole seconds, rounded down: 1500 ms reads as 1 s.
    EXPECT_EQ(HelperEndText(HelperEnd::kTimedOut, "apt-cache", limits),
              "apt-cache did not finish within 1 s");
}

// The dialog closes while apt-cache is still being read on another thread:
// the program's exit ends it and what it started.
TEST_F(HelperProcess, NoHelperOutlivesTheProcessThatRanIt) {
    const std::string pids = Pids().string();
    // The final wait keeps the script alive beside its sleeping child, so both are still running
    // when the process that ran them exits.
    const fs::path script = Script("helper", "sleep 60 &\necho $! >> " + pids + "\nwait\n");
    // The exit under test has to be that of a whole process, so a forked child runs the helper and
    // the test itself stays behind to look at what is left.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Detached, so that the exit below comes while RunHelper is still busy. The reference to
        // script stays good because std::exit does not unwind the stack it lives on.
        std::thread([&script] {
            RunHelper({script.string()}, {}, [](std::string_view) {});
        }).detach();
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(pids);
            std::string a, b;
            // Two words mean that both the script and its sleep have started. Leaving sooner could
            // miss the second one.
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
    // Without this check a helper that never ran would pass, as an empty pids file leaves nothing
    // to find running.
    ASSERT_TRUE(in >> a >> b) << "the helper never started";
    EXPECT_EQ(StillRunning(Pids()), std::vector<pid_t>{});
}

// The plugin installer: its exit status says what happened; a limit or a
// death is a failure; it hears the user's language and the request whole.
TEST_F(HelperProcess, InstallHelperSaysWhatItAnsweredWithinItsLimits) {
    const std::string pids = Pids().string();
    const std::string args = (m_dir / "args").string();
    const HelperLimits limits{.time = 1500ms, .bytes = 8 << 20, .line = 1 << 20};
    // Exit statuses 0 and 3 count as installed, 1 as not found, 4 as declined and 2 as failed.
    // Several misbehaving bodies end in "exit 0", so a limit that only stopped the inner command
    // and then went by the script's status would show up as kInstalled.
    const struct {
        const char* what;
        std::string body;
        InstallOutcome outcome;
    } cases[] = {
        {"installs", "for a in \"$@\"; do echo \"$a\"; done > " + args + "\nexit 0\n",
         InstallOutcome::kInstalled},
        {"installs a part", "exit 3\n", InstallOutcome::kInstalled},
        {"finds no package", "exit 1\n", InstallOutcome::kNotFound},
        {"the user declines", "exit 4\n", InstallOutcome::kDeclined},
        {"fails", "exit 2\n", InstallOutcome::kFailed},
        {"is killed", "kill -9 $$\n", InstallOutcome::kFailed},
        {"keeps the user's language", "[ \"$LC_ALL\" = fr_FR.UTF-8 ] || exit 2\n",
         InstallOutcome::kInstalled},
        {"sleeps, and a child of its own too",
         "sleep 60 &\necho $! >> " + pids + "\nsleep 60\nexit 0\n", InstallOutcome::kFailed},
        {"floods", "yes 'Installing...'\nexit 0\n", InstallOutcome::kFailed},
        {"prints a 1 GiB line without a newline", "head -c 1073741824 /dev/zero\nexit 0\n",
         InstallOutcome::kFailed},
    };
    const char* const language = std::getenv("LC_ALL");
    // Copied before setenv, which may overwrite or free the text getenv points to. Afterwards the
    // pointer is only compared with null, to tell an unset variable from an empty one.
    const std::string saved = language != nullptr ? language : "";
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Pids());
        const fs::path script = Script("installer", c.body);
        HelperLimits bound = limits;
        // Only the sleeping case is meant to run out of time. The others get 60 s, so that a slow
        // machine does not turn an expected answer into a time-out.
        if (c.body.find("sleep") == std::string::npos) bound.time = 60s;
        EXPECT_EQ(RunInstallHelper(script.string(), {"gstreamer|1.0|fennix|H.264|decoder-x", "b c"},
                                   bound),
                  c.outcome);
        EXPECT_EQ(StillRunning(Pids()), std::vector<pid_t>{});
    }
    if (language != nullptr)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    // Written by the first case alone, one argument to a line. That "b c" stays on one line shows
    // that the request is not split at its space.
    EXPECT_EQ(testing::ReadWhole(args), "gstreamer|1.0|fennix|H.264|decoder-x\nb c\n");
    // An installer that is not there is a failure, not kNotFound, which stands for a missing
    // package.
    EXPECT_EQ(RunInstallHelper((m_dir / "not-there").string(), {"x"}, limits),
              InstallOutcome::kFailed);
}

// Fennix closes while the installer is still open: the program's exit ends
// it and what it started.
TEST_F(HelperProcess, NoInstallHelperOutlivesTheProcessThatStartedIt) {
    const std::string pids = Pids().string();
    const fs::path script = Script("installer", "sleep 60 &\necho $! >> " + pids + "\nwait\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("GST_INSTALL_PLUGINS_HELPER", script.c_str(), 1);
        const bool started = StartInstallHelper({"gstreamer|1.0|x"}, [](InstallOutcome) {});
        // A second install waits for the first to end.
        const bool second = StartInstallHelper({"gstreamer|1.0|y"}, [](InstallOutcome) {});
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(pids);
            std::string a, b;
            if (in >> a >> b) break;
            std::this_thread::sleep_for(10ms);
        }
        // The child's own checks reach the parent only through this status: 0 needs the first
        // install accepted and the second refused.
        std::exit(started && !second ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(Pids());
    std::string a, b;
    ASSERT_TRUE(in >> a >> b) << "the installer never started";
    EXPECT_EQ(StillRunning(Pids()), std::vector<pid_t>{});
}

}  // namespace
}  // namespace fennix::codecs
