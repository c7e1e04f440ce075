#include "streams/ps_header.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "streams/elementary_header.h"
#include "streams/header_reader.h"
#include "streams/packet_streams.h"
#include "streams/track_format.h"

// What is read of a program stream (numbers big-endian):
//
//   00 00 01 BA   pack header: the SCR, in MPEG-2 form (14 bytes and up to 7
//                 of stuffing) or MPEG-1's (12 bytes)
//   00 00 01 BB   system header: 2 length, 6 bounds, then per stream its id
//   00 00 01 BC   program stream map: per stream its type, id and descriptors
//   00 00 01 xx   a packet of stream xx: 2 length, its header, its data; of
//                 private stream 1 the first data byte names the sub-stream
// Packets are walked from the start until each stream the system header
// lists has shown its first packet (at most kHeadScanBytes), and the packs
// of a window at the end for the last SCR.

namespace fennix {
namespace {

constexpr std::uint8_t kPack = 0xBA, kSystem = 0xBB, kMap = 0xBC, kPadding = 0xBE;
constexpr std::uint8_t kPrivate1 = 0xBD, kEnd = 0xB9;
constexpr std::uint64_t kScrWrap = std::uint64_t{1} << 33;
constexpr std::size_t kUnitBytes = 160;  // the packet header and the first bytes of its unit
constexpr int kMaxResyncBytes = 64 << 10;

// The SCR of a pack header `b` (at least 12 bytes), and its size.
std::optional<std::pair<std::uint64_t, std::size_t>> PackScr(std::span<const std::uint8_t> b) {
    // Marker bits between the SCR's parts tell a pack header from media data.
    if (b.size() >= 14 && (b[4] & 0xC4) == 0x44 && (b[6] & 0x04) != 0 && (b[8] & 0x04) != 0 &&
        (b[12] & 0x03) == 0x03) {
        const std::uint64_t scr = std::uint64_t((b[4] >> 3) & 7) << 30 |
                                  std::uint64_t(b[4] & 3) << 28 | std::uint64_t(b[5]) << 20 |
                                  std::uint64_t(b[6] >> 3) << 15 | std::uint64_t(b[6] & 3) << 13 |
                                  std::uint64_t(b[7]) << 5 | std::uint64_t(b[8] >> 3);
        return std::pair{scr, std::size_t(14 + (b[13] & 7))};
    }
    if (b.size() >= 12 && (b[4] & 0xF1) == 0x21 && (b[6] & 1) != 0 && (b[8] & 1) != 0) {
        const std::uint64_t scr = std::uint64_t((b[4] >> 1) & 7) << 30 | std::uint64_t(b[5]) << 22 |
                                  std::uint64_t(b[6] >> 1) << 15 | std::uint64_t(b[7]) << 7 |
                                  std::uint64_t(b[8] >> 1);
        return std::pair{scr, std::size_t{12}};
    }
    return std::nullopt;
}

// Where a packet's data starts past its header (MPEG-2 or MPEG-1 form), or
// nullopt when the header does not fit `b`.
std::optional<std::size_t> PacketData(std::span<const std::uint8_t> b) {
    if (b.size() < 9) return std::nullopt;
    if ((b[6] & 0xC0) == 0x80) {
        const std::size_t at = 9 + std::size_t(b[8]);
        return at <= b.size() ? std::optional(at) : std::nullopt;
    }
    std::size_t at = 6;
    while (at < b.size() && b[at] == 0xFF && at < 6 + 16) ++at;
    if (at < b.size() && (b[at] & 0xC0) == 0x40) at += 2;
    if (at >= b.size()) return std::nullopt;
    if ((b[at] & 0xF0) == 0x20)
        at += 5;
    else if ((b[at] & 0xF0) == 0x30)
        at += 10;
    else if (b[at] == 0x0F)
        at += 1;
    else
        return std::nullopt;
    return at <= b.size() ? std::optional(at) : std::nullopt;
}

// What a stream's first packet says it is: its kind, its stream type as the
// table keys it ("0x02", "0xBD/0x80") and sub-code, and the facts of its unit.
struct PacketStream {
    std::uint32_t kind = 0;
    std::string code;
    std::string subCode;
    UnitFacts facts;
};

PacketStream IdentifyVideo(std::span<const std::uint8_t> data, PacketStream is) {
    is.kind = kVideoKind;
    is.facts = ReadVideoUnit(data);
    if (is.facts.width != 0) {
        // A sequence extension (00 00 01 B5, id 1) makes it MPEG-2.
        bool extension = false;
        for (std::size_t i = 0; i + 4 < data.size() && !extension; ++i)
            extension = data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 &&
                        data[i + 3] == 0xB5 && (data[i + 4] >> 4) == 1;
        is.code = extension ? "0x02" : "0x01";
    }
    return is;
}

// Private stream 1: the first data byte names the sub-stream; `data` is not empty.
PacketStream IdentifyPrivate(std::span<const std::uint8_t> data, PacketStream is) {
    const unsigned sub = data[0];
    is.code += "/" + HexByte(sub);
    if (sub >= 0x20 && sub <= 0x3F) {
        is.kind = kTextKind;
        is.subCode = "SUBP";
    } else if (sub >= 0x80 && sub <= 0x87) {
        is.kind = kAudioKind;
        is.subCode = "AC-3";
        if (data.size() > 4) is.facts = ReadAudioUnit(data.subspan(4));
    } else if (sub >= 0x88 && sub <= 0x8F) {
        is.kind = kAudioKind;
        is.subCode = "DTS";
    } else if (sub >= 0xA0 && sub <= 0xA7) {
        is.kind = kAudioKind;
        is.subCode = "LPCM";
        // 6 bytes: id, frames, 2 pointer, emphasis, then quantisation, rate and channels.
        if (data.size() >= 6) {
            constexpr unsigned kBits[] = {16, 20, 24, 0};
            is.facts.bits = kBits[data[5] >> 6];
            is.facts.sampleRate = ((data[5] >> 4) & 3) == 1 ? 96000 : 48000;
            is.facts.channels = (data[5] & 7) + 1u;
        }
    }
    return is;
}

PacketStream IdentifyStream(unsigned id, std::span<const std::uint8_t> data) {
    PacketStream is;
    is.code = HexByte(id);
    if (id >= 0xE0 && id <= 0xEF) return IdentifyVideo(data, std::move(is));
    if (id == kPrivate1) return IdentifyPrivate(data, std::move(is));
    if (id >= 0xC0 && id <= 0xDF) {
        is.kind = kAudioKind;
        is.facts = ReadAudioUnit(data);
        if (is.facts.layer != 0) {
            is.code = is.facts.sampleRate >= 32000 ? "0x03" : "0x04";
            is.subCode = "L" + std::to_string(is.facts.layer);
        }
    }
    return is;
}

class PsReader {
public:
    PsReader(ByteSource& source, MediaHeader& header)
        : m_reads(source, header.refusal), m_header(header) {}
    // The walk, with a read the system failed anywhere as its refusal.
    ReadStatus Finish() { return m_reads.Finish(Parse(), "the file"); }

private:
    ReadStatus Parse();

