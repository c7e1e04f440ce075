// What the packet- and tag-based readers (MPEG-TS, MPEG-PS, ASF, FLV, Ogg)
// share: bounded reads through one HeaderWindow, a refusal that names the
// check and the offset, and the little-endian loads their formats use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "streams/header_window.h"

namespace fennix {

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
    return std::uint64_t(LoadLe32(p)) | std::uint64_t(LoadLe32(p + 4)) << 32;
}

// The most of its file a packet reader looks through at the start, and at
// the end for the last timestamp. Real files show their streams in the first
// few packets; what lies between is media data, never read.
inline constexpr std::uint64_t kHeadScanBytes = 1u << 20;
inline constexpr std::uint64_t kTailScanBytes = 64u << 10;

// "vids", "auds", "txts" as the stream table's codes, in memory order.
inline constexpr std::uint32_t kVideoKind = 0x73646976;
inline constexpr std::uint32_t kAudioKind = 0x73647561;
inline constexpr std::uint32_t kTextKind = 0x73747874;

class HeaderReads {
public:
    HeaderReads(ByteSource& source, MediaHeader& header, std::uint64_t budget = kMaxHeaderReadBytes)
        : m_window(source, budget), m_header(header) {}

    std::uint64_t Size() const { return m_window.Size(); }
    MediaHeader& Header() { return m_header; }

    bool Read(std::uint64_t at, std::span<std::uint8_t> out, std::uint64_t limit) {
        return m_window.Read(at, out, limit);
    }

    ReadStatus Refuse(ReadStatus status, std::string check, std::uint64_t at) {
        m_header.refusal.check = std::move(check);
        m_header.refusal.offset = at;
        return status;
    }

    // A read that failed, as a refusal: the budget, the disk, or the file's end.
    ReadStatus RefuseRead(const std::string& what, std::uint64_t at) {
        if (m_window.OverBudget())
            return Refuse(ReadStatus::kRefused, "the header takes more than 8 MiB of reads", at);
        if (m_window.Failed()) return Refuse(ReadStatus::kRefused, "a read failed in " + what, at);
        return Refuse(ReadStatus::kCutShort, "the file ends inside " + what, at);
    }

private:
    HeaderWindow m_window;
    MediaHeader& m_header;
};

// A new stream of `kind` for `container`, its handler cell `codec`.
inline StreamInfo NewTrack(Container container, std::uint32_t kind, std::string codec) {
    StreamInfo info;
    info.fccType = kind;
    info.track = TrackInfo{};
    info.track->container = container;
    info.track->codec = std::move(codec);
    return info;
}

// "0x1B": a byte as the TS and PS handler cells show it.
inline std::string HexByte(unsigned value) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

}  // namespace fennix
