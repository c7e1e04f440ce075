#include "streams/ogg_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "streams/header_reader.h"
#include "streams/packet_streams.h"
#include "streams/track_format.h"

// What is read of an Ogg file (numbers little-endian):
//
//   page   "OggS", 1 version (0), 1 flags (2: first page of its stream, 4:
//          last), 8 granule position, 4 serial number, 4 sequence, 4 CRC,
//          1 segment count, the lacing values, then the packets' bytes
// The first pages (every stream's first page comes before any other page)
// give each stream's identification packet; the pages of the last window,
// the last granule position of each stream.

namespace fennix {
namespace {

constexpr std::size_t kPageHeader = 27;
constexpr std::size_t kIdentBytes = 64;  // enough of every identification packet read
constexpr std::uint8_t kFirstPage = 0x02;
constexpr std::uint64_t kNoGranule = ~std::uint64_t{0};

struct Logical {
    std::uint32_t serial = 0;
    std::size_t stream = 0;
    std::uint64_t preSkip = 0;  // Opus: samples before the first played one
    unsigned granuleShift = 0;  // Theora: bits of the granule that count past a keyframe
    std::uint64_t lastGranule = kNoGranule;
};

bool Starts(std::span<const std::uint8_t> p, const char* magic, std::size_t n) {
    return p.size() >= n && std::memcmp(p.data(), magic, n) == 0;
}

class OggReader {
public:
    OggReader(ByteSource& source, MediaHeader& header)
        : m_reads(source, header.refusal), m_header(header) {}
    // The walk, with a read the system failed anywhere as its refusal.
    ReadStatus Finish() { return m_reads.Finish(Parse(), "the file"); }

private:
    ReadStatus Parse();

    void Identify(std::uint32_t serial, std::span<const std::uint8_t> p);
    void SetLengths(std::uint64_t declared);
    void ReadTail(std::uint64_t from);