    struct Seen {
        unsigned id = 0;  // stream id, or 0xBD00 | sub-stream id
        std::size_t stream = 0;
    };

    ReadStatus PackHeader(std::uint64_t at, std::uint64_t limit, std::size_t& bytes);
    ReadStatus SystemHeader(std::span<const std::uint8_t> b);
    ReadStatus StreamMap(std::uint64_t at, std::size_t size);
    void FirstPacket(unsigned id, std::span<const std::uint8_t> data);
    bool HeadDone(std::uint64_t scanned) const;
    void ReadTail(std::uint64_t from);
    void SetLengths();

    HeaderReader m_reads;
    MediaHeader& m_header;
    std::vector<unsigned> m_listed;                          // the system header's stream ids
    std::vector<std::pair<unsigned, std::uint8_t>> m_types;  // the map's id, stream type
    std::vector<Seen> m_seen;
    std::optional<std::uint64_t> m_firstScr, m_lastScr;
};

bool PsReader::HeadDone(std::uint64_t scanned) const {
    if (scanned < kReadWindowBytes) return false;
    return std::all_of(m_listed.begin(), m_listed.end(), [this](unsigned id) {
        return std::any_of(m_seen.begin(), m_seen.end(),
                           [id](const Seen& s) { return s.id == id || (s.id >> 8) == id; });
    });
}

ReadStatus PsReader::Parse() {
    FileHealth& health = m_header.health;
    const std::uint64_t size = m_reads.FileSize();
    const std::uint64_t headEnd = std::min(size, kHeadScanBytes);
    std::array<std::uint8_t, kUnitBytes> b{};
    std::uint64_t at = 0;
    int resync = 0;
    while (at < headEnd && headEnd - at >= 6 && !HeadDone(at)) {
        const std::uint64_t limit = HeadLimit(at, size);
        if (!m_reads.Read(at, std::span(b).first(6), limit))
            return m_reads.RefuseRead("a pack", at);
        if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] < kEnd) {
            if (at == 0) return m_reads.Refuse(ReadStatus::kRefused, "no pack header", 0);
            if (++resync > kMaxResyncBytes) break;
            ++at;  // junk between packs: look for the next start code
            continue;
        }
        const std::uint8_t id = b[3];
        if (at == 0 && id != kPack)
            return m_reads.Refuse(ReadStatus::kRefused, "no pack header", 0);
        if (id == kEnd) break;
        if (id == kPack) {
            std::size_t bytes = 0;
            if (const ReadStatus s = PackHeader(at, limit, bytes); s != ReadStatus::kOk) return s;
            if (bytes == 0) break;  // cut inside its stuffing
            at += bytes;
            continue;
        }
        const std::size_t packet = 6 + std::size_t(LoadBe16(&b[4]));
        if (packet > size - at) {
            health.declaredSize = at + packet;  // cut inside this packet
            break;
        }
        const std::size_t n = std::min(packet, kUnitBytes);
        if (!m_reads.Read(at, std::span(b).first(n), limit))
            return m_reads.RefuseRead("a packet", at);
        if (id == kSystem) {
            if (const ReadStatus s = SystemHeader(std::span(b).first(n)); s != ReadStatus::kOk)
                return m_reads.Refuse(s, "system header shorter than 12 bytes", at);
        } else if (id == kMap) {
            if (const ReadStatus s = StreamMap(at, packet); s != ReadStatus::kOk) return s;
        } else if (id != kPadding) {
            FirstPacket(id, std::span(b).first(n));
        }
        at += packet;
    }
    ReadTail(std::max(at, size > kTailScanBytes ? size - kTailScanBytes : 0));
    SetLengths();
    return ReadStatus::kOk;
}

