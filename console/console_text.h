// Text for the console: what fennix-list and dirclip print. The platform
// code lives in console_text_posix.cpp and console_text_win32.cpp.
#pragma once

#include <cstdio>
#include <string_view>

namespace fennix::console {

// Writes UTF-8 `text` to `stream` (standard output or error). A Windows
// console gets it as UTF-16 (WriteConsoleW), so a name in any script shows
// as itself whatever the console's code page; a pipe or a file gets the
// bytes as they are. False when not all of it was written, errno then set.
bool Write(std::FILE* stream, std::string_view text);

}  // namespace fennix::console
