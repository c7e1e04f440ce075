/*
 * Turns UTF-16 into UTF-8 in one pass, joining surrogate pairs into one code point before
 * AppendUtf8 picks a length of one to four bytes. Units that are no character on their own become
 * U+FFFD, so no input makes the conversion fail.
 */
#include "text/utf8.h"

#include <cstdint>

namespace fennix::text {

namespace {

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHigh(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLow(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string Utf8FromUtf16(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = std::uint32_t(text[i]);
        if (IsHigh(unit) && i + 1 < text.size() && IsLow(std::uint32_t(text[i + 1]))) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            AppendUtf8(out,
                       0x10000 + ((unit - 0xD800) << 10) + (std::uint32_t(text[i + 1]) - 0xDC00));
            // Steps over the low half, which would otherwise come out again as a lone surrogate.
            ++i;
        } else if (IsHigh(unit) || IsLow(unit) || unit > 0x10FFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace fennix::text
