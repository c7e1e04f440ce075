// What fennix-list prints: tab-separated lines, or one JSON array.
// Kept apart from main() so that it is tested without running the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "streams/stream_table.h"

namespace fennix::lister {

// A code text as a line shows it: bytes 0x20..0x7E as they are, every
// other byte as \xHH (lower-case hex), so no code can split a line.
std::string EscapeCode(std::string_view code);

// A file name as a line shows it: control bytes (0x00..0x1F, 0x7F) as
// \xHH, every other byte as it is, so non-ASCII names stay readable.
std::string EscapeFileName(std::string_view file);

// The lines of a file that opened, each ending in '\n':
// FILE<TAB>type<TAB>handler<TAB>rate<TAB>scale<TAB>length, then row i's
// `rowFields[i]` when there is one (the fields that --long adds).
std::string FormatLines(std::string_view file, const StreamTable& table,
                        const std::vector<std::string>& rowFields = {});

// The open-failure message as one line of standard error, ending in '\n'.
std::string FailureLine(const std::string& file);

// A JSON string literal holding `text`. Valid UTF-8 passes through; each
// byte that is not part of valid UTF-8 becomes U+FFFD, so the result is
// always valid JSON.
std::string JsonString(std::string_view text);

// A JSON string literal holding a code's bytes, each as the character of the
// same number (U+0000..U+00FF), so that a reader gets the bytes back exactly;
// the literal itself is pure ASCII.
std::string JsonCodeString(std::string_view code);

// The JSON object of one file: {"file", "streams", "error"}, codes as
// JsonCodeString gives them. The row "Could
// not open any streams" becomes an empty "streams" array; a failed open
// gives an empty array and the message (without its final newline).
// `streamMembers[i]`, when there is one, is added to row i's stream object.
std::string FormatJsonObject(const std::string& file, const StreamTable& table,
                             const std::vector<std::string>& streamMembers = {});

}  // namespace fennix::lister
