// Test helpers: UTF-16LE text, a scratch folder, and dirclip run as a
// separate process.
// POSIX only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dirclip::testing {

using Bytes = std::vector<std::uint8_t>;

// The UTF-16LE bytes of `text`.
Bytes U16(std::u16string_view text);

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

struct RunResult {
    int status = -1;  // exit status; -1 when killed by a signal
    int signal = 0;   // the signal that ended it, if any
    std::string out;
    std::string err;
};

// The program under test.
std::string DirclipPath();

// Starts argv[0] (looked up on PATH) with its output into the two files;
// standard input is /dev/null.
pid_t Start(const std::vector<std::string>& argv, const std::filesystem::path& out,
            const std::filesystem::path& err);

// Waits for `pid`; killed with SIGKILL after a minute, so a hang fails the
// test instead of stopping the suite.
RunResult Wait(pid_t pid, const std::filesystem::path& out, const std::filesystem::path& err);

// Runs `prefix` (setpriv, prlimit...) then dirclip with `args`.
RunResult RunDirclip(const std::vector<std::string>& args,
                     const std::vector<std::string>& prefix = {},
                     const std::string& stdoutPath = {});

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// Names in `dir` that look like dirclip's temporary files.
std::vector<std::string> TempFiles(const std::filesystem::path& dir);

// True when `program` is on PATH.
bool HaveProgram(const std::string& program);

}  // namespace dirclip::testing