    HeaderReader m_reads;
    MediaHeader& m_header;
    std::vector<Logical> m_logical;
};

ReadStatus OggReader::Parse() {
    const std::uint64_t size = m_reads.FileSize();
    std::uint64_t at = 0;
    std::array<std::uint8_t, kPageHeader + 255> h{};
    std::array<std::uint8_t, kIdentBytes> packet{};
    std::uint64_t declared = size;
    while (size - at >= kPageHeader && at < kHeadScanBytes) {
        const std::uint64_t limit = std::min(size, at + kReadWindowBytes);
        if (!m_reads.Read(at, std::span(h).first(kPageHeader), limit))
            return m_reads.RefuseRead("a page header", at);
        if (!Starts(h, "OggS", 4)) return m_reads.Refuse(ReadStatus::kRefused, "no Ogg page", at);
        if (h[4] != 0)
            return m_reads.Refuse(ReadStatus::kRefused,
                                  "Ogg page of version " + std::to_string(h[4]), at);
        // Every stream's first page comes first: the next kind of page ends them.
        if ((h[5] & kFirstPage) == 0) break;
        const std::size_t segments = h[26];
        if (size - at < kPageHeader + segments) {
            declared = at + kPageHeader + segments;
            break;
        }
        if (!m_reads.Read(at + kPageHeader, std::span(h).subspan(kPageHeader, segments), limit))
            return m_reads.RefuseRead("a page header", at);
        std::size_t body = 0, first = 0;
        bool firstEnded = false;
        for (std::size_t i = 0; i < segments; ++i) {
            body += h[kPageHeader + i];
            if (!firstEnded) first += h[kPageHeader + i];
            if (h[kPageHeader + i] < 255) firstEnded = true;
        }
        const std::uint64_t data = at + kPageHeader + segments;
        if (size - data < body) {
            declared = data + body;
            break;
        }
        const std::size_t n = std::min(first, kIdentBytes);
        if (!m_reads.Read(data, std::span(packet).first(n), limit))
            return m_reads.RefuseRead("a page", at);
        Identify(LoadLe32(&h[14]), std::span(packet).first(n));
        at = data + body;
    }
    ReadTail(std::max(at, size > kTailScanBytes ? size - kTailScanBytes : 0));
    SetLengths(declared);
    return ReadStatus::kOk;
}

// Each stream's length from its last granule position, and the file's health.
void OggReader::SetLengths(std::uint64_t declared) {
    FileHealth& health = m_header.health;
    for (const Logical& l : m_logical) {
        if (l.lastGranule == kNoGranule) continue;
        StreamInfo& info = m_header.streams[l.stream];
        std::uint64_t length = l.lastGranule;
        if (l.granuleShift != 0)
            length =
                (length >> l.granuleShift) + (length & ((std::uint64_t{1} << l.granuleShift) - 1));
        length = length > l.preSkip ? length - l.preSkip : 0;
        info.length = std::uint32_t(std::min<std::uint64_t>(length, 0xFFFFFFFF));
    }
    // A page that runs past the end, at the start or in the last window.
    health.declaredSize = std::max(health.declaredSize, declared);
    health.cutShort = health.declaredSize > m_reads.FileSize();
}

// The identification packet: the codec, and the rate its granule positions count in.
void OggReader::Identify(std::uint32_t serial, std::span<const std::uint8_t> p) {
    MediaHeader& header = m_header;
    if (std::any_of(m_logical.begin(), m_logical.end(),
                    [serial](const Logical& l) { return l.serial == serial; }))
        return;
    ++header.health.trackCount;
    if (header.streams.size() == kMaxStreams) return;
    Logical logical{serial, header.streams.size()};
    StreamInfo info;
    if (Starts(p, "\x01vorbis", 7) && p.size() >= 16) {
        info = NewTrack(Container::kOgg, kAudioKind, "vorbis");
        info.rate = LoadLe32(&p[12]);
        info.format = TrackAudioFormat(p[11], info.rate, 0);
    } else if (Starts(p, "OpusHead", 8) && p.size() >= 16) {
        info = NewTrack(Container::kOgg, kAudioKind, "opus");
        info.rate = 48000;  // Opus's granule positions count at 48 kHz whatever the input's rate
        logical.preSkip = LoadLe16(&p[10]);
        info.format = TrackAudioFormat(p[9], 48000, 0);
    } else if (Starts(p,
                      "\x7F"
                      "FLAC",
                      5) &&
               p.size() >= 31 && Starts(p.subspan(9), "fLaC", 4)) {
        info = NewTrack(Container::kOgg, kAudioKind, "flac");
        info.rate = std::uint32_t(p[27] << 12 | p[28] << 4 | p[29] >> 4);
        info.format = TrackAudioFormat(unsigned((p[29] >> 1) & 7) + 1u, info.rate,
                                       unsigned(((p[29] & 1) << 4) | (p[30] >> 4)) + 1u);
    } else if (Starts(p, "\x80theora", 7) && p.size() >= 42) {
        info = NewTrack(Container::kOgg, kVideoKind, "theora");
        info.rate = LoadBe32(&p[22]);
        info.scale = LoadBe32(&p[26]);
        logical.granuleShift = unsigned((p[40] & 3) << 3 | p[41] >> 5);
        const std::uint32_t width = std::uint32_t(p[14] << 16 | p[15] << 8 | p[16]);
        const std::uint32_t height = std::uint32_t(p[17] << 16 | p[18] << 8 | p[19]);
        info.format = TrackVideoFormat(0, width, height, 0);
    } else if (Starts(p, "Speex   ", 8) && p.size() >= 52) {
        info = NewTrack(Container::kOgg, kAudioKind, "speex");
        info.rate = LoadLe32(&p[36]);
        info.format = TrackAudioFormat(LoadLe32(&p[48]), info.rate, 0);
    } else if (Starts(p, "fishead", 8)) {
        info = NewTrack(Container::kOgg, kDataKind, "skeleton");
    } else {
        info = NewTrack(Container::kOgg, kDataKind, "unknown");
    }
    if (info.scale == 0 && info.rate != 0) info.scale = 1;
    info.track->trackId = serial;
    header.streams.push_back(std::move(info));
    m_logical.push_back(logical);
}

void OggReader::ReadTail(std::uint64_t from) {
    const std::uint64_t size = m_reads.FileSize();
    if (from >= size) return;
    // Seen where it was read: the loop reads nothing more.
    const std::span<const std::uint8_t> w = m_reads.View(from, std::size_t(size - from));
    if (w.empty()) return;
    FileHealth& health = m_header.health;
    for (std::size_t i = 0; i + kPageHeader <= w.size();) {
        if (!Starts(std::span(w).subspan(i), "OggS", 4) || w[i + 4] != 0) {
            ++i;
            continue;
        }
        const std::size_t segments = w[i + 26];
        if (w.size() - i < kPageHeader + segments) {
            health.declaredSize = from + i + kPageHeader + segments;
            break;
        }
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s) body += w[i + kPageHeader + s];
        const std::size_t end = i + kPageHeader + segments + body;
        if (end > w.size()) {
            health.declaredSize = from + end;
            break;
        }
        const std::uint32_t serial = LoadLe32(&w[i + 14]);
        const std::uint64_t granule = LoadLe64(&w[i + 6]);
        for (Logical& l : m_logical)
            if (l.serial == serial && granule != kNoGranule) l.lastGranule = granule;
        i = end;
    }
}

}  // namespace

bool LooksLikeOgg(std::span<const std::uint8_t> head) {
    return head.size() >= 5 && Starts(head, "OggS", 4) && head[4] == 0;
}

ReadStatus ParseOggHeader(ByteSource& source, MediaHeader& header) {
    header = MediaHeader{};
    header.health.container = Container::kOgg;
    header.health.actualSize = source.Size();
    OggReader reader(source, header);
    const ReadStatus status = reader.Finish();
    if (status != ReadStatus::kOk) header.streams.clear();
    return status;
}

}  // namespace fennix
