/*
 * Reads colour metadata into ColourFacts and DolbyVision: MP4's colr, mdcv and clli payloads,
 * Matroska's Colour element and the Dolby Vision configuration. The MP4 records have fixed
 * offsets, so one length check comes before the reads. Matroska's is a run of EBML elements,
 * walked by ReadElement at two levels, the inner one for the mastering metadata. Its
 * floating-point values are scaled to the integer units and colour order of ST 2086, so both
 * containers yield the same MasteringDisplay.
 */
#include "codecs/facts/colour_config.h"

#include <bit>
#include <cstring>

namespace fennix::facts {

namespace {

std::optional<FactError> Fail(const char* record, const char* field, std::size_t offset) {
    return FactError{record, field, offset};
}

// Neither Be16 nor Be32 checks bounds; callers test the record's size first.
std::uint16_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t(b[at] << 8 | b[at + 1]);
}
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Matroska's element ids inside Colour and MasteringMetadata.
constexpr std::uint32_t kMatrix = 0x55B1, kBitsPerChannel = 0x55B2, kSubsamplingHorz = 0x55B3,
                        kSubsamplingVert = 0x55B4, kRange = 0x55B9, kTransfer = 0x55BA,
                        kPrimaries = 0x55BB, kMaxCll = 0x55BC, kMaxFall = 0x55BD,
                        kMastering = 0x55D0, kFirstChromaticity = 0x55D1, kLuminanceMax = 0x55D9,
                        kLuminanceMin = 0x55DA;

// `data` is a view into the caller's bytes, so an Element must not outlive them.
struct Element {
    std::uint32_t id = 0;
    std::size_t at = 0;  // where the element starts
    std::span<const std::uint8_t> data;
};

// One EBML element of `b` from `p`; an id of up to 4 bytes, a size of up to 8.
std::optional<Element> ReadElement(std::span<const std::uint8_t> b, std::size_t& p) {
    const std::size_t start = p;
    const auto vint = [&](bool keepMarker, std::uint64_t& value) {
        // A first byte of 0 would mean a length above 8 bytes. Refusing it keeps `value` within 64
        // bits and the shift below in range.
        if (p >= b.size() || b[p] == 0) return false;
        const int length = std::countl_zero(b[p]) + 1;
        if (std::size_t(length) > b.size() - p) return false;
        // The leading zeros give the length. An id keeps its marker bit, a size drops it: 55 B1
        // has one leading zero, so two bytes and id 0x55B1, and a size byte of 81 is 0x81 & 0x7F =
        // 1.
        value = std::uint64_t(keepMarker ? b[p] : b[p] & (0xFF >> length));
        for (int i = 1; i < length; ++i) value = value << 8 | b[p + std::size_t(i)];
        p += std::size_t(length);
        return true;
    };
    std::uint64_t id = 0, size = 0;
    // The id has to be read before the size, as both move p. Comparing the size with what is left,
    // rather than adding it to p, keeps a huge size from overflowing.
    if (!vint(true, id) || id > 0xFFFFFFFF || !vint(false, size) || size > b.size() - p)
        return std::nullopt;
    Element e{std::uint32_t(id), start, b.subspan(p, std::size_t(size))};
    p += std::size_t(size);
    return e;
}

// Big-endian, as EBML stores integers. Empty data gives 0, and bytes after the eighth are ignored.
std::uint64_t UintOf(std::span<const std::uint8_t> data) {
    std::uint64_t value = 0;
    for (const std::uint8_t byte : data.first(std::min<std::size_t>(data.size(), 8)))
        value = value << 8 | byte;
    return value;
}

// EBML floats are 4 or 8 bytes; another length, empty included, gives nullopt. The bits are copied
// with memcpy because a pointer cast would break the aliasing rules.
std::optional<double> FloatOf(std::span<const std::uint8_t> data) {
    if (data.size() == 4) {
        const auto bits = std::uint32_t(UintOf(data));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (data.size() == 8) {
        const std::uint64_t bits = UintOf(data);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return std::nullopt;
}

// A value in [0, most] scaled to the ST 2086 unit, or nullopt.
std::optional<std::uint32_t> Scaled(std::optional<double> value, double unit, double most) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!value || !(*value >= 0 && *value <= most)) return std::nullopt;
    // Adding 0.5 rounds to the nearest unit: 0.3127 / 0.00002 gives 15635. The callers' limits
    // keep the result in its field, as 1.3 becomes 65000, within 16 bits, and 400000 becomes
    // 4000000000, within 32.
    return std::uint32_t(*value / unit + 0.5);
}

}  // namespace

