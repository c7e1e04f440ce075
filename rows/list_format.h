// What fennix-list prints: tab-separated lines, or JSON objects.
// Kept apart from main() so that it is tested without running the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/registry/codec_registry.h"
#include "rows/file_listing.h"
#include "streams/stream_format.h"

namespace fennix::lister {

// A code text as a line shows it: bytes 0x20..0x7E as they are, except the
// backslash, every other byte as \xHH (lower-case hex), so no code can split
// a line and every escape reads back to one byte.
std::string EscapeCode(std::string_view code);

// A file name as a line or a message shows it: control bytes (0x00..0x1F,
// 0x7F, and the C1 controls: bytes 0x80..0x9F outside a UTF-8 character and
// U+0080..U+009F) and the backslash as \xHH, every other byte as it is, so
// non-ASCII names stay readable. On Windows the backslash, the folder
// separator there, stays as it is.
std::string EscapeFileName(std::string_view file);

// The lines of a file that opened, each ending in '\n':
// FILE<TAB>type<TAB>handler<TAB>rate<TAB>scale<TAB>length; with `codecs`
// (--long: the answers for listing.streams, empty when no registry loaded)
// three more fields, format code, codec name and decoder.
std::string FormatLines(const FileListing& listing,
                        const std::vector<codecs::CodecInfo>* codecs = nullptr);

// The open-failure message for standard error, the name escaped, ending in '\n'.
std::string FailureLine(std::string_view file);
// As above, naming the container and the reason for a file recognised as
// MP4 or Matroska (RefusalMessage).
std::string FailureLine(std::string_view file, const StreamTable& table);

// The line that -v prints after the failure message, ending in '\n'.
std::string ReasonLine(std::string_view reason);

// A JSON string literal holding `text`. Valid UTF-8 passes through (C1
// controls as \u0080..\u009f); each byte B that is not part of valid UTF-8
// becomes the lone surrogate \udcB (\udc80..\udcff), so the bytes read back
// exactly and the literal is always well-formed JSON.
std::string JsonString(std::string_view text);

// A JSON string literal holding a code's bytes, each as the character of the
// same number (U+0000..U+00FF), so that a reader gets the bytes back exactly;
// the literal itself is pure ASCII.
std::string JsonCodeString(std::string_view code);

// A stream's "format" value: null when the format chunk is missing or short,
// {} for stream types whose format is not decoded.
std::string FormatJsonFormat(const StreamFormat& format);

// The JSON object of one file: {"file", "streams", "health", "error",
// "reason"}. A file without streams has an empty "streams" array; a refused
// one also has a null "health" and the message (without its final newline).
// With `codecs` (as for FormatLines) each stream also gets its "codec" object.
std::string FormatJsonObject(const FileListing& listing,
                             const std::vector<codecs::CodecInfo>* codecs = nullptr);

}  // namespace fennix::lister
