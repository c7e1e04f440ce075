#include "codecs/facts/jpeg2000_sampling.h"

#include <algorithm>

#include "streams/byte_order.h"

// A JP2 file (ISO/IEC 15444-1 annex I), numbers big-endian:
//   box        0 length (1: a 64-bit length follows the type; 0: to the end),
//              4 type, then its data; 'jP  ' first, the codestream in 'jp2c'
// The codestream:
//   SOC        FF 4F
//   SIZ        FF 51, 2 Lsiz, 2 Rsiz, 4 Xsiz, 4 Ysiz, 4 XOsiz, 4 YOsiz,
//              4 XTsiz, 4 YTsiz, 4 XTOsiz, 4 YTOsiz, 2 Csiz, then per
//              component 1 Ssiz, 1 XRsiz, 1 YRsiz

namespace fennix::facts {

namespace {

constexpr std::uint32_t kSignature = 0x6A502020;    // 'jP  '
constexpr std::uint32_t kCodestream = 0x6A703263;   // 'jp2c'
constexpr std::size_t kSizComponents = 2 + 38 + 2;  // SOC, SIZ up to Csiz, Csiz

// The codestream inside a JP2 file's boxes, or the bytes themselves.
std::span<const std::uint8_t> Codestream(std::span<const std::uint8_t> b) {
    if (b.size() < 8 || LoadBe32(b.data() + 4) != kSignature) return b;
    std::size_t at = 0;
    while (b.size() - at >= 8) {
        const std::uint32_t length = LoadBe32(b.data() + at);
        const std::uint32_t type = LoadBe32(b.data() + at + 4);
        std::size_t header = 8;
        std::uint64_t size = length;
        if (length == 1) {
            if (b.size() - at < 16) return {};
            size = LoadBe64(b.data() + at + 8);
            header = 16;
        }
        if (type == kCodestream) return b.subspan(at + header);
        if (length == 0 || size < header || size > b.size() - at) return {};
        at += static_cast<std::size_t>(size);
    }
    return {};
}

}  // namespace

std::string Jpeg2000Sampling(std::span<const std::uint8_t> sample) {
    const std::span<const std::uint8_t> c = Codestream(sample);
    if (c.size() < kSizComponents || LoadBe16(c.data()) != 0xFF4F ||
        LoadBe16(c.data() + 2) != 0xFF51)
        return {};
    const std::size_t components = LoadBe16(c.data() + kSizComponents - 2);
    if (components == 0 || (c.size() - kSizComponents) / 3 < std::min<std::size_t>(components, 3))
        return {};
    const std::uint8_t* p = c.data() + kSizComponents;
    if (components == 1 || components == 2) return "4:0:0";
    // The chroma planes' steps against the first plane's.
    if (p[1] != 1 || p[2] != 1 || p[4] != p[7] || p[5] != p[8]) return "other";
    const int x = p[4], y = p[5];
    if (x == 1 && y == 1) return "4:4:4";
    if (x == 2 && y == 1) return "4:2:2";
    if (x == 2 && y == 2) return "4:2:0";
    if (x == 4 && y == 1) return "4:1:1";
    return "other";
}

bool Jpeg2000EntryStatesColour(const TrackInfo& track) {
    return std::any_of(track.keptBoxes.begin(), track.keptBoxes.end(),
                       [](const KeptBox& box) { return box.type == "jp2h"; });
}

}  // namespace fennix::facts
