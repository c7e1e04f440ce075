// Text from other encodings into UTF-8, the encoding of every string the
// programs print or show.
#pragma once

#include <string>
#include <string_view>

namespace fennix::text {

// UTF-8 of a UTF-16 text (Windows' names and messages). A lone surrogate,
// which NTFS names may hold, becomes U+FFFD instead of failing the whole.
std::string Utf8FromUtf16(std::wstring_view text);

}  // namespace fennix::text
