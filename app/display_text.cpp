/*
 * Turns arbitrary bytes into one printable UTF-8 line. DisplayText takes one character at a time:
 * DecodeUtf8 reads it, or a single byte falls back to Windows-1252, then it is escaped or
 * re-encoded and its columns are counted. A piece is added whole or not at all, so a cut never
 * splits an escape or a UTF-8 sequence.
 */
#include "app/display_text.h"

#include <cstdint>

namespace fennix::details {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Zero can serve as the mark because the table is read only for bytes that fail to decode; a real
// NUL byte decodes as ASCII and never gets there.
constexpr char32_t kUndefined = 0;

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined stay controls.
constexpr char32_t kWindows1252[32] = {
    0x20AC,     kUndefined, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,
};

// The code point of the well-formed UTF-8 sequence at the start of `s` and
// its length, or length 0 (overlong forms, surrogates, past U+10FFFF).
struct Decoded {
    char32_t point = 0;
    std::size_t length = 0;
};

// `s` must not be empty, as the lead byte is read unchecked. E2 80 A6 gives 0x02, then 0x80, then
// 0x2026, with length 3.
Decoded DecodeUtf8(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        // Only the second byte's range depends on the lead: the raised lower bounds exclude
        // overlong forms, the reduced upper bounds exclude surrogates and points past U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    if (s.size() < length || byte(1) < low || byte(1) > high) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return {};
        point = point << 6 | (byte(i) & 0x3F);
    }
    return {point, length};
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Escape(char32_t c) {
    std::string out = c < 0x100 ? "\\x" : "\\u";
    for (int shift = c < 0x100 ? 4 : 12; shift >= 0; shift -= 4)
        out += kHexDigits[c >> shift & 0xF];
    return out;
}

}  // namespace

std::string DisplayText(std::string_view bytes, std::size_t columns) {
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    std::string out;
    std::size_t used = 0;
    while (!bytes.empty()) {
        Decoded d = DecodeUtf8(bytes);
        if (d.length == 0) {
            const auto byte = static_cast<unsigned char>(bytes[0]);
            // ASCII always decodes, so the byte is at least 0x80 and the index stays within 0..31.
            // Consuming a single byte lets decoding resume at the next one. 0x80 becomes the euro
            // sign; 0x81 is undefined, keeps its value and is shown as \x81.
            d = {byte >= 0xA0 ? char32_t{byte} : kWindows1252[byte - 0x80], 1};
            if (d.point == kUndefined) d.point = byte;
        }
        std::string piece;
        if (IsControl(d.point)) {
            piece = Escape(d.point);
        } else {
            AppendUtf8(piece, d.point);
        }
        // An escape counts its own characters, four or six columns.
        const std::size_t width = IsControl(d.point) ? piece.size() : IsWide(d.point) ? 2 : 1;
        bytes.remove_prefix(d.length);
        // The last column is kept for the ellipsis unless the text ends here.
        const std::size_t room = bytes.empty() || columns == 0 ? columns : columns - 1;
        // With 4 columns "abcd" fits whole, but "abcde" stops at the d (3 + 1 > 3) and gives "abc"
        // and the ellipsis. With 0 columns, any non-empty text becomes the ellipsis alone, and the
        // test on `columns` above keeps the subtraction from wrapping.
        if (columns != std::string::npos && used + width > room) {
            out += kEllipsis;
            break;
        }
        out += piece;
        used += width;
    }
    return out;
}

}  // namespace fennix::details