// The streams' length from the first SCR to the last, and the file's health.
void PsReader::SetLengths() {
    FileHealth& health = m_header.health;
    const std::uint64_t size = m_reads.FileSize();
    if (m_firstScr && m_lastScr) {
        const std::uint64_t ticks = (*m_lastScr + kScrWrap - *m_firstScr) % kScrWrap;
        for (StreamInfo& stream : m_header.streams)
            stream.length = std::uint32_t(std::min<std::uint64_t>(ticks, 0xFFFFFFFF));
    }
    health.declaredSize = std::max(health.declaredSize, size);
    health.cutShort = health.declaredSize > size;
}

// Keeps the SCR of the pack header at `at`; `bytes` is its size, or 0 when
// the file cuts it inside its stuffing (the size it declares is noted).
ReadStatus PsReader::PackHeader(std::uint64_t at, std::uint64_t limit, std::size_t& bytes) {
    const std::uint64_t size = m_reads.FileSize();
    std::array<std::uint8_t, 14> b{};
    const std::size_t n = std::size_t(std::min<std::uint64_t>(b.size(), size - at));
    if (!m_reads.Read(at, std::span(b).first(n), limit))
        return m_reads.RefuseRead("a pack header", at);
    const auto scr = PackScr(std::span(b).first(n));
    if (!scr)
        return m_reads.Refuse(ReadStatus::kRefused, "pack header of neither MPEG-1 nor MPEG-2 form",
                              at);
    if (!m_firstScr) m_firstScr = scr->first;
    m_lastScr = scr->first;
    bytes = scr->second;
    if (bytes > size - at) {
        m_header.health.declaredSize = at + bytes;
        bytes = 0;
    }
    return ReadStatus::kOk;
}

ReadStatus PsReader::SystemHeader(std::span<const std::uint8_t> b) {
    if (b.size() < 12) return ReadStatus::kRefused;
    // Per stream: its id (0xB8, 0xB9: all audio, all video), then 2 bytes of buffer bound.
    for (std::size_t i = 12; i + 3 <= b.size() && (b[i] & 0x80) != 0; i += 3) {
        if (b[i] >= 0xBC && std::find(m_listed.begin(), m_listed.end(), b[i]) == m_listed.end())
            m_listed.push_back(b[i]);
    }
    return ReadStatus::kOk;
}

