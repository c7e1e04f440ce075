// Test helper: runs a program as a separate process and captures what it
// prints. POSIX only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fennix::testing {

struct ProcessResult {
    int status = -1;  // the exit status; -1 when the program did not run or was killed
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs argv[0] (looked up on PATH when it has no '/') in folder `cwd` (the
// current one when empty), with standard input read from `input`. A program
// still running after two minutes is killed and counts as not run.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& cwd = {}, const std::string& input = "");

// True when `program` is found on PATH.
bool HaveProgram(const std::string& program);

}  // namespace fennix::testing
