/*
 * Converts between raw bytes and the element headers and numbers of Matroska files, keeping no
 * state between calls. When reading, ReadHeader works out the ID and leaves the size to ReadVint;
 * Uint and Float then decode an element's data. When writing, the Append functions add to the end
 * of the caller's vector, in the order ID, size, value. The eight-byte value elements keep their
 * length whatever the value, so Be8 or Float8 of a later value fits exactly over the old one.
 */
#include "repair/ebml.h"

#include <cstring>

namespace fennix::repair::ebml {

std::optional<Header> ReadHeader(std::span<const std::uint8_t> data) {
    if (data.empty() || data[0] < 0x10) return std::nullopt;  // IDs are 1 to 4 bytes
    // The first set bit gives the ID's length: 0xA3 is a whole one-byte ID, 0x4D starts one of two
    // bytes and 0x1A one of four.
    const std::uint32_t idBytes = data[0] >= 0x80   ? 1
                                  : data[0] >= 0x40 ? 2
                                  : data[0] >= 0x20 ? 3
                                                    : 4;
    if (data.size() < idBytes) return std::nullopt;
    Header h;
    for (std::uint32_t i = 0; i < idBytes; ++i) h.id = h.id << 8 | data[i];
    std::uint32_t sizeBytes = 0;
    const auto size = ReadVint(data.subspan(idBytes), sizeBytes);
    if (!size) return std::nullopt;
    // All value bits set: the size is not known.
    const std::uint64_t allOnes = (std::uint64_t(1) << (7 * sizeBytes)) - 1;
    // One byte 0xFF holds 127, all ones for one byte, so the size is unknown; 0x40 0x7F also holds
    // 127, but all ones in two bytes is 16383, so that is a real size.
    h.size = *size == allOnes ? kUnknownSize : *size;
    h.bytes = idBytes + sizeBytes;
    return h;
}

std::optional<std::uint64_t> ReadVint(std::span<const std::uint8_t> data, std::uint32_t& bytes) {
    // A zero first byte has no marker bit, and refusing it here is also what guarantees that the
    // loop below ends, with `bytes` at 8 or less.
    if (data.empty() || data[0] == 0) return std::nullopt;
    bytes = 1;
    while ((data[0] & (0x80 >> (bytes - 1))) == 0) ++bytes;
    if (data.size() < bytes) return std::nullopt;
    std::uint64_t v = data[0] & ((0x80u >> (bytes - 1)) - 1);
    for (std::uint32_t i = 1; i < bytes; ++i) v = v << 8 | data[i];
    return v;
}

std::uint64_t Uint(std::span<const std::uint8_t> data) {
    std::uint64_t v = 0;
    // Empty data gives 0, and bytes after the eighth are ignored.
    for (std::size_t i = 0; i < data.size() && i < 8; ++i) v = v << 8 | data[i];
    return v;
}

double Float(std::span<const std::uint8_t> data) {
    if (data.size() == 4) {
        // Uint has already put the big-endian bytes in native order, so copying the bits gives the
        // float on any host with IEEE floats.
        const auto bits = std::uint32_t(Uint(data));
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (data.size() != 8) return 0;
    const std::uint64_t bits = Uint(data);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool IsTopLevel(std::uint32_t id) {
    // A new Segment or EBML header counts as well, since it also ends a Cluster of unknown size.
    // kVoid and kCrc32 do not, because they may stand inside one.
    switch (id) {
        case kSeekHead:
        case kInfo:
        case kTracks:
        case kCluster:
        case kCues:
        case kTags:
        case kChapters:
        case kAttachments:
        case kSegment:
        case kEbmlHeader:
            return true;
        default:
            return false;
    }
}

void AppendId(std::vector<std::uint8_t>& out, std::uint32_t id) {
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto b = std::uint8_t(id >> shift);
        // Zero bytes are dropped only before the first set one, so 0xA3 goes out as one byte and
        // 0x4DBB as two; an ID of 0 writes nothing.
        if (started || b != 0) out.push_back(b);
        started = started || b != 0;
    }
}

void AppendSize8(std::vector<std::uint8_t>& out, std::uint64_t size) {
    // The marker takes the whole first byte and leaves 56 bits for the size; kUnknownSize comes
    // out as all ones and reads back as unknown.
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8) out.push_back(std::uint8_t(size >> shift));
}

void AppendSize(std::vector<std::uint8_t>& out, std::uint64_t size) {
    std::uint32_t bytes = 1;
    // All ones would read as "unknown": one byte more.
    while (bytes < 8 && size >= (std::uint64_t(1) << (7 * bytes)) - 1) ++bytes;
    if (bytes == 8) return AppendSize8(out, size);
    // The marker goes just above the value bits: 5 becomes 0x85, while 127 needs two bytes and
    // becomes 0x40 0x7F.
    const std::uint64_t marked = size | std::uint64_t(1) << (7 * bytes);
    for (int i = int(bytes) - 1; i >= 0; --i) out.push_back(std::uint8_t(marked >> (8 * i)));
}

std::vector<std::uint8_t> Be8(std::uint64_t value) {
    std::vector<std::uint8_t> b;
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(std::uint8_t(value >> shift));
    return b;
}

std::vector<std::uint8_t> Float8(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Be8(bits);
}

void AppendUint8(std::vector<std::uint8_t>& out, std::uint32_t id, std::uint64_t value) {
    AppendId(out, id);
    // The size field in one byte: marker 0x80 plus a length of 8.
    out.push_back(0x88);
    const auto b = Be8(value);
    out.insert(out.end(), b.begin(), b.end());
}

void AppendFloat8(std::vector<std::uint8_t>& out, std::uint32_t id, double value) {
    AppendId(out, id);
    out.push_back(0x88);
    const auto b = Float8(value);
    out.insert(out.end(), b.begin(), b.end());
}

}  // namespace fennix::repair::ebml
