/*
 * Runs FormatCode over a table: a video compression value becomes its bytes as text, lowest first,
 * up to a zero byte; an audio tag becomes four hex digits; the two other kinds give an empty code.
 */
#include <gtest/gtest.h>

#include "codecs/lookup/format_code.h"

namespace fennix::codecs {
namespace {

TEST(FormatCode, VideoBytesAudioHexUnknownEmpty) {
    struct Case {
        const char* what;
        FormatKind kind;
        std::uint32_t compression;
        std::uint16_t tag;
        std::string code;
    };
    // 0x34363248 holds the bytes 48 32 36 34 from the low end, which read H264; 0x00420041 holds
    // 41 00 42 00 and so ends after A.
    const Case cases[] = {
        {"fourcc", FormatKind::kVideo, 0x34363248, 0, "H264"},
        {"BI_RGB", FormatKind::kVideo, 0, 0, ""},
        {"BI_RLE8 stops at its zero bytes", FormatKind::kVideo, 1, 0, "\x01"},
        {"zero inside", FormatKind::kVideo, 0x00420041, 0, "A"},
        {"pcm", FormatKind::kAudio, 0, 0x0001, "0x0001"},
        {"extensible, upper case", FormatKind::kAudio, 0, 0xFFFE, "0xFFFE"},
        {"mp3", FormatKind::kAudio, 0, 0x0055, "0x0055"},
        {"unknown", FormatKind::kUnknown, 0x34363248, 1, ""},
        {"other types", FormatKind::kOther, 0x34363248, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamFormat format;
        format.kind = c.kind;
        format.video.compression = c.compression;
        format.audio.formatTag = c.tag;
        EXPECT_EQ(FormatCode(format), c.code);
    }
}

}  // namespace
}  // namespace fennix::codecs