std::optional<FactError> ParseColr(std::span<const std::uint8_t> b, ColourFacts& out) {
    if (b.size() < 4) return Fail("colr", "colour_type", 0);
    const std::string type(reinterpret_cast<const char*>(b.data()), 4);
    if (type != "nclx" && type != "nclc") return std::nullopt;  // ICC profiles say no code points
    // Type and three 16-bit code points make 10 bytes; nclx adds one for the range flag. For nclc,
    // fullRange is left as it was.
    const std::size_t need = type == "nclx" ? 11 : 10;
    if (b.size() < need)
        return Fail("colr", type == "nclx" ? "full_range_flag" : "matrix_index", b.size());
    out.primaries = Be16(b, 4);
    out.transfer = Be16(b, 6);
    out.matrix = Be16(b, 8);
    if (type == "nclx") out.fullRange = (b[10] & 0x80) != 0;
    return std::nullopt;
}

std::optional<FactError> ParseMdcv(std::span<const std::uint8_t> b, ColourFacts& out) {
    // Eight 16-bit coordinates and two 32-bit luminances: 16 + 8 = 24 bytes.
    if (b.size() < 24) return Fail("mdcv", "min_display_mastering_luminance", b.size());
    MasteringDisplay m;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k) m.primaries[i][k] = Be16(b, std::size_t(4 * i + 2 * k));
    m.whitePoint[0] = Be16(b, 12);
    m.whitePoint[1] = Be16(b, 14);
    m.maxLuminance = Be32(b, 16);
    m.minLuminance = Be32(b, 20);
    out.mastering = m;
    return std::nullopt;
}

std::optional<FactError> ParseClli(std::span<const std::uint8_t> b, ColourFacts& out) {
    if (b.size() < 4) return Fail("clli", "max_pic_average_light_level", b.size());
    out.maxCll = Be16(b, 0);
    out.maxFall = Be16(b, 2);
    return std::nullopt;
}

