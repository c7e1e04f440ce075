// Text from a file (a stream's name, a code) made fit for one line of a
// dialog and its copied text, whatever its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fennix::details {

// Columns a stream's name may take in the details box.
inline constexpr std::size_t kNameColumns = 64;

// `bytes` as UTF-8 for display: UTF-8 where they are UTF-8, every other byte
// as Windows-1252 (Latin-1 with printable characters at 0x80..0x9F). Control
// characters (C0, DEL, C1, line and paragraph separators, bidirectional
// overrides) show as \xHH or \uHHHH, so no text can break a line or turn the
// ones around it. Past `columns` columns (a wide character takes two) the
// rest is cut and an ellipsis ends the text.
std::string DisplayText(std::string_view bytes, std::size_t columns = std::string::npos);

}  // namespace fennix::details
