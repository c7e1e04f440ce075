// Little-endian fields and chunk codes of RIFF files, as the repair reads
// and writes them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "streams/riff_codes.h"

namespace fennix::repair {

// The codes and loads are the reader's own.
using riff::FourCc;
using riff::LoadU32;

inline constexpr std::uint32_t kRiff = FourCc("RIFF");
inline constexpr std::uint32_t kList = FourCc("LIST");
inline constexpr std::uint32_t kAviForm = FourCc("AVI ");
inline constexpr std::uint32_t kExtensionForm = FourCc("AVIX");
inline constexpr std::uint32_t kHeaderList = FourCc("hdrl");
inline constexpr std::uint32_t kMainHeader = FourCc("avih");
inline constexpr std::uint32_t kStreamList = FourCc("strl");
inline constexpr std::uint32_t kStreamHeader = FourCc("strh");
inline constexpr std::uint32_t kSuperIndex = FourCc("indx");
inline constexpr std::uint32_t kOdmlList = FourCc("odml");
inline constexpr std::uint32_t kOdmlHeader = FourCc("dmlh");
inline constexpr std::uint32_t kMovieList = FourCc("movi");
inline constexpr std::uint32_t kRecordList = FourCc("rec ");
inline constexpr std::uint32_t kOldIndex = FourCc("idx1");
inline constexpr std::uint32_t kJunk = FourCc("JUNK");

inline constexpr std::uint32_t kChunkHeaderBytes = 8;
inline constexpr std::uint32_t kListHeaderBytes = 12;

inline std::uint64_t LoadU64(const std::uint8_t* p) {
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

}  // namespace fennix::repair
