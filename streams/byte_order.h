// Loads of the numbers containers store: big-endian (ISO base media, EBML,
// MPEG, FLV) and little-endian (RIFF, ASF, Ogg).
#pragma once

#include <cstdint>

namespace fennix {

constexpr std::uint16_t LoadBe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
constexpr std::uint32_t LoadBe24(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]);
}
constexpr std::uint32_t LoadBe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | LoadBe24(p + 1);
}
constexpr std::uint64_t LoadBe64(const std::uint8_t* p) {
    return std::uint64_t(LoadBe32(p)) << 32 | LoadBe32(p + 4);
}

constexpr std::uint16_t LoadLe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
constexpr std::uint32_t LoadLe32(const std::uint8_t* p) {
    return std::uint32_t(LoadLe16(p)) | std::uint32_t(LoadLe16(p + 2)) << 16;
}
constexpr std::uint64_t LoadLe64(const std::uint8_t* p) {
    return std::uint64_t(LoadLe32(p)) | std::uint64_t(LoadLe32(p + 4)) << 32;
}

}  // namespace fennix
