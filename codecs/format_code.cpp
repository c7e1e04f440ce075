/*
 * Writes a stream's format as a short code: video as its compression characters, audio as its tag
 * in hex, anything else as an empty string.
 */
#include "codecs/format_code.h"

namespace fennix::codecs {

std::string FormatCode(const StreamFormat& format) {
    std::string out;
    if (format.kind == FormatKind::kVideo) {
        // Lowest byte first: 0x34363248 gives "H264".
        for (unsigned shift = 0; shift < 32; shift += 8) {
            const auto byte = static_cast<char>((format.video.compression >> shift) & 0xFF);
            if (byte == 0) break;
            out += byte;
        }
    } else if (format.kind == FormatKind::kAudio) {
        constexpr char kHex[] = "0123456789ABCDEF";
        out = "0x";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(format.audio.formatTag >> shift) & 0xF];
    }
    return out;
}

}  // namespace fennix::codecs
