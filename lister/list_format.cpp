/*
 * Turns one file's stream table into tab-separated lines or a JSON object. FormatLines and
 * FormatJsonObject go through the rows and pass each text to the escaper for its place: codes may
 * hold any byte, so theirs leave pure ASCII, while file names keep readable non-ASCII. The extra
 * fields and members come ready-made, are matched to rows by index and are appended unescaped.
 * Nothing is kept between calls.
 */
#include "lister/list_format.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace fennix::lister {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

void AppendUnicodeEscape(std::string& out, unsigned char byte) {
    out += "\\u00";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it
// is not one (overlong forms, surrogates and code points past U+10FFFF
// included).
size_t Utf8SequenceLength(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // `s` must not be empty, as the lead byte is read unchecked.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 followed by less than A0 would be overlong; ED followed by A0 or more would be a
        // surrogate, from U+D800 on.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 starts at U+10000, the first code point that needs four bytes; F4 8F ends at
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed; this must come before the
    // later bytes are read.
    if (s.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// A row's number text as a JSON number; the row holds unsigned decimal
// texts, so anything else is a fault of ours and shows as null.
std::string JsonNumber(const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no sign here and reports overflow, and `ptr` shows whether all was read:
    // "25" stays, while "-1", "25x" and "4294967296" give null.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return "null";
    return text;
}

bool IsStreamRow(const StreamRow& row) {
    return !row.rate.empty() || !row.scale.empty() || !row.length.empty();
}

}  // namespace

std::string EscapeCode(std::string_view code) {
    std::string out;
    out.reserve(code.size());
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            out += c;
        } else {
            AppendHexEscape(out, byte);
        }
    }
    return out;
}

std::string EscapeFileName(std::string_view file) {
    std::string out;
    out.reserve(file.size());
    for (const char c : file) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 on are kept, so UTF-8 passes whole; a tab becomes \x09 and cannot split
        // the line's fields.
        if (byte < 0x20 || byte == 0x7F) {
            AppendHexEscape(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatLines(std::string_view file, const StreamTable& table,
                        const std::vector<std::string>& rowFields) {
    const std::string name = EscapeFileName(file);
    std::string out;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const StreamRow& row = table.rows[i];
        out += name;
        out += '\t';
        out += EscapeCode(row.type);
        out += '\t';
        out += EscapeCode(row.handler);
        out += '\t';
        out += row.rate;
        out += '\t';
        out += row.scale;
        out += '\t';
        out += row.length;
        // No separator is added here, so a rowFields text must begin with its own tab.
        if (i < rowFields.size()) out += rowFields[i];
        out += '\n';
    }
    return out;
}

std::string FailureLine(const std::string& file) {
    return OpenFailureMessage(file);
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        size_t used = 1;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendUnicodeEscape(out, byte);
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if (const size_t length = Utf8SequenceLength(text); length != 0) {
            out.append(text.substr(0, length));
            used = length;
        } else {
            out += "\\ufffd";
        }
        text.remove_prefix(used);
    }
    out += '"';
    return out;
}

std::string JsonCodeString(std::string_view code) {
    std::string out = "\"";
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += c;
        } else {
            AppendUnicodeEscape(out, byte);
        }
    }
    out += '"';
    return out;
}

std::string FormatJsonObject(const std::string& file, const StreamTable& table,
                             const std::vector<std::string>& streamMembers) {
    std::string out = "{\"file\": " + JsonString(file) + ", \"streams\": [";
    bool first = true;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const StreamRow& row = table.rows[i];
        // A row without any of the three numbers carries a message, not a stream. Skipped rows
        // still count in `i`, so streamMembers goes by table row, not by place in the array.
        if (!IsStreamRow(row)) continue;
        if (!first) out += ", ";
        first = false;
        out += "{\"type\": " + JsonCodeString(row.type);
        out += ", \"handler\": " + JsonCodeString(row.handler);
        out += ", \"rate\": " + JsonNumber(row.rate);
        out += ", \"scale\": " + JsonNumber(row.scale);
        out += ", \"length\": " + JsonNumber(row.length);
        if (i < streamMembers.size()) out += ", " + streamMembers[i];
        out += '}';
    }
    out += "], \"error\": ";
    if (table.opened) {
        out += "null";
    } else {
        std::string message = FailureLine(file);
        // Drops the final newline of the line form; the message must not be empty, as pop_back on
        // an empty string is undefined.
        message.pop_back();
        out += JsonString(message);
    }
    out += '}';
    return out;
}

}  // namespace fennix::lister