ReadStatus PsReader::StreamMap(std::uint64_t at, std::size_t size) {
    // 6 start code and length, 2 flags, 2 info length, info, 2 map length, entries, 4 CRC.
    constexpr std::size_t kMaxMapBytes = 1024;
    std::vector<std::uint8_t> m(std::min(size, kMaxMapBytes));
    if (!m_reads.Read(at, m, at + size)) return m_reads.RefuseRead("the stream map", at);
    if (m.size() < 16)
        return m_reads.Refuse(ReadStatus::kRefused, "stream map shorter than 16 bytes", at);
    const std::size_t info = LoadBe16(&m[8]);
    if (10 + info + 2 > m.size())
        return m_reads.Refuse(ReadStatus::kRefused, "stream map info overruns the map", at);
    const std::size_t mapLength = LoadBe16(&m[10 + info]);
    std::size_t i = 12 + info;
    if (mapLength > m.size() - i)
        return m_reads.Refuse(ReadStatus::kRefused, "stream map entries overrun the map", at);
    const std::size_t end = i + mapLength;
    while (end - i >= 4) {
        const std::size_t descriptors = LoadBe16(&m[i + 2]);
        if (descriptors > end - i - 4)
            return m_reads.Refuse(ReadStatus::kRefused, "stream map entry overruns the map", at);
        m_types.emplace_back(m[i + 1], m[i]);
        i += 4 + descriptors;
    }
    return ReadStatus::kOk;
}

void PsReader::FirstPacket(unsigned id, std::span<const std::uint8_t> b) {
    const std::optional<std::size_t> dataAt = PacketData(b);
    std::span<const std::uint8_t> data =
        dataAt ? b.subspan(*dataAt) : std::span<const std::uint8_t>{};
    unsigned key = id;
    if (id == kPrivate1) {
        if (data.empty()) return;
        key = 0xBD00u | data[0];
    }
    if (std::any_of(m_seen.begin(), m_seen.end(), [key](const Seen& s) { return s.id == key; }))
        return;
    MediaHeader& header = m_header;
    ++header.health.trackCount;
    if (header.streams.size() == kMaxStreams) return;
    m_seen.push_back({key, header.streams.size()});

    const PacketStream is = IdentifyStream(id, data);
    std::string code = is.code;
    for (const auto& [mapped, type] : m_types) {
        if (mapped == id) code = HexByte(type);
    }
    StreamInfo info = NewTrack(Container::kMpegPs, is.kind, code);
    info.track->subCode = is.subCode;
    info.track->trackId = key;
    info.rate = 90000;
    info.scale = 1;
    const UnitFacts& facts = is.facts;
    if (is.kind == kVideoKind) info.format = TrackVideoFormat(0, facts.width, facts.height, 0);
    if (is.kind == kVideoKind && facts.width == 0) KeepUnitHead(data, *info.track);
    if (is.kind == kAudioKind && facts.sampleRate != 0)
        info.format = TrackAudioFormat(facts.channels, facts.sampleRate, facts.bits);
    header.streams.push_back(std::move(info));
}

// The last SCR, and a packet that runs past the end, among the packs of the
// last window.
void PsReader::ReadTail(std::uint64_t from) {
    const std::uint64_t size = m_reads.FileSize();
    if (from >= size) return;
    // Seen where it was read: the loop reads nothing more.
    const std::span<const std::uint8_t> w = m_reads.View(from, std::size_t(size - from));
    if (w.empty()) return;
    FileHealth& health = m_header.health;
    for (std::size_t i = 0; i + 6 <= w.size();) {
        if (w[i] != 0 || w[i + 1] != 0 || w[i + 2] != 1 || w[i + 3] < kEnd) {
            ++i;
            continue;
        }
        const std::span<const std::uint8_t> rest(w.data() + i, w.size() - i);
        if (w[i + 3] == kPack) {
            const auto scr = PackScr(rest);
            if (!scr) {
                ++i;
                continue;
            }
            m_lastScr = scr->first;
            i += scr->second;
        } else if (w[i + 3] == kEnd) {
            i += 4;
        } else {
            const std::size_t packet = 6 + std::size_t(LoadBe16(&w[i + 4]));
            if (packet > rest.size()) {
                health.declaredSize = std::max(health.declaredSize, from + i + packet);
                break;
            }
            i += packet;
        }
    }
}

}  // namespace

bool LooksLikeMpegPs(std::span<const std::uint8_t> head) {
    return head.size() >= 12 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == kPack &&
           PackScr(head).has_value();
}

ReadStatus ParseMpegPsHeader(ByteSource& source, MediaHeader& header) {
    header = MediaHeader{};
    header.health.container = Container::kMpegPs;
    header.health.actualSize = source.Size();
    PsReader reader(source, header);
    const ReadStatus status = reader.Finish();
    if (status != ReadStatus::kOk) header.streams.clear();
    return status;
}

}  // namespace fennix
