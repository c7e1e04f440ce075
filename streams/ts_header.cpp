/*
 * Reads the header of an MPEG transport stream into a MediaHeader: its streams, their formats, a
 * length and the file's health. Parse finds the packet grid, then sends each head packet it reads
 * through Packet, which passes table payloads to Collect and the first unit of each known stream
 * to FirstUnit. The PAT must come before the maps and a map before its streams' units, because a
 * PID is only recognised once the earlier table has named it. ReadTail sends the end of the file
 * through the same Packet for the last PCR.
 */
#include "streams/ts_header.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "streams/elementary_header.h"
#include "streams/header_reader.h"
#include "streams/packet_streams.h"
#include "streams/track_format.h"

// What is read of a transport stream (numbers big-endian):
//
//   packet    [4 timestamp, M2TS only] 0x47, 13-bit PID with the payload unit
//             start flag, adaptation control and 4-bit continuity counter,
//             [adaptation field: length, flags, PCR], payload
//   PAT       PID 0: program number and PMT PID per program
//   PMT       PCR PID, program descriptors, then per elementary stream its
//             type, PID and descriptors
//   PES       the first packet of each elementary stream: its header and the
//             first bytes of the unit it starts
// Packets are read from the start until every map and first unit is known
// (at most kHeadScanBytes), and in a window at the end for the last PCR.