std::optional<FactError> ParseMatroskaColour(std::span<const std::uint8_t> b, ColourFacts& out,
                                             VideoFacts* video) {
    std::size_t p = 0;
    // -1 marks an element not seen, since 0 is a real value meaning no subsampling.
    int horizontal = -1, vertical = -1;
    while (p < b.size()) {
        // Kept for the error, because ReadElement may have moved p before it fails.
        const std::size_t at = p;
        const std::optional<Element> e = ReadElement(b, p);
        if (!e) return Fail("Colour", "element size", at);
        const std::uint64_t value = UintOf(e->data);
        switch (e->id) {
            case kMatrix:
                // Capped before the cast, so that an oversized value becomes 255 instead of
                // wrapping round to some valid code point.
                out.matrix = int(std::min<std::uint64_t>(value, 255));
                break;
            case kTransfer:
                out.transfer = int(std::min<std::uint64_t>(value, 255));
                break;
            case kPrimaries:
                out.primaries = int(std::min<std::uint64_t>(value, 255));
                break;
            case kRange:
                // 1 broadcast, 2 full; 0 unspecified, 3 defined by the matrix.
                if (value == 1 || value == 2) out.fullRange = value == 2;
                break;
            case kMaxCll:
                out.maxCll = std::uint32_t(std::min<std::uint64_t>(value, 0xFFFFFFFF));
                break;
            case kMaxFall:
                out.maxFall = std::uint32_t(std::min<std::uint64_t>(value, 0xFFFFFFFF));
                break;
            case kBitsPerChannel:
                // A depth already known wins over the container's word; this fills the gap when it
                // is still 0.
                if (video != nullptr && video->bitDepthLuma == 0 && value > 0 && value <= 16)
                    video->bitDepthLuma = video->bitDepthChroma = int(value);
                break;
            case kSubsamplingHorz:
                horizontal = int(std::min<std::uint64_t>(value, 2));
                break;
            case kSubsamplingVert:
                vertical = int(std::min<std::uint64_t>(value, 2));
                break;
            case kMastering: {
                MasteringDisplay m;
                std::size_t q = 0;
                while (q < e->data.size()) {
                    const std::size_t childAt = q;
                    const std::optional<Element> c = ReadElement(e->data, q);
                    if (!c) return Fail("MasteringMetadata", "element size", e->at + childAt);
                    const std::optional<double> f = FloatOf(c->data);
                    // Relies on the eight chromaticity ids being consecutive, from 0x55D1 to
                    // 0x55D8, just below kLuminanceMax.
                    if (c->id >= kFirstChromaticity && c->id < kLuminanceMax) {
                        // Matroska orders R, G, B, white; ST 2086 G, B, R.
                        const int index = int(c->id - kFirstChromaticity);
                        const std::optional<std::uint32_t> v = Scaled(f, 0.00002, 1.3);
                        if (!v) return Fail("MasteringMetadata", "chromaticity", e->at + c->at);
                        // Ids come in x, y pairs. 0x55D3 has index 2, so which = 1, green, and
                        // axis = 0, x; (1 + 2) % 3 = 0 puts it in the first slot. Red goes to slot
                        // 2 and blue to slot 1.
                        const int which = index / 2, axis = index % 2;
                        if (which == 3)
                            m.whitePoint[axis] = std::uint16_t(*v);
                        else
                            m.primaries[(which + 2) % 3][axis] = std::uint16_t(*v);
                    } else if (c->id == kLuminanceMax || c->id == kLuminanceMin) {
                        const std::optional<std::uint32_t> v = Scaled(f, 0.0001, 400000);
                        if (!v) return Fail("MasteringMetadata", "luminance", e->at + c->at);
                        (c->id == kLuminanceMax ? m.maxLuminance : m.minLuminance) = *v;
                    }
                }
                // Stored once the children have all been read, so an error among them leaves
                // out.mastering alone. Colour fields set earlier in the loop do stay.
                out.mastering = m;
                break;
            }
            default:
                break;
        }
    }
    // Waits for the end of the loop because the two subsampling elements may come in either order.
    // 1 and 1 give format 1 (4:2:0), 1 and 0 give 2 (4:2:2), 0 and 0 give 3 (4:4:4). A format
    // already known is kept.
    if (video != nullptr && video->chromaFormat < 0 && horizontal >= 0 && vertical >= 0)
        video->chromaFormat = horizontal == 1 && vertical == 1 ? 1 : horizontal == 1 ? 2 : 3;
    return std::nullopt;
}

std::optional<FactError> ParseDolbyVisionConfig(std::span<const std::uint8_t> b, DolbyVision& out) {
    if (b.size() < 5) return Fail("dvcC", "dv_bl_signal_compatibility_id", b.size());
    if (b[0] != 1 && b[0] != 2) return Fail("dvcC", "dv_version_major", 0);
    // Seven bits of profile, then six of level that straddle two bytes, then three flags. Bytes 10
    // 35 give profile 0x10 >> 1 = 8, level 0x35 >> 3 = 6, and low bits 101: RPU and base layer, no
    // enhancement layer.
    out.profile = b[2] >> 1;
    out.level = unsigned((b[2] & 1) << 5 | b[3] >> 3);
    out.rpu = (b[3] & 4) != 0;
    out.enhancementLayer = (b[3] & 2) != 0;
    out.baseLayer = (b[3] & 1) != 0;
    out.compatibility = b[4] >> 4;
    // Tested after the fields are stored, so `out` holds the values read even when this error is
    // returned.
    if (out.profile > 20) return Fail("dvcC", "dv_profile", 2);
    return std::nullopt;
}

}  // namespace fennix::facts
