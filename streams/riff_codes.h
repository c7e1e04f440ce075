// The RIFF format's vocabulary, for every reader and writer of it here (the
// header reader, the repair, the fixtures' writer): four-character codes,
// the chunk and list codes, the stream types, little-endian loads and
// stores, and the tail of the standard base GUID that carries a format tag
// or a FourCC.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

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

inline constexpr std::uint32_t kRiff = FourCc("RIFF");
inline constexpr std::uint32_t kList = FourCc("LIST");
inline constexpr std::uint32_t kAviForm = FourCc("AVI ");
inline constexpr std::uint32_t kExtensionForm = FourCc("AVIX");  // OpenDML's later RIFF parts
inline constexpr std::uint32_t kHeaderList = FourCc("hdrl");
inline constexpr std::uint32_t kMainHeader = FourCc("avih");
inline constexpr std::uint32_t kStreamList = FourCc("strl");
inline constexpr std::uint32_t kStreamHeader = FourCc("strh");
inline constexpr std::uint32_t kStreamFormat = FourCc("strf");
inline constexpr std::uint32_t kStreamName = FourCc("strn");
inline constexpr std::uint32_t kOdmlIndex = FourCc("indx");  // an OpenDML super index
inline constexpr std::uint32_t kOdmlList = FourCc("odml");
inline constexpr std::uint32_t kOdmlHeader = FourCc("dmlh");
inline constexpr std::uint32_t kMovieList = FourCc("movi");
inline constexpr std::uint32_t kRecordList = FourCc("rec ");
inline constexpr std::uint32_t kOldIndex = FourCc("idx1");
inline constexpr std::uint32_t kJunk = FourCc("JUNK");

inline constexpr std::uint32_t kChunkHeaderBytes = 8;
inline constexpr std::uint32_t kListHeaderBytes = 12;

constexpr std::uint16_t LoadU16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

constexpr std::uint32_t LoadU32(const std::uint8_t* p) {
    return std::uint32_t(LoadU16(p)) | std::uint32_t(LoadU16(p + 2)) << 16;
}

constexpr std::int16_t LoadI16(const std::uint8_t* p) {
    return std::int16_t(LoadU16(p));
}

constexpr std::uint64_t LoadU64(const std::uint8_t* p) {
    return std::uint64_t(LoadU32(p)) | std::uint64_t(LoadU32(p + 4)) << 32;
}

inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

inline void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

inline void AppendU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    AppendU32(out, std::uint32_t(v));
    AppendU32(out, std::uint32_t(v >> 32));
}

// The stream number of a movie chunk id "NNxx", or -1 when its first two
// bytes are not digits.
inline int StreamNumber(std::uint32_t id) {
    const unsigned a = (id & 0xFF) - '0', b = ((id >> 8) & 0xFF) - '0';
    return a <= 9 && b <= 9 ? int(a * 10 + b) : -1;
}

// The last two bytes of a chunk id, "dc" of "00dc".
inline std::uint32_t Suffix(std::uint32_t id) {
    return id >> 16;
}

constexpr std::uint32_t SuffixCode(const char (&s)[3]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8;
}

// Bytes 4 to 15, as stored, of {XXXXXXXX-0000-0010-8000-00AA00389B71}: the
// base GUID whose first four bytes hold a format tag or a FourCC.
inline constexpr std::array<std::uint8_t, 12> kStandardGuidTail = {
    0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace fennix::riff
