#include "repair/report.h"

#include <cstdio>

#include "streams/riff_codes.h"

namespace fennix::repair {

using namespace riff;

namespace {

struct Totals {
    std::uint64_t videoFrames = 0, videoDeclared = 0, audioChunks = 0, otherChunks = 0;
    bool video = false, audio = false;
};

Totals Count(const Findings& f) {
    Totals t;
    for (const StreamTally& s : f.streams) {
        if (s.type == riff::kVideoType) {
            t.video = true;
            t.videoFrames += s.chunks;
            t.videoDeclared += s.declaredLength;
        } else if (s.type == riff::kAudioType) {
            t.audio = true;
            t.audioChunks += s.chunks;
        } else {
            t.otherChunks += s.chunks;
        }
    }
    return t;
}

const char* OutcomeName(Outcome o) {
    switch (o) {
        case Outcome::kWritten:
            return "written";
        case Outcome::kNotNeeded:
            return "not_needed";
        case Outcome::kRefused:
            return "not_avi";
        case Outcome::kCannotRepair:
            return "cannot_repair";
        case Outcome::kCannotRead:
            return "cannot_read";
        case Outcome::kCannotWrite:
            return "cannot_write";
        case Outcome::kCancelled:
            break;
    }
    return "cancelled";
}

const char* RuleName(KeyFrameRule rule) {
    switch (rule) {
        case KeyFrameRule::kH264:
            return "h264";
        case KeyFrameRule::kMpeg4Part2:
            return "mpeg4";
        case KeyFrameRule::kUnknown:
            return "unknown";
        case KeyFrameRule::kEvery:
            break;
    }
    return "every";
}

}  // namespace

std::string GroupedNumber(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string ByteSize(std::uint64_t bytes) {
    if (bytes < 1000) return GroupedNumber(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    double v = double(bytes) / 1000;
    int unit = 0;
    while (v >= 999.5 && unit < 3) {
        v /= 1000;
        ++unit;
    }
    char text[32];
    if (v < 9.95)
        std::snprintf(text, sizeof text, "%.1f %s", v, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", v, kUnits[unit]);
    return text;
}

std::string SummaryLine(const Findings& f) {
    const Totals t = Count(f);
    std::string parts;
    const auto add = [&](const std::string& part) {
        parts += parts.empty() ? part : " and " + part;
    };
    if (t.video) {
        if (t.videoDeclared > t.videoFrames)
            add(GroupedNumber(t.videoFrames) + " of " + GroupedNumber(t.videoDeclared) +
                " video frames");
        else
            add(GroupedNumber(t.videoFrames) +
                (t.videoFrames == 1 ? " video frame" : " video frames"));
    }
    if (t.audio)
        add(GroupedNumber(t.audioChunks) + (t.audioChunks == 1 ? " audio chunk" : " audio chunks"));
    if (t.otherChunks > 0 || parts.empty())
        add(GroupedNumber(t.otherChunks) + (t.otherChunks == 1 ? " other chunk" : " other chunks"));
    std::string line = "kept " + parts;
    if (f.tornBytes > 0) line += "; dropped " + ByteSize(f.tornBytes) + " of torn data at the end";
    line += f.odml ? "; wrote new OpenDML indexes" : "; wrote a new index";
    return line;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = std::uint8_t(text[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(c));
                out += esc;
            } else {
                out += char(c);
            }
            ++i;
            continue;
        }
        // A whole UTF-8 sequence is kept; anything else becomes U+FFFD.
        const std::size_t len = c >= 0xF0 && c < 0xF5   ? 4
                                : c >= 0xE0             ? 3
                                : c >= 0xC2 && c < 0xE0 ? 2
                                                        : 0;
        bool whole = len > 0 && i + len <= text.size() && c < 0xF5;
        for (std::size_t k = 1; whole && k < len; ++k)
            whole = (std::uint8_t(text[i + k]) & 0xC0) == 0x80;
        if (whole) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

std::string JsonReport(const ReportFields& r) {
    std::string out =
        "{\"file\": " + JsonString(r.file) + ", \"outcome\": \"" + OutcomeName(r.outcome) + "\"";
    out += ", \"output\": " + (r.output.empty() ? std::string("null") : JsonString(r.output));
    out += ", \"message\": " + (r.message.empty() ? std::string("null") : JsonString(r.message));
    if (r.findings != nullptr) {
        const Findings& f = *r.findings;
        out += ", \"summary\": " + JsonString(SummaryLine(f));
        out += ", \"torn_bytes\": " + std::to_string(f.tornBytes);
        out += ", \"parts\": " + std::to_string(f.parts);
        out += std::string(", \"odml\": ") + (f.odml ? "true" : "false");
        out += ", \"output_bytes\": " + std::to_string(f.outputBytes);
        out += ", \"streams\": [";
        for (std::size_t i = 0; i < f.streams.size(); ++i) {
            const StreamTally& s = f.streams[i];
            std::string type;
            for (int k = 0; k < 4; ++k) {
                const char ch = char((s.type >> (8 * k)) & 0xFF);
                if (ch == 0) break;
                type += ch;
            }
            if (i > 0) out += ", ";
            out += "{\"type\": " + JsonString(type) + ", \"chunks\": " + std::to_string(s.chunks) +
                   ", \"declared_length\": " + std::to_string(s.declaredLength) +
                   ", \"bytes\": " + std::to_string(s.bytes) +
                   ", \"key_frames\": " + std::to_string(s.keyFrames) +
                   ", \"keys_from_old_index\": " + std::to_string(s.keysFromOldIndex) +
                   ", \"key_frame_test\": \"" + RuleName(s.rule) + "\"}";
        }
        out += "]";
    }
    return out + "}";
}

}  // namespace fennix::repair
