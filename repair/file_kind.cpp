/*
 * Compares a file's first bytes with known signatures and returns a phrase for the first that
 * fits, or an empty string. KindByFirstBytes tests for a transport stream first, then for fixed
 * signatures, and last for MP3.
 */
#include "repair/file_kind.h"

#include <algorithm>
#include <cstring>

namespace fennix::repair {
namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::size_t at, const char* text,
                std::size_t n) {
    // The length is passed in because some signatures contain zero bytes; a head that is too short
    // simply does not match.
    return head.size() >= at + n && std::memcmp(head.data() + at, text, n) == 0;
}

// A transport stream's sync bytes, 188 bytes apart (192 in Blu-ray's M2TS,
// after a 4-byte time code); one packet's worth when the file is that short.
bool IsTransportStream(std::span<const std::uint8_t> head) {
    for (const std::size_t lead : {std::size_t(0), std::size_t(4)}) {
        const std::size_t step = lead == 0 ? 188 : 192;
        if (head.size() <= lead || head[lead] != 0x47) continue;
        // With no lead the bytes at 0 and 188 must both be 0x47, with a lead of 4 those at 4 and
        // 196.
        if (head.size() <= lead + step || head[lead + step] == 0x47) return true;
    }
    return false;
}

}  // namespace

std::string KindByFirstBytes(std::span<const std::uint8_t> head) {
    static const std::uint8_t kAsf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    if (IsTransportStream(head)) return "an MPEG-TS file";
    if (StartsWith(head, 0, "\0\0\1\xBA", 4)) return "an MPEG program stream file";
    if (StartsWith(head, 0, "\0\0\1\xB3", 4)) return "an MPEG video stream";
    if (StartsWith(head, 0, "OggS", 4)) return "an Ogg file";
    if (StartsWith(head, 0, "FLV\1", 4)) return "a Flash Video file";
    if (head.size() >= sizeof kAsf && std::equal(kAsf, kAsf + sizeof kAsf, head.begin()))
        return "an ASF (Windows Media) file";
    if (StartsWith(head, 0, ".RMF", 4)) return "a RealMedia file";
    // AVI files open with RIFF too, so the form type at byte 8 has to match as well.
    if (StartsWith(head, 0, "RIFF", 4) && StartsWith(head, 8, "WAVE", 4))
        return "a WAVE audio file";
    if (StartsWith(head, 0, "fLaC", 4)) return "a FLAC file";
    // Without an ID3 tag, the mask keeps the sync bits and the layer and ignores version and
    // checksum: 0xFB & 0xE6 is 0xE2, Layer III, while 0xF1 gives 0xE0 and fails.
    if (StartsWith(head, 0, "ID3", 3) ||
        (head.size() >= 2 && head[0] == 0xFF && (head[1] & 0xE6) == 0xE2))
        return "an MP3 file";
    return {};
}

}  // namespace fennix::repair
