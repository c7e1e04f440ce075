// The program's arguments and the names a folder walk finds, as paths to
// open and texts to print. The platform code lives in command_line_posix.cpp
// and command_line_win32.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lister/list_options.h"

namespace fennix::lister {

// The arguments after the program's name. On Windows they are read as
// UTF-16, so any file name opens, whatever the ANSI code page.
std::vector<FileArgument> CommandLineArguments(int argc, char** argv);

// The text that shows `path`: its own bytes, or UTF-8 from UTF-16 on Windows.
std::string ShownPath(const std::filesystem::path& path);

// The same for a name alone, as a folder lists it; on POSIX a copy, with no
// path made on the way.
std::string ShownName(const std::filesystem::path::string_type& name);

}  // namespace fennix::lister
