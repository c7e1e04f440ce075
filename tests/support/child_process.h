// Test helper: runs a program as a separate process and captures what it
// prints. POSIX only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fennix::testing {

struct ProcessResult {
    int status = -1;  // the exit status; -1 when the program did not run or was killed
    int signal = 0;   // the signal that ended it, if any
    std::string out;  // standard output
    std::string err;  // standard error
};

// Starts argv[0] (looked up on PATH when it has no '/') in folder `cwd` (the
// current one when empty), standard input read from `in`, standard output
// and error written to the files `out` and `err`. -1 when it cannot start.
pid_t StartProcess(const std::vector<std::string>& argv, const std::filesystem::path& out,
                   const std::filesystem::path& err, const std::filesystem::path& cwd = {},
                   const std::filesystem::path& in = "/dev/null");

// Waits for `pid`, then reads its two output files. A program still running
// after `limit` is killed, so that a hang fails its test instead of stopping
// the suite.
ProcessResult WaitProcess(pid_t pid, const std::filesystem::path& out,
                          const std::filesystem::path& err,
                          std::chrono::seconds limit = std::chrono::minutes(2));

// Runs argv[0] as StartProcess does, with standard input read from `input`.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& cwd = {}, const std::string& input = "");

// True when `program` is found on PATH.
bool HaveProgram(const std::string& program);

}  // namespace fennix::testing
