/*
 * Renders a FileListing as tab-separated lines, a JSON object or CSV rows, each with its own
 * escaping rules. The escapers at the top work on raw bytes, so names and codes that are not valid
 * UTF-8 still give well-defined output. The formatters walk the streams or rows by index and pair
 * each with the codec answer at the same index; a null `codecs` leaves the codec details out. A
 * refused file gives null health in JSON and, in both JSON and CSV, an error and a reason.
 */
#include "rows/list_format.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "codecs/lookup/format_code.h"
#include "rows/codec_fields.h"
#include "rows/facts_fields.h"

namespace fennix::lister {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    // The high half of the byte comes first, so 0x1f is written as \x1f.
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

void AppendUnicodeEscape(std::string& out, unsigned char byte, const char* high = "00") {
    // `high` is the upper byte of the code unit: "00" gives U+0000 to U+00FF, and "dc" gives
    // U+DC00 to U+DCFF.
    out += "\\u";
    out += high;
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it
// is not one (overlong forms, surrogates and code points past U+10FFFF
// included).
size_t Utf8SequenceLength(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // The first byte is read without a size check, so `s` must not be empty; both callers loop
    // only while text is left.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length;
    // These bounds apply to the second byte alone, and the lead byte narrows them below: E0 needs
    // at least A0 and F0 at least 90, which shuts out overlong forms; ED stops at 9F, which shuts
    // out surrogates; F4 stops at 8F, which ends the range at U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, and the check must come
    // before the later bytes are read.
    if (s.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

void AppendMember(std::string& out, std::string_view name, std::string_view value) {
    // Looking at the last character, not at the length, lets this work for an object nested inside
    // longer text. `out` must not be empty and `value` must already be JSON.
    if (out.back() != '{') out += ", ";
    out += '"';
    out += name;
    out += "\": ";
    out += value;
}

template <typename Number>
void AppendNumber(std::string& out, std::string_view name, Number value) {
    AppendMember(out, name, std::to_string(value));
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string EscapeCode(std::string_view code) {
    std::string out;
    out.reserve(code.size());
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5c, so a code that really holds the four characters
        // \x41 cannot be confused with an escaped byte.
        if (byte >= 0x20 && byte <= 0x7E && byte != '\\') {
            out += c;
        } else {
            AppendHexEscape(out, byte);
        }
    }
    return out;
}

std::string EscapeFileName(std::string_view file) {
    // Where the backslash separates folders no name can hold one: it needs no escape.
    constexpr bool kEscapeBackslash = std::filesystem::path::preferred_separator != '\\';
    // Most names are printable ASCII: copied whole, with no look at each byte's sequence.
    if (std::all_of(file.begin(), file.end(), [](char c) {
            // Bytes from 0x80 up fail this test whether char is signed or not: they are either
            // negative or above 0x7E.
            return c >= 0x20 && c <= 0x7E && (c != '\\' || !kEscapeBackslash);
        }))
        return std::string(file);
    std::string out;
    out.reserve(file.size());
    while (!file.empty()) {
        const auto byte = static_cast<unsigned char>(file[0]);
        // Length 0 marks a byte that starts no valid sequence. It is handled alone, which is why
        // the steps below use at least 1; without that the loop would never advance.
        const size_t length = byte < 0x80 ? 1 : Utf8SequenceLength(file);
        // C1 controls drive a terminal as C0 ones do (0x9B and U+009B are
        // CSI); other bytes past ASCII stay, so names in any script read.
        const bool c1 =
            (length == 0 && byte <= 0x9F) ||
            (length == 2 && byte == 0xC2 && static_cast<unsigned char>(file[1]) <= 0x9F);
        // A lone 9B becomes \x9b and the pair C2 9B becomes \xc2\x9b, while a lone E9 is copied as
        // it is. A tab or newline in a name is escaped as well, so it cannot split the line or add
        // a field.
        if (byte < 0x20 || byte == 0x7F || (byte == '\\' && kEscapeBackslash) || c1) {
            for (size_t i = 0; i < std::max<size_t>(length, 1); ++i)
                AppendHexEscape(out, static_cast<unsigned char>(file[i]));
        } else {
            out.append(file.substr(0, std::max<size_t>(length, 1)));
        }
        file.remove_prefix(std::max<size_t>(length, 1));
    }
    return out;
}

std::string FormatLines(const FileListing& listing, const std::vector<codecs::CodecInfo>* codecs) {
    const std::string name = EscapeFileName(listing.shown);
    std::string out;
    // The table's rows drive the loop, so a table without rows gives empty text.
    for (size_t i = 0; i < listing.table.rows.size(); ++i) {
        const StreamRow& row = listing.table.rows[i];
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
        // A null `codecs` means no extra fields at all; a list shorter than the streams still
        // gives the fields, through a null answer for that stream.
        if (codecs != nullptr) {
            // A row without a stream keeps the same number of fields.
            out += i < listing.streams.size()
                       ? LongLineFields(listing.streams[i],
                                        i < codecs->size() ? &(*codecs)[i] : nullptr)
                       : "\t\t\t";
        }
        out += '\n';
    }
    return out;
}

std::string FailureLine(std::string_view file) {
    // The name is escaped before it goes into the message, so the message's own characters are
    // left alone.
    return OpenFailureMessage(EscapeFileName(file));
}

std::string FailureLine(std::string_view file, const StreamTable& table) {
    return RefusalMessage(EscapeFileName(file), table);
}

std::string ReasonLine(std::string_view reason) {
    // A reason gets the same escaping as a name: a newline inside it shows as \x0a and the reason
    // stays on one line.
    return "  reason: " + EscapeFileName(reason) + "\n";
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        // Stays 1 for every case except a well-formed multi-byte sequence, so after a bad byte the
        // reading resumes at the very next one.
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
            const auto second = static_cast<unsigned char>(text[1]);
            if (byte == 0xC2 && second <= 0x9F) {
                AppendUnicodeEscape(out, second);  // a C1 control
            } else {
                out.append(text.substr(0, length));
            }
            used = length;
        } else {
            // The lone surrogate U+DC00 + byte: no UTF-8 text holds one, so
            // the bytes read back exactly.
            AppendUnicodeEscape(out, byte, "dc");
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

std::string FormatJsonFormat(const StreamFormat& format) {
    // Only an unknown kind gives null; a kind that is neither video nor audio would give an empty
    // object.
    if (format.kind == FormatKind::kUnknown) return "null";
    std::string out = "{";
    if (format.kind == FormatKind::kVideo) {
        const VideoFormat& video = format.video;
        AppendMember(out, "compression", JsonCodeString(CodeText(video.compression)));
        AppendNumber(out, "width", video.width);
        AppendNumber(out, "height", video.height);
        AppendNumber(out, "bit_count", video.bitCount);
    } else if (format.kind == FormatKind::kAudio) {
        const AudioFormat& audio = format.audio;
        AppendNumber(out, "tag", audio.formatTag);
        AppendNumber(out, "channels", audio.channels);
        AppendNumber(out, "samples_per_sec", audio.samplesPerSec);
        AppendNumber(out, "avg_bytes_per_sec", audio.avgBytesPerSec);
        AppendNumber(out, "block_align", audio.blockAlign);
        AppendNumber(out, "bits_per_sample", audio.bitsPerSample);
        // The tag is null both when the format has no extensible part and when that part yields no
        // tag.
        const bool tagged = audio.extensible && audio.extensible->subFormatTag;
        AppendMember(out, "subformat_tag",
                     tagged ? std::to_string(*audio.extensible->subFormatTag) : "null");
    }
    out += '}';
    return out;
}

namespace {

std::string FormatJsonHealth(const FileHealth& health) {
    std::string out = "{";
    AppendNumber(out, "declared_size", health.declaredSize);
    AppendNumber(out, "actual_size", health.actualSize);
    AppendMember(out, "cut_short", JsonBool(health.cutShort));
    AppendMember(out, "has_idx1", JsonBool(health.hasIdx1));
    AppendMember(out, "has_odml_index", JsonBool(health.hasOdmlIndex));
    AppendNumber(out, "avix_count", health.avixCount);
    // An AVI's health keeps its fields as they were; the others say which they are.
    if (health.container != Container::kAvi)
        AppendMember(out, "container", JsonString(ContainerName(health.container)));
    // Each container adds only its own members, so a reader should look at "container" before
    // expecting them; an object without that member describes an AVI.
    if (health.container == Container::kMp4) {
        AppendMember(out, "movie_header_missing", JsonBool(health.movieHeaderMissing));
        AppendMember(out, "movie_header_at_end", JsonBool(health.movieHeaderAtEnd));
        AppendMember(out, "fragmented", JsonBool(health.fragmented));
    } else if (health.container == Container::kMatroska) {
        AppendMember(out, "unknown_size", JsonBool(health.unknownSize));
        // Null means nobody looked for cues, which must stay distinct from false, meaning they
        // were looked for and not found present.
        AppendMember(out, "cues",
                     health.cues == CuesState::kNotLookedFor
                         ? "null"
                         : JsonBool(health.cues == CuesState::kPresent));
    } else if (health.container == Container::kMpegTs) {
        AppendMember(out, "program_map_missing", JsonBool(health.programMapMissing));
        AppendNumber(out, "continuity_errors", health.continuityErrors);
    } else if (health.container == Container::kAsf) {
        AppendMember(out, "seek_index", JsonBool(health.hasSeekIndex));
    }
    out += '}';
    return out;
}

}  // namespace

std::string FormatJsonObject(const FileListing& listing,
                             const std::vector<codecs::CodecInfo>* codecs) {
    std::string out = "{";
    AppendMember(out, "file", JsonString(listing.shown));
    // The array is built in place in `out`, so its opening is written by hand and AppendMember
    // takes over again once it is closed.
    out += ", \"streams\": [";
    for (size_t i = 0; i < listing.streams.size(); ++i) {
        const StreamInfo& stream = listing.streams[i];
        if (i != 0) out += ", ";
        out += '{';
        // The row's texts: an MP4 or Matroska track's codes need not fit four bytes.
        const bool hasRow = i < listing.table.rows.size();
        AppendMember(
            out, "type",
            JsonCodeString(hasRow ? listing.table.rows[i].type : CodeText(stream.fccType)));
        AppendMember(
            out, "handler",
            JsonCodeString(hasRow ? listing.table.rows[i].handler : CodeText(stream.fccHandler)));
        AppendNumber(out, "rate", stream.rate);
        AppendNumber(out, "scale", stream.scale);
        AppendNumber(out, "length", stream.length);
        AppendMember(out, "format", FormatJsonFormat(stream.format));
        if (codecs != nullptr) {
            out += ", ";
            // A stream beyond the end of `codecs` gets a null codec, but its facts are still
            // written, since they come from the stream itself.
            out += CodecJsonMember(i < codecs->size() ? &(*codecs)[i] : nullptr);
            out += ", " + FactsJsonMember(stream);
        }
        out += '}';
    }
    out += ']';
    const bool opened = listing.table.opened;
    AppendMember(out, "health", opened ? FormatJsonHealth(listing.health) : "null");
    if (opened) {
        AppendMember(out, "error", "null");
        AppendMember(out, "reason", "null");
    } else {
        // The name goes in unescaped because JsonString escapes the whole message afterwards;
        // escaping it here too would double its backslashes.
        std::string message = OpenFailureMessage(listing.shown);
        // Drops the message's last character so that the value does not end as a line does. The
        // message must not be empty, as pop_back on an empty string is undefined.
        message.pop_back();
        AppendMember(out, "error", JsonString(message));
        AppendMember(out, "reason",
                     listing.table.reason.empty() ? "null" : JsonString(listing.table.reason));
    }
    out += '}';
    return out;
}

std::string CsvField(std::string_view text) {
    // Only a comma, a quote, CR or LF forces quoting. Inner quotes are doubled, so a"b becomes
    // "a""b" with the outer quotes included.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CsvHeader() {
    std::string out;
    for (const char* column : kCsvColumns) {
        if (!out.empty()) out += ',';
        out += column;
    }
    return out + "\r\n";
}

namespace {

// Where each field sits in kCsvColumns.
enum CsvColumn : std::size_t {
    kFile,
    kContainer,
    kType,
    kHandler,
    kRate,
    kScale,
    kLength,
    kFormatCode,
    kCodecId,
    kCodecName,
    kPlaysHere,
    kDecoder,
    kPackage,
    kDeclaredSize,
    kActualSize,
    kCutShort,
    kHasIdx1,
    kHasOdmlIndex,
    kAvixCount,
    kMovieHeaderMissing,
    kMovieHeaderAtEnd,
    kFragmented,
    kUnknownSize,
    kCues,
    kError,
    kReason,
    kCsvColumnCount
};
// Stops the build when a column is added to one list only. It compares counts, not order, so a
// swap in either list must be matched by hand in the other.
static_assert(kCsvColumnCount == std::size(kCsvColumns));

// The health fields, from declared_size on: those of another container stay empty.
void FillCsvHealth(const FileHealth& health, std::string* fields) {
    fields[kDeclaredSize] = std::to_string(health.declaredSize);
    fields[kActualSize] = std::to_string(health.actualSize);
    fields[kCutShort] = JsonBool(health.cutShort);
    fields[kHasIdx1] = JsonBool(health.hasIdx1);
    fields[kHasOdmlIndex] = JsonBool(health.hasOdmlIndex);
    fields[kAvixCount] = std::to_string(health.avixCount);
    if (health.container == Container::kMp4) {
        fields[kMovieHeaderMissing] = JsonBool(health.movieHeaderMissing);
        fields[kMovieHeaderAtEnd] = JsonBool(health.movieHeaderAtEnd);
        fields[kFragmented] = JsonBool(health.fragmented);
    } else if (health.container == Container::kMatroska) {
        fields[kUnknownSize] = JsonBool(health.unknownSize);
        // The cell stays empty when cues were not looked for, the counterpart of null in the JSON.
        if (health.cues != CuesState::kNotLookedFor)
            fields[kCues] = JsonBool(health.cues == CuesState::kPresent);
    }
}

// The codec columns of a stream's row; empty without an answer.
void FillCsvCodec(const codecs::CodecInfo* info, std::string* fields) {
    // The array is reused from row to row, so the previous stream's answers must go first. The
    // loop relies on kCodecId to kPackage standing together in the enum with nothing but codec
    // columns between them.
    for (std::size_t k = kCodecId; k <= kPackage; ++k) fields[k].clear();
    if (info == nullptr) return;
    fields[kCodecId] = info->codecId;
    fields[kCodecName] = info->name;
    // Left empty when the decoders were not searched, so that a missing answer does not read as
    // "false".
    if (info->searched) fields[kPlaysHere] = JsonBool(info->Playable());
    // "none needed" requires a known codec; for an unknown one the cell shows the first decoder
    // found, or stays empty.
    if (info->Known() && !info->needsDecoder) {
        fields[kDecoder] = "none needed";
    } else if (!info->decoders.empty()) {
        fields[kDecoder] = info->decoders.front().element;
    }
    fields[kPackage] = info->package;
}

}  // namespace

std::string FormatCsvRows(const FileListing& listing,
                          const std::vector<codecs::CodecInfo>* codecs) {
    // One set of cells serves all the file's rows: the file, container, health and error cells are
    // filled once here and repeat, while the loop below rewrites the stream's cells.
    std::string fields[kCsvColumnCount];
    fields[kFile] = listing.shown;
    if (listing.table.opened) {
        fields[kContainer] = ContainerName(listing.health.container);
        FillCsvHealth(listing.health, fields);
    } else {
        std::string message = OpenFailureMessage(listing.shown);
        message.pop_back();
        fields[kError] = std::move(message);
        fields[kReason] = listing.table.reason;
    }
    std::string out;
    // Captures by reference, so each call writes the cells as they stand at that moment.
    const auto row = [&] {
        for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
            if (i != 0) out += ',';
            out += CsvField(fields[i]);
        }
        out += "\r\n";
    };
    // A file without streams, refused or not, still gets one row, so no file drops out of the
    // output.
    if (listing.streams.empty()) {
        row();
        return out;
    }
    for (std::size_t i = 0; i < listing.streams.size(); ++i) {
        const StreamInfo& stream = listing.streams[i];
        if (i < listing.table.rows.size()) {
            const StreamRow& cells = listing.table.rows[i];
            fields[kType] = EscapeCode(cells.type);
            fields[kHandler] = EscapeCode(cells.handler);
            fields[kRate] = cells.rate;
            fields[kScale] = cells.scale;
            fields[kLength] = cells.length;
        }
        // A track's own codec text comes first; the code derived from the format record is used
        // only for streams without a track.
        fields[kFormatCode] =
            EscapeCode(stream.track ? stream.track->codec : codecs::FormatCode(stream.format));
        FillCsvCodec(codecs != nullptr && i < codecs->size() ? &(*codecs)[i] : nullptr, fields);
        row();
    }
    return out;
}

}  // namespace fennix::lister
