/*
 * Turns a stream's format into the short code text for its kind, leaving it empty for other kinds.
 */
#include "codecs/lookup/format_code.h"

#include "streams/stream_table.h"

namespace fennix::codecs {

std::string FormatCode(const StreamFormat& format) {
    std::string out;
    if (format.kind == FormatKind::kVideo) {
        out = CodeText(format.video.compression);
    } else if (format.kind == FormatKind::kAudio) {
        constexpr char kHex[] = "0123456789ABCDEF";
        out = "0x";
        // Highest digit first, zeros kept: 0x0055 gives 0, 0, 5, 5, so "0x0055".
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(format.audio.formatTag >> shift) & 0xF];
    }
    return out;
}

}  // namespace fennix::codecs
