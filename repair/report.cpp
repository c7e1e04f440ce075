/*
 * Turns the findings of a repair into one English line and into one JSON object. SummaryLine sums
 * the streams by kind with Count and then picks the wording by container: Matroska, MP4 (with a
 * rebuilt movie header as a case of its own), or else AVI. JsonReport embeds that same line beside
 * the raw numbers, so a change of wording also shows in the JSON. Counts and sizes in the text go
 * through GroupedNumber and ByteSize, while JSON numbers stay plain digits.
 */
#include "repair/report.h"

#include <cstdio>

#include "rows/list_format.h"
#include "streams/riff_codes.h"

namespace fennix::repair {

using namespace riff;

namespace {

struct Totals {
    std::uint64_t videoFrames = 0, videoDeclared = 0, audioChunks = 0, otherChunks = 0;
    // Set when a stream of the kind exists, even one without chunks, so that the text can say "0
    // video frames" rather than leave video out.
    bool video = false, audio = false;
};

// Adds up streams of one kind: two video streams of 100 and 50 chunks give 150 videoFrames. A type
// that is neither video nor audio counts as other, and declared lengths are summed for video
// alone.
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

// These words go into the JSON as they are, so scripts that read the report depend on them.
const char* OutcomeName(Outcome o) {
    switch (o) {
        case Outcome::kWritten:
            return "written";
        case Outcome::kNotNeeded:
            return "not_needed";
        case Outcome::kRefused:
            return "not_mended";
        case Outcome::kCannotOpen:
            return "cannot_open";
        case Outcome::kCannotRepair:
            return "cannot_repair";
        case Outcome::kCannotRead:
            return "cannot_read";
        case Outcome::kCannotWrite:
            return "cannot_write";
        // Leaves the switch for the final return, which gives the function a result on every path.
        case Outcome::kCancelled:
            break;
    }
    return "cancelled";
}

const char* RuleName(KeyFrameRule rule) {
    switch (rule) {
        case KeyFrameRule::kH264:
            return "h264";
        case KeyFrameRule::kHevc:
            return "hevc";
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
        // A comma goes in where the digits left, this one included, are a multiple of three: 1204
        // gets one at i = 1, with three left, and becomes 1,204. The test of i keeps 123456 from
        // starting with a comma.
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
    // The unit changes at 999.5 because %.0f rounds up from there: 999,500 bytes would print as
    // 1000 KB, but become 0.9995 and print as 1.0 MB. TB is the last unit, so larger values simply
    // grow in it.
    while (v >= 999.5 && unit < 3) {
        v /= 1000;
        ++unit;
    }
    char text[32];
    // One decimal is shown up to the point where %.1f would round to 10.0: 9,940 bytes give 9.9
    // KB, and 9,960 give 10 KB.
    if (v < 9.95)
        std::snprintf(text, sizeof text, "%.1f %s", v, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", v, kUnits[unit]);
    return text;
}

namespace {

std::string MatroskaSummary(const Findings& f, const Totals& t) {
    std::string parts;
    const auto add = [&](std::uint64_t n, const char* what) {
        // A zero is dropped only once something is listed: 5 video and no audio blocks read "5
        // video blocks", but no video and 5 audio blocks read "0 video blocks and 5 audio blocks".
        if (n == 0 && !parts.empty()) return;
        parts += (parts.empty() ? "" : " and ") + GroupedNumber(n) + " " + what +
                 (n == 1 ? " block" : " blocks");
    };
    if (t.video) add(t.videoFrames, "video");
    if (t.audio) add(t.audioChunks, "audio");
    // With neither a video nor an audio stream the list would be empty, so the other blocks are
    // named even when there are none.
    if (t.otherChunks > 0 || parts.empty()) add(t.otherChunks, "other");
    std::string line = "kept " + parts + " in " + GroupedNumber(f.clusters) +
                       (f.clusters == 1 ? " Cluster" : " Clusters");
    if (f.tornBytes > 0) line += "; dropped " + ByteSize(f.tornBytes) + " of torn data at the end";
    if (f.cuePoints > 0)
        line += "; wrote new Cues (" + GroupedNumber(f.cuePoints) +
                (f.cuePoints == 1 ? " cue point)" : " cue points)") + " and one SeekHead";
    else
        line += "; wrote one SeekHead (no key frame to index)";
    return line;
}

// "kept 200 video samples (8 key frames) and 384,000 audio samples; rebuilt
// the movie header from the reference; left the audio out: ..."
std::string RebuiltSummary(const Findings& f) {
    std::string parts;
    for (const StreamTally& s : f.streams) {
        // Only video is told from the rest here; a stream of another type would be worded as
        // audio.
        const bool video = s.type == riff::kVideoType;
        parts += (parts.empty() ? "" : " and ") + GroupedNumber(s.chunks) +
                 (video ? " video" : " audio") + (s.chunks == 1 ? " sample" : " samples");
        if (video)
            parts += " (" + GroupedNumber(s.keyFrames) +
                     (s.keyFrames == 1 ? " key frame)" : " key frames)");
    }
    std::string line = "kept " + parts + "; rebuilt the movie header from the reference";
    if (!f.audioLeftOut.empty()) line += "; left the audio out: " + f.audioLeftOut;
    if (f.otherTracksLeftOut > 0)
        line += "; left out " + GroupedNumber(f.otherTracksLeftOut) +
                (f.otherTracksLeftOut == 1 ? " track" : " tracks") + " neither video nor audio";
    if (f.timingApproximated) line += "; the B-frames' timing is approximated from the reference's";
    if (f.tornBytes > 0) line += "; dropped " + ByteSize(f.tornBytes) + " of torn data at the end";
    return line;
}

std::string Mp4Summary(const Findings& f) {
    if (f.rebuiltMovie) return RebuiltSummary(f);
    std::string parts;
    for (const StreamTally& s : f.streams) {
        const char* what = s.type == riff::kVideoType   ? "video"
                           : s.type == riff::kAudioType ? "audio"
                                                        : "other";
        // Streams are listed one by one, not summed by kind. The declared length appears only when
        // it exceeds what was kept, as in "90 of 100 video samples", and the singular needs both
        // numbers to be small: "1 of 5 video samples" stays plural.
        parts += (parts.empty() ? "" : " and ") + GroupedNumber(s.chunks) +
                 (s.declaredLength > s.chunks ? " of " + GroupedNumber(s.declaredLength) : "") +
                 " " + what + (s.chunks == 1 && s.declaredLength <= 1 ? " sample" : " samples");
    }
    // Without stream tallies there are no samples to count, so the line speaks of fragments and
    // the clause on trimmed tables below is left out too.
    std::string line = parts.empty() ? "kept the whole fragments" : "kept " + parts;
    if (f.tornBytes > 0) line += "; dropped " + ByteSize(f.tornBytes) + " of torn data at the end";
    if (f.movedMovie)
        line += "; moved the movie header before the media data";
    else if (!parts.empty())
        line += "; trimmed the sample tables to them";
    return line;
}

}  // namespace

std::string SummaryLine(const Findings& f) {
    const Totals t = Count(f);
    if (f.matroska) return MatroskaSummary(f, t);
    if (f.mp4) return Mp4Summary(f);
    std::string parts;
    const auto add = [&](const std::string& part) {
        parts += parts.empty() ? part : " and " + part;
    };
    if (t.video) {
        // The declared number is named only when frames are missing from it; with 1,210 declared
        // and 1,210 kept, the line gives the one number.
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

using lister::JsonString;

// File names and messages pass through JsonString for quoting and escaping. The names of outcomes,
// containers and rules are fixed plain words, so they are put between quotes directly.
std::string JsonReport(const ReportFields& r) {
    std::string out =
        "{\"file\": " + JsonString(r.file) + ", \"outcome\": \"" + OutcomeName(r.outcome) + "\"";
    out += ", \"output\": " + (r.output.empty() ? std::string("null") : JsonString(r.output));
    out += ", \"message\": " + (r.message.empty() ? std::string("null") : JsonString(r.message));
    // Without findings the object ends after the message, so a reader must not expect the fields
    // below in the report of a failure.
    if (r.findings != nullptr) {
        const Findings& f = *r.findings;
        out += ", \"summary\": " + JsonString(SummaryLine(f));
        out += std::string(", \"container\": \"") +
               (f.matroska ? "matroska"
                : f.mp4    ? "mp4"
                           : "avi") +
               "\"";
        out += ", \"torn_bytes\": " + std::to_string(f.tornBytes);
        if (f.rebuiltMovie) {
            out += ", \"rebuilt_from_reference\": true";
            out += ", \"audio_left_out\": " +
                   (f.audioLeftOut.empty() ? std::string("null") : JsonString(f.audioLeftOut));
            out += std::string(", \"timing_approximated\": ") +
                   (f.timingApproximated ? "true" : "false");
        }
        // Present for Matroska only, as the reference fields above are for rebuilt files only.
        if (f.matroska) {
            out += ", \"clusters\": " + std::to_string(f.clusters);
            out += ", \"cue_points\": " + std::to_string(f.cuePoints);
        }
        out += ", \"parts\": " + std::to_string(f.parts);
        out += std::string(", \"odml\": ") + (f.odml ? "true" : "false");
        out += ", \"output_bytes\": " + std::to_string(f.outputBytes);
        out += ", \"streams\": [";
        for (std::size_t i = 0; i < f.streams.size(); ++i) {
            const StreamTally& s = f.streams[i];
            std::string type;
            for (int k = 0; k < 4; ++k) {
                // The first character sits in the lowest byte, so 0x73646976 is read as v, i, d, s
                // by shifts of 0, 8, 16 and 24. A zero byte ends the text early.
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
