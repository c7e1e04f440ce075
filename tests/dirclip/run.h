// Test helpers: UTF-16LE text, a scratch folder, and dirclip run as a
// separate process (by the shared helper in tests/support/child_process.h).
// POSIX only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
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

// The parts one after the other.
Bytes Cat(std::initializer_list<Bytes> parts);

using ScratchDir = fennix::fixtures::TempDir;
using RunResult = fennix::testing::ProcessResult;
using fennix::testing::HaveProgram;

// The program under test.
std::string DirclipPath();

// Runs `prefix` (setpriv, prlimit...) then dirclip with `args`.
RunResult RunDirclip(const std::vector<std::string>& args,
                     const std::vector<std::string>& prefix = {},
                     const std::string& stdoutPath = {});

// Names in `dir` that look like dirclip's temporary files.
std::vector<std::string> TempFiles(const std::filesystem::path& dir);

}  // namespace dirclip::testing
