// Test helpers: UTF-16LE text, a scratch folder, and dirclip run as a
// separate process (by the shared helper in tests/support/child_process.h).
// POSIX only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"

namespace dirclip::testing {

using fennix::testing::Bytes;
using fennix::testing::Cat;
using fennix::testing::ReadBytes;
using fennix::testing::WriteBytes;

// The UTF-16LE bytes of `text`.
Bytes U16(std::u16string_view text);

// A small file with two paths to cut, and what dirclip makes of it. Inline,
// so that the test tables built at start-up find them made.
inline const Bytes kSample = U16(u"x\"C:\\a\\b\\one.txt\"y\"D:\\two\"z");
inline const Bytes kSampleOut = U16(u"x\"one.txt\"y\"two\"z");

using ScratchDir = fennix::fixtures::TempDir;
using RunResult = fennix::testing::ProcessResult;
using fennix::testing::HaveProgram;

// The program under test.
std::string DirclipPath();

// True when the tests run as root, who may set up what a user cannot
// (owners, ACLs, inode flags, mounts).
bool IsRoot();

// The prefix that runs dirclip as a normal user: "nobody" through setpriv
// when we are root, since root's writes ignore permission bits; nothing
// otherwise, the bits already applying to us.
std::vector<std::string> AsUser();
// The uid and gid that AsUser runs as.
uid_t UserId();
gid_t UserGroup();

// Runs `prefix` (setpriv, prlimit...) then dirclip with `args`.
RunResult RunDirclip(const std::vector<std::string>& args,
                     const std::vector<std::string>& prefix = {},
                     const std::string& stdoutPath = {});

// dirclip built to stop itself (SIGSTOP) just before its last check of the
// file, and again just before the new file takes its name, so that a test can
// change the file at either moment.
class StoppingRun {
public:
    StoppingRun(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {});
    ~StoppingRun();
    // Waits for the next stop; false when the program ended instead.
    bool Stopped();
    // Lets it go on from a stop to the next one; false when it ended instead.
    bool Resume();
    // Lets it run to its end, through any further stops.
    RunResult Finish();

private:
    ScratchDir m_logs;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
};

// Names in `dir` that look like dirclip's temporary files.
std::vector<std::string> TempFiles(const std::filesystem::path& dir);

}  // namespace dirclip::testing
