// The RIFF format's vocabulary, for every reader and writer of it here:
// four-character codes, the stream types, little-endian loads, and the tail
// of the standard base GUID that carries a format tag or a FourCC.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fennix::riff {

// The code as a file stores it, its first character in the lowest byte;
// a shorter code is filled with zero bytes.
constexpr std::uint32_t FourCc(std::string_view code) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && i < code.size(); ++i)
        v |= std::uint32_t(std::uint8_t(code[i])) << (8 * i);
    return v;
}

inline constexpr std::uint32_t kVideoType = FourCc("vids");
inline constexpr std::uint32_t kAudioType = FourCc("auds");

constexpr std::uint16_t LoadU16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

constexpr std::uint32_t LoadU32(const std::uint8_t* p) {
    return std::uint32_t(LoadU16(p)) | std::uint32_t(LoadU16(p + 2)) << 16;
}

constexpr std::int16_t LoadI16(const std::uint8_t* p) {
    return std::int16_t(LoadU16(p));
}

// Bytes 4 to 15, as stored, of {XXXXXXXX-0000-0010-8000-00AA00389B71}: the
// base GUID whose first four bytes hold a format tag or a FourCC.
inline constexpr std::array<std::uint8_t, 12> kStandardGuidTail = {
    0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace fennix::riff