namespace fennix {
namespace {

constexpr std::size_t kPacket = 188;
constexpr int kSyncsWanted = 3;
constexpr std::size_t kMaxPrograms = 64;
constexpr std::size_t kMaxSection = 1024;  // 3 header bytes and at most 1021 more
constexpr std::uint16_t kNullPid = 0x1FFF;
constexpr std::uint64_t kPcrWrap = std::uint64_t{1} << 33;

struct Sync {
    std::uint64_t first = 0;  // the first packet's 0x47
    unsigned size = kPacket;  // 188, or 192 with a 4-byte prefix
};

// Tries each start offset below one packet length, first for 188-byte spacing and then for 192,
// and takes the first from which 0x47 repeats often enough without a gap. An M2TS file whose first
// prefix begins at byte 0 gives first 4, size 192.
std::optional<Sync> FindSync(std::span<const std::uint8_t> head) {
    for (const unsigned size : {188u, 192u}) {
        for (std::size_t first = 0; first < size && first < head.size(); ++first) {
            int syncs = 0;
            for (std::size_t at = first; at < head.size() && head[at] == 0x47; at += size) ++syncs;
            // Counts the packet starts the head has room for, so a short file needs fewer than
            // three syncs: 300 bytes from offset 0 give (300 + 187) / 188 = 2. The floor of two
            // means that a lone 0x47 is never taken for a packet grid.
            const std::size_t fit = (head.size() - first + size - 1) / size;
            if (std::size_t(syncs) >=
                std::min<std::size_t>(kSyncsWanted, std::max<std::size_t>(fit, 2)))
                return Sync{first, size};
        }
    }
    return std::nullopt;
}

// What an elementary stream's descriptors say.
struct EsCodes {
    std::uint8_t type = 0;
    std::string registration;        // format_identifier of a registration descriptor
    std::vector<std::uint8_t> tags;  // the descriptor tags present
    std::string language;
    unsigned opusChannels = 0;  // the extension descriptor's channel configuration
    bool Has(std::uint8_t tag) const {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    }
};

bool OneOf(std::uint8_t type, std::initializer_list<std::uint8_t> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The kind a stream type and its descriptors give; its subCode where the
// type leaves the codec open.
std::uint32_t KindOf(const EsCodes& es, const std::string& programRegistration,
                     std::string& subCode) {
    const std::uint8_t t = es.type;
    const bool hdmv = programRegistration == "HDMV";
    // Types from 0x80 up are open to private use, so the program's registration is kept as the
    // subCode whatever kind is then found, even none.
    if (t >= 0x80 && hdmv) subCode = "HDMV";
    if (OneOf(t, {0x01, 0x02, 0x10, 0x1B, 0x1F, 0x20, 0x24, 0x25, 0x33, 0x42, 0xD1, 0xD2, 0xEA}))
        return kVideoKind;
    if (OneOf(t, {0x03, 0x04, 0x0F, 0x11, 0x1C, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0xA1,
                  0xA2}) ||
        (t == 0x80 && hdmv))
        return kAudioKind;
    if (OneOf(t, {0x90, 0x92}) && hdmv) return kTextKind;
    // Only 0x06, private data, is looked up through its own descriptors. Registrations are tried
    // before descriptor tags, and audio tags before text ones, so a stream with several gets the
    // first match.
    if (t != 0x06) return 0;
    static const char* const kAudioRegistrations[] = {"AC-3", "EAC3", "DTS1", "DTS2",
                                                      "DTS3", "Opus", "BSSD", "mlpa"};
    for (const char* r : kAudioRegistrations) {
        if (es.registration == r) {
            subCode = r;
            return kAudioKind;
        }
    }
    if (es.registration == "HEVC" || es.registration == "VC-1") {
        subCode = es.registration;
        return kVideoKind;
    }
    for (const std::uint8_t tag :
         {std::uint8_t{0x6A}, std::uint8_t{0x7A}, std::uint8_t{0x7B}, std::uint8_t{0x7C}}) {
        if (es.Has(tag)) {
            subCode = HexByte(tag);
            return kAudioKind;
        }
    }
    for (const std::uint8_t tag : {std::uint8_t{0x59}, std::uint8_t{0x56}}) {
        if (es.Has(tag)) {
            subCode = HexByte(tag);
            return kTextKind;
        }
    }
    return 0;
}

class TsReader {
public:
    TsReader(ByteSource& source, MediaHeader& header)
        : m_reads(source, header.refusal), m_header(header) {
        // -1 marks a PID not seen yet, as 0 is a valid counter value.
        m_cc.fill(-1);
    }

    // The walk, with a read the system failed anywhere as its refusal.
    ReadStatus Finish() { return m_reads.Finish(Parse(), "the file"); }

private:
    ReadStatus Parse();

    // A table section being gathered from the packets of one PID. open means that its start was
    // seen; done means that it is complete, and later packets of the PID are ignored until
    // TableSection clears the flag.
    struct Section {
        std::vector<std::uint8_t> bytes;
        bool open = false;
        bool done = false;
    };
    struct Es {
        std::uint16_t pid = 0;
        // Also set from the start for streams whose first unit is not needed, so that HeadDone
        // does not wait for them.
        bool unitRead = false;
    };

    // head tells the two passes apart: when false, only PCRs and continuity counters are taken,
    // and no table or unit is read.
    ReadStatus Packet(std::span<const std::uint8_t> p, std::uint64_t at, bool head);
    ReadStatus Collect(std::uint16_t pid, std::span<const std::uint8_t> payload, bool start,
                       std::uint64_t at);
    ReadStatus TableSection(std::uint16_t pid, std::span<const std::uint8_t> s, std::uint64_t at);
    ReadStatus ProgramMap(std::span<const std::uint8_t> s, std::uint64_t at);
    ReadStatus Descriptors(std::span<const std::uint8_t> d, std::uint64_t at, EsCodes& es);
    void FirstUnit(std::size_t index, std::span<const std::uint8_t> payload);
    bool HeadDone(std::uint64_t scanned) const;
    void ReadTail(std::uint64_t from);

    HeaderReader m_reads;
    MediaHeader& m_header;
    Sync m_sync;
    std::array<std::int8_t, 8192> m_cc{};
    bool m_patSeen = false;
    std::vector<std::uint16_t> m_pmtPids;
    std::vector<std::pair<std::uint16_t, Section>> m_sections;
    std::size_t m_mapsRead = 0;
    // Grows in step with m_header.streams, so an index into one is valid for the other.
    std::vector<Es> m_es;
    std::uint16_t m_pcrPid = kNullPid;
    std::optional<std::uint64_t> m_firstPcr, m_lastPcr;
};

bool TsReader::HeadDone(std::uint64_t scanned) const {
    // Units are judged only once every map is read; before that m_es may be empty or incomplete,
    // and all_of is true for an empty list.
    if (!m_patSeen || m_mapsRead < m_pmtPids.size()) return false;
    const bool units =
        std::all_of(m_es.begin(), m_es.end(), [](const Es& e) { return e.unitRead; });
    // Past the first window, only a missing map keeps the scan going.
    return (units && (m_firstPcr || m_pcrPid == kNullPid)) || scanned >= kReadWindowBytes;
}

ReadStatus TsReader::Parse() {
    FileHealth& health = m_header.health;
    const std::uint64_t size = m_reads.FileSize();
    std::array<std::uint8_t, 1024> probe{};
    const std::size_t n = std::size_t(std::min<std::uint64_t>(probe.size(), size));
    if (!m_reads.Read(0, std::span(probe).first(n), size))
        return m_reads.RefuseRead("the first packets", 0);
    const std::optional<Sync> sync = FindSync(std::span(probe).first(n));
    if (!sync)
        return m_reads.Refuse(ReadStatus::kRefused, "no packet sync in the first 1024 bytes", 0);
    m_sync = *sync;
    const std::uint64_t headEnd = std::min(size, kHeadScanBytes);
    std::uint64_t at = m_sync.first;
    std::array<std::uint8_t, kPacket> p{};
    // With 192-byte packets, at can step up to four bytes past size. The unsigned difference then
    // wraps to a huge number, and it is the headEnd test that ends the loop.
    for (; size - at >= kPacket && at + kPacket <= headEnd && !HeadDone(at); at += m_sync.size) {
        if (!m_reads.Read(at, p, HeadLimit(at, size))) return m_reads.RefuseRead("a packet", at);
        if (p[0] != 0x47) {
            // With a map in hand, lost sync ends the scan but keeps what was found; without one
            // there is nothing to show and the file is refused.
            if (m_mapsRead == 0)
                return m_reads.Refuse(ReadStatus::kRefused, "packet sync lost", at);
            break;
        }
        if (const ReadStatus s = Packet(p, at, true); s != ReadStatus::kOk) return s;
    }
    health.programMapMissing = m_mapsRead == 0;
    // Starting no earlier than at keeps the tail from reading packets that the head has already
    // passed, which would count their continuity errors twice.
    ReadTail(std::max(at, size > kTailScanBytes ? size - kTailScanBytes : 0));
    if (m_firstPcr && m_lastPcr) {
        // The 33-bit counter starts again from 0 after about 26.5 hours. Adding the wrap before
        // subtracting allows for that: from 2^33 - 90000 to 90000 is 180000 ticks, or two seconds
        // at the streams' rate of 90000. A file with a single PCR gives 0.
        const std::uint64_t ticks = (*m_lastPcr + kPcrWrap - *m_firstPcr) % kPcrWrap;
        for (StreamInfo& stream : m_header.streams) {
            // The cap is for a 32-bit length, while a span can need 33 bits; anything longer stays
            // at the maximum, about 13 hours.
            stream.length = std::uint32_t(std::min<std::uint64_t>(ticks, 0xFFFFFFFF));
        }
    }
    // A file cut mid-packet lacks the rest of its last packet; M2TS packets
    // start at their 4-byte prefix.
    const std::uint64_t base =
        m_sync.size == 192 && m_sync.first >= 4 ? m_sync.first - 4 : m_sync.first;
    // The size is rounded up to whole packets: 1000 bytes from base 0 leave 1000 % 188 = 60, so
    // 128 are missing and the declared size is 1128.
    const std::uint64_t tail = (size - base) % m_sync.size;
    health.declaredSize = tail == 0 ? size : size + (m_sync.size - tail);
    health.cutShort = health.declaredSize > size;
    return ReadStatus::kOk;
}

void TsReader::ReadTail(std::uint64_t from) {
    const std::uint64_t size = m_reads.FileSize();
    if (from < m_sync.first) from = m_sync.first;
    // On the packet grid of the start: a file cut mid-packet keeps it.
    const std::uint64_t offGrid = (from - m_sync.first) % m_sync.size;
    if (offGrid != 0) from += m_sync.size - offGrid;
    if (from >= size || size - from < kPacket) return;
    // Seen where it was read: the loop reads nothing more.
    const std::span<const std::uint8_t> window = m_reads.View(from, std::size_t(size - from));
    if (window.empty()) return;
    // Packets between the head and this window may have been skipped, so the old counters would
    // report false continuity errors.
    m_cc.fill(-1);
    for (std::size_t i = 0; i + kPacket <= window.size(); i += m_sync.size) {
        const std::span<const std::uint8_t> p(window.data() + i, kPacket);
        if (p[0] != 0x47) break;
        // The streams are known: a broken packet at the end refuses nothing.
        if (Packet(p, from + i, false) != ReadStatus::kOk) {
            m_reads.Forgive();
            break;
        }
    }
}

ReadStatus TsReader::Packet(std::span<const std::uint8_t> p, std::uint64_t at, bool head) {
    FileHealth& health = m_header.health;
    const std::uint16_t pid = std::uint16_t((p[1] & 0x1F) << 8 | p[2]);
    const bool start = (p[1] & 0x40) != 0;
    const unsigned control = (p[3] >> 4) & 3;
    const int cc = p[3] & 15;
    std::size_t payload = 4;
    bool discontinuity = false;
    if ((control & 2) != 0) {
        const std::size_t length = p[4];
        // With a payload to follow (control 3) at least one byte must stay for it: 4 header bytes,
        // 1 length byte and 182 leave one of 188. Without a payload the field may fill the packet,
        // hence 183.
        if (length > (control == 3 ? 182u : 183u))
            return m_reads.Refuse(ReadStatus::kRefused, "adaptation field longer than its packet",
                                  at);
        payload = 5 + length;
        if (length >= 1) discontinuity = (p[5] & 0x80) != 0;
        // The length must cover the flags byte and six PCR bytes. This comes before the payload
        // test below, since a packet without payload can carry a PCR. The lowest bit of the base
        // is the top bit of p[10].
        if (length >= 7 && (p[5] & 0x10) != 0 && pid == m_pcrPid) {
            const std::uint64_t pcr = std::uint64_t(p[6]) << 25 | std::uint64_t(p[7]) << 17 |
                                      std::uint64_t(p[8]) << 9 | std::uint64_t(p[9]) << 1 |
                                      std::uint64_t(p[10] >> 7);
            if (head && !m_firstPcr) m_firstPcr = pcr;
            m_lastPcr = pcr;
        }
    }
    // A packet without payload does not advance the counter, and a null packet's counter has no
    // meaning, so neither may reach the check.
    if (pid == kNullPid || (control & 1) == 0) return ReadStatus::kOk;
    const int last = m_cc[pid];
    // The counter runs modulo 16, so 15 is followed by 0. An equal value is allowed because a
    // packet may be sent twice, and a flagged discontinuity excuses a jump.
    if (last >= 0 && !discontinuity && cc != ((last + 1) & 15) && cc != last)
        ++health.continuityErrors;
    m_cc[pid] = std::int8_t(cc);
    if (!head) return ReadStatus::kOk;
    const std::span<const std::uint8_t> data = p.subspan(payload);
    if (pid == 0 || std::find(m_pmtPids.begin(), m_pmtPids.end(), pid) != m_pmtPids.end())
        return Collect(pid, data, start, at);
    if (!start) return ReadStatus::kOk;
    for (std::size_t i = 0; i < m_es.size(); ++i) {
        if (m_es[i].pid == pid && !m_es[i].unitRead) FirstUnit(i, data);
    }
    return ReadStatus::kOk;
}

ReadStatus TsReader::Collect(std::uint16_t pid, std::span<const std::uint8_t> payload, bool start,
                             std::uint64_t at) {
    auto found = std::find_if(m_sections.begin(), m_sections.end(),
                              [pid](const auto& s) { return s.first == pid; });
    if (found == m_sections.end()) found = m_sections.insert(m_sections.end(), {pid, Section{}});
    Section& section = found->second;
    if (section.done) return ReadStatus::kOk;
    if (start) {
        if (payload.empty() || std::size_t(payload[0]) + 1 > payload.size())
            return m_reads.Refuse(ReadStatus::kRefused, "pointer field past its packet", at);
        // The pointer byte says how many bytes finish an earlier section; the new one starts after
        // them. A pointer of 0 skips just the pointer byte itself.
        payload = payload.subspan(1 + payload[0]);
        section.bytes.clear();
        section.open = true;
    }
    if (!section.open) return ReadStatus::kOk;
    section.bytes.insert(section.bytes.end(), payload.begin(),
                         payload.begin() + std::ptrdiff_t(std::min(payload.size(), kMaxSection)));
    if (section.bytes.size() < 3) return ReadStatus::kOk;
    const std::size_t total = 3 + std::size_t((section.bytes[1] & 0x0F) << 8 | section.bytes[2]);
    if (total > kMaxSection)
        return m_reads.Refuse(ReadStatus::kRefused, "table section longer than 1021 bytes", at);
    if (section.bytes.size() < total) return ReadStatus::kOk;
    section.open = false;
    // Set before the call, because TableSection may clear it again. The span handed over points
    // into this section's bytes, so m_sections must not grow during the call.
    section.done = true;
    return TableSection(pid, std::span(section.bytes).first(total), at);
}

ReadStatus TsReader::TableSection(std::uint16_t pid, std::span<const std::uint8_t> s,
                                  std::uint64_t at) {
    if (pid == 0) {
        if (s[0] != 0x00 || m_patSeen) return ReadStatus::kOk;
        // Eight bytes precede the programs and a four-byte CRC follows them; the check also keeps
        // s.size() - 4 in the loop from wrapping.
        if (s.size() < 12)
            return m_reads.Refuse(ReadStatus::kRefused, "PAT shorter than 12 bytes", at);
        m_patSeen = true;
        for (std::size_t i = 8; i + 4 <= s.size() - 4; i += 4) {
            const std::uint16_t program = LoadBe16(&s[i]);
            const std::uint16_t map = LoadBe16(&s[i + 2]) & 0x1FFF;
            // Program 0 names the network table, not a map. A map PID shared by two programs must
            // be listed once, since m_mapsRead counts it once.
            if (program == 0 ||
                std::find(m_pmtPids.begin(), m_pmtPids.end(), map) != m_pmtPids.end())
                continue;
            if (m_pmtPids.size() == kMaxPrograms)
                return m_reads.Refuse(ReadStatus::kRefused, "more than 64 programs in the PAT", at);
            m_pmtPids.push_back(map);
        }
        return ReadStatus::kOk;
    }
    if (s[0] != 0x02) {
        // Another table on the map's PID: wait for the map itself.
        for (auto& [p, section] : m_sections)
            if (p == pid) section.done = false;
        return ReadStatus::kOk;
    }
    ++m_mapsRead;
    return ProgramMap(s, at);
}

ReadStatus TsReader::Descriptors(std::span<const std::uint8_t> d, std::uint64_t at, EsCodes& es) {
    for (std::size_t i = 0; i < d.size();) {
        if (d.size() - i < 2 || std::size_t(d[i + 1]) > d.size() - i - 2)
            return m_reads.Refuse(ReadStatus::kRefused, "descriptor overruns its loop in the PMT",
                                  at);
        const std::uint8_t tag = d[i];
        const std::span<const std::uint8_t> body = d.subspan(i + 2, d[i + 1]);
        es.tags.push_back(tag);
        if (tag == 0x05 && body.size() >= 4 && es.registration.empty())
            es.registration.assign(body.begin(), body.begin() + 4);
        // ISO 639, DVB subtitling and teletext descriptors start with the language.
        if ((tag == 0x0A || tag == 0x59 || tag == 0x56) && body.size() >= 3 && es.language.empty())
            es.language.assign(body.begin(), body.begin() + 3);
        // DVB's extension descriptor 0x80: Opus's channel configuration (1..8 is a count).
        if (tag == 0x7F && body.size() >= 2 && body[0] == 0x80 && body[1] >= 1 && body[1] <= 8)
            es.opusChannels = body[1];
        i += 2 + body.size();
    }
    return ReadStatus::kOk;
}

ReadStatus TsReader::ProgramMap(std::span<const std::uint8_t> s, std::uint64_t at) {
    if (s.size() < 16) return m_reads.Refuse(ReadStatus::kRefused, "PMT shorter than 16 bytes", at);
    const std::size_t end = s.size() - 4;  // the CRC
    // The first map that names a PCR PID decides for the whole file; 0x1FFF means that a program
    // has none, and the next map may still give one.
    if (m_pcrPid == kNullPid) m_pcrPid = LoadBe16(&s[8]) & 0x1FFF;
    const std::size_t programInfo = LoadBe16(&s[10]) & 0x0FFF;
    if (12 + programInfo > end)
        return m_reads.Refuse(ReadStatus::kRefused, "program info overruns the PMT", at);
    EsCodes program;
    if (const ReadStatus st = Descriptors(s.subspan(12, programInfo), at, program);
        st != ReadStatus::kOk)
        return st;
    MediaHeader& header = m_header;
    for (std::size_t i = 12 + programInfo; i < end;) {
        if (end - i < 5)
            return m_reads.Refuse(ReadStatus::kRefused, "stream entry overruns the PMT", at);
        EsCodes es;
        es.type = s[i];
        const std::uint16_t pid = LoadBe16(&s[i + 1]) & 0x1FFF;
        const std::size_t infoLength = LoadBe16(&s[i + 3]) & 0x0FFF;
        if (infoLength > end - i - 5)
            return m_reads.Refuse(ReadStatus::kRefused, "stream info overruns the PMT", at);
        if (const ReadStatus st = Descriptors(s.subspan(i + 5, infoLength), at, es);
            st != ReadStatus::kOk)
            return st;
        i += 5 + infoLength;
        // Programs can share an elementary stream; a PID already kept is not added again, so the
        // map read first describes it.
        if (std::any_of(m_es.begin(), m_es.end(), [pid](const Es& e) { return e.pid == pid; }))
            continue;
        ++header.health.trackCount;
        if (m_es.size() == kMaxStreams) continue;
        std::string subCode;
        const std::uint32_t kind = KindOf(es, program.registration, subCode);
        StreamInfo info = NewTrack(Container::kMpegTs, kind, HexByte(es.type));
        TrackInfo& track = *info.track;
        track.subCode = subCode;
        track.trackId = pid;
        if (es.language != "und") track.language = es.language;
        info.rate = 90000;
        info.scale = 1;
        if (kind == kVideoKind) info.format = TrackVideoFormat(0, 0, 0, 0);
        // Opus frames carry no rate: it always decodes at 48 kHz.
        if (subCode == "Opus") info.format = TrackAudioFormat(es.opusChannels, 48000, 0);
        m_es.push_back(Es{pid, kind != kVideoKind && kind != kAudioKind});
        header.streams.push_back(std::move(info));
    }
    return ReadStatus::kOk;
}

void TsReader::FirstUnit(std::size_t index, std::span<const std::uint8_t> payload) {
    // Set before the checks, so a unit that cannot be read is not tried again and does not hold up
    // HeadDone.
    m_es[index].unitRead = true;
    // PES: 00 00 01, stream id, 2 length, 2 flags, header length, header.
    if (payload.size() < 9 || payload[0] != 0 || payload[1] != 0 || payload[2] != 1) return;
    // Nine fixed bytes, then as many header bytes as the ninth one says: with 5, the unit starts
    // at byte 14. Only this packet is looked at, so a longer header leaves the format as
    // ProgramMap made it.
    const std::size_t skip = 9 + std::size_t(payload[8]);
    if (skip > payload.size()) return;
    const std::span<const std::uint8_t> unit = payload.subspan(skip);
    StreamInfo& info = m_header.streams[index];
    TrackInfo& track = *info.track;
    if (info.fccType == kVideoKind) {
        const UnitFacts facts = ReadVideoUnit(unit);
        info.format = TrackVideoFormat(0, facts.width, facts.height, 0);
        // Not MPEG-1/2: the unit's head holds the parameter sets (H.264's, HEVC's SPS).
        if (facts.width == 0) KeepUnitHead(unit, track);
        return;
    }
    const UnitFacts facts = ReadAudioUnit(unit);
    // Without a sample rate the format already there, such as the one made for Opus, must stay.
    if (facts.sampleRate == 0) return;
    info.format = TrackAudioFormat(facts.channels, facts.sampleRate, facts.bits);
    if (facts.layer != 0 && (track.codec == "0x03" || track.codec == "0x04"))
        track.subCode = "L" + std::to_string(facts.layer);
}

}  // namespace

bool LooksLikeMpegTs(std::span<const std::uint8_t> head) {
    return FindSync(head).has_value();
}

ReadStatus ParseMpegTsHeader(ByteSource& source, MediaHeader& header) {
    header = MediaHeader{};
    header.health.container = Container::kMpegTs;
    header.health.actualSize = source.Size();
    TsReader reader(source, header);
    const ReadStatus status = reader.Finish();
    // A refused file shows no streams, but its health stays filled in for the caller.
    if (status != ReadStatus::kOk) header.streams.clear();
    return status;
}

}  // namespace fennix
