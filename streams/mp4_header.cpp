#include "streams/mp4_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "streams/header_window.h"
#include "streams/track_format.h"

// What is read of an ISO base media or QuickTime file (numbers big-endian):
//
//   every box   0 size (32 bits; 1: a 64-bit size follows the type; 0: up to
//               the end of its parent, the file at the top), 4 type,
//               [8 64-bit size], then its data up to at + size
//   top level   ftyp, free, wide, mdat, moof, ...   box headers only
//               moov   mvex/trex (default sample duration), trak...
//                 trak   tkhd (track_ID)
//                        mdia   mdhd (timescale, language)
//                               hdlr (handler type)
//                               minf/stbl   stsd (the first sample entry
//                                                 and its configuration box)
//                                           stts (entry count, at most two entries)
//                                           stsz / stz2 (sample count)
// Every other box, the sample tables and the media data among them, is
// stepped over unread.

namespace fennix {
namespace {

constexpr std::uint32_t Type(const char (&t)[5]) {
    return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
           std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}

// The table's codes hold their bytes in memory order, least significant first.
constexpr std::uint32_t MemoryCode(std::uint32_t type) {
    return (type >> 24) | ((type >> 8) & 0xFF00u) | ((type << 8) & 0xFF0000u) | (type << 24);
}

constexpr std::uint32_t kVids = MemoryCode(Type("vids"));
constexpr std::uint32_t kAuds = MemoryCode(Type("auds"));
constexpr std::uint32_t kTxts = MemoryCode(Type("txts"));

// Types that open an ISO base media or QuickTime file.
constexpr std::uint32_t kOpeningTypes[] = {Type("ftyp"), Type("moov"), Type("mdat"), Type("free"),
                                           Type("skip"), Type("wide"), Type("pnot"), Type("styp"),
                                           Type("sidx"), Type("moof")};

constexpr int kMaxBoxesInMoov = 100000;  // 10,000 tracks and their neighbours
constexpr int kMaxBoxesInTrack = 256;
constexpr int kMaxBoxesInEntry = 64;

std::string TypeText(std::uint32_t type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xFF);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

// 'type', quoted as the reasons name a box. Built by appending: gcc 12
// warns falsely (-Wrestrict) on "'" + text.
std::string Quoted(std::uint32_t type) {
    std::string text(1, '\'');
    text.append(TypeText(type));
    text.push_back('\'');
    return text;
}

struct Box {
    std::uint32_t type = 0;
    std::uint64_t at = 0;    // its header
    std::uint64_t data = 0;  // its data
    std::uint64_t end = 0;   // as declared; past the file's end in a cut file
    std::uint64_t DataSize() const { return end - data; }
};

// What one 'trak' holds, gathered before its sample entry can be read.
struct TrackParts {
    bool haveMdhd = false, haveHdlr = false;
    std::uint32_t trackId = 0;
    std::uint32_t timescale = 0;
    std::uint16_t language = 0;
    std::uint32_t handler = 0;
    std::optional<Box> stsd;
    std::uint32_t delta = 0;  // the constant sample delta; 0 when the samples differ
    bool haveStts = false;
    std::uint32_t sampleCount = 0;
};

// What an AAC decoder specific info says of the sound, over the sample
// entry's fields (which writers fill with 2 channels whatever the layout).
struct AacSound {
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
};

class Mp4Reader {
public:
    Mp4Reader(ByteSource& source, MediaHeader& header) : m_window(source), m_header(header) {}

    ReadStatus Parse();

private:
    ReadStatus Refuse(ReadStatus status, std::string check, std::uint64_t at) {
        m_header.refusal.check = std::move(check);
        m_header.refusal.offset = at;
        return status;
    }

    // A read problem as a refusal: the budget, a failed read, or the file's end.
    ReadStatus RefuseRead(const std::string& what, std::uint64_t at) {
        if (m_window.OverBudget())
            return Refuse(ReadStatus::kRefused, "the header takes more than 8 MiB of reads", at);
        return Refuse(ReadStatus::kCutShort, "the file ends inside " + what, at);
    }

    bool Read(std::uint64_t at, std::span<std::uint8_t> out, std::uint64_t limit) {
        return m_window.Read(at, out, limit);
    }

    // Reads the box header at `at`. A box may not pass `bound`; size 0 runs
    // to `toEnd`. Returns kOk, kRefused for an impossible size, kCutShort
    // when the header itself lies past the file's end.
    ReadStatus ReadBox(std::uint64_t at, std::uint64_t bound, std::uint64_t toEnd,
                       std::uint64_t limit, const std::string& parent, Box& box);

    // Calls `visit` for each box in [from, parent.end); fewer than 8 bytes
    // left over at the end are slack. A box past its parent is refused.
    template <typename Visit>
    ReadStatus Children(const Box& parent, std::uint64_t from, int most, Visit&& visit);

    ReadStatus ParseMovie(const Box& moov);
    void ReadFragmentDurations(const Box& moof);
    ReadStatus ParseTrack(const Box& trak);
    ReadStatus ParseMedia(const Box& mdia, TrackParts& parts);
    ReadStatus ParseSampleTable(const Box& stbl, TrackParts& parts);
    void ReadSampleEntry(const Box& stsd, StreamInfo& info);
    void FindConfig(const Box& entry, std::uint64_t from, TrackInfo& track, AacSound& aac,
                    int depth);

    // The first `out.size()` bytes of `box`'s data; false when it is shorter.
    bool ReadData(const Box& box, std::uint64_t skip, std::span<std::uint8_t> out) {
        if (box.DataSize() < skip || box.DataSize() - skip < out.size()) return false;
        return Read(box.data + skip, out, box.end);
    }

    HeaderWindow m_window;
    MediaHeader& m_header;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_trexDurations;  // track_ID, duration
};

ReadStatus Mp4Reader::ReadBox(std::uint64_t at, std::uint64_t bound, std::uint64_t toEnd,
                              std::uint64_t limit, const std::string& parent, Box& box) {
    std::array<std::uint8_t, 16> head{};
    if (bound - at < 8) return Refuse(ReadStatus::kRefused, "box header overruns " + parent, at);
    if (!Read(at, std::span(head).first(8), limit)) return RefuseRead("a box header", at);
    box.type = LoadBe32(head.data() + 4);
    box.at = at;
    const std::uint32_t size32 = LoadBe32(head.data());
    std::uint64_t size = size32;
    box.data = at + 8;
    if (size32 == 1) {
        if (bound - at < 16)
            return Refuse(ReadStatus::kRefused, "64-bit box size overruns " + parent, at);
        if (!Read(at + 8, std::span(head).subspan(8), limit)) return RefuseRead("a box header", at);
        size = LoadBe64(head.data() + 8);
        if (size < 16) return Refuse(ReadStatus::kRefused, "64-bit box size below 16", at);
        box.data = at + 16;
    } else if (size32 == 0) {
        size = toEnd - at;
    } else if (size32 < 8) {
        return Refuse(ReadStatus::kRefused, "box size below 8", at);
    }
    if (size > bound - at)
        return Refuse(ReadStatus::kRefused, "box " + Quoted(box.type) + " overruns " + parent, at);
    box.end = at + size;
    return ReadStatus::kOk;
}

template <typename Visit>
ReadStatus Mp4Reader::Children(const Box& parent, std::uint64_t from, int most, Visit&& visit) {
    const std::string name = Quoted(parent.type);
    std::uint64_t at = from;
    for (int n = 0; parent.end - at >= 8; ++n) {
        if (n == most)
            return Refuse(ReadStatus::kRefused,
                          "more than " + std::to_string(most) + " boxes in " + name, at);
        Box child;
        if (const ReadStatus s = ReadBox(at, parent.end, parent.end, parent.end, name, child);
            s != ReadStatus::kOk)
            return s;
        if (const ReadStatus s = visit(child); s != ReadStatus::kOk) return s;
        at = child.end;
    }
    return ReadStatus::kOk;
}

ReadStatus Mp4Reader::Parse() {
    FileHealth& health = m_header.health;
    const std::uint64_t fileSize = m_window.Size();
    constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
    bool haveMovie = false;
    std::uint64_t at = 0;
    int n = 0;
    for (; n < kMaxMp4TopLevelBoxes && fileSize - at >= 8; ++n) {
        Box box;
        // The first read takes a whole window: 'ftyp' and a 'moov' near the
        // start come in one read; later jumps read just the box header.
        const std::uint64_t limit = at == 0 ? fileSize : at + 16;
        const ReadStatus read = ReadBox(at, kUnbounded, fileSize, limit, "the file", box);
        if (read != ReadStatus::kOk) {
            // Past the movie header, a box that cannot be read ends the walk:
            // the tracks are known, the rest is media data.
            if (!haveMovie) return read;
            m_header.refusal = ReadRefusal{};
            health.declaredSize = std::max(health.declaredSize, fileSize);
            break;
        }
        health.declaredSize = std::max(health.declaredSize, box.end);
        if (box.type == Type("moof")) {
            health.fragmented = true;
            if (haveMovie && box.end <= fileSize) ReadFragmentDurations(box);
        }
        if (box.type == Type("moov") && !haveMovie) {
            if (box.end > fileSize)
                return Refuse(ReadStatus::kCutShort, "the file ends inside 'moov'", box.at);
            if (const ReadStatus s = ParseMovie(box); s != ReadStatus::kOk) return s;
            haveMovie = true;
        }
        if (box.end >= fileSize) break;
        at = box.end;
    }
    // Past the cap the rest of the file is not looked at: it is taken as whole.
    if (n == kMaxMp4TopLevelBoxes) health.declaredSize = std::max(health.declaredSize, fileSize);
    health.movieHeaderMissing = !haveMovie;
    health.cutShort = health.actualSize < health.declaredSize;
    return ReadStatus::kOk;
}

ReadStatus Mp4Reader::ParseMovie(const Box& moov) {
    // One walk over the headers; the tracks are read after it, since 'mvex'
    // with their default durations may follow them.
    std::vector<Box> tracks;
    const ReadStatus status = Children(moov, moov.data, kMaxBoxesInMoov, [&](const Box& box) {
        if (box.type == Type("trak")) {
            // Tracks past those kept are counted, not read.
            if (++m_header.health.trackCount <= kMaxStreams) tracks.push_back(box);
        } else if (box.type == Type("mvex")) {
            m_header.health.fragmented = true;
            return Children(box, box.data, kMaxBoxesInMoov, [&](const Box& trex) {
                std::array<std::uint8_t, 16> b{};
                if (trex.type == Type("trex") && ReadData(trex, 0, b))
                    m_trexDurations.emplace_back(LoadBe32(b.data() + 4), LoadBe32(b.data() + 12));
                return ReadStatus::kOk;
            });
        }
        return ReadStatus::kOk;
    });
    if (status != ReadStatus::kOk) return status;
    for (const Box& trak : tracks) {
        if (const ReadStatus s = ParseTrack(trak); s != ReadStatus::kOk) return s;
    }
    return ReadStatus::kOk;
}

// A fragmented file's 'moov' holds no samples: a track whose 'trex' gives
// no duration takes the default sample duration that its first fragment's
// 'tfhd' declares (flag 0x08; after it the base data offset, flag 0x01, and
// the sample description index, flag 0x02). Oddities are ignored: the
// duration stays unknown.
void Mp4Reader::ReadFragmentDurations(const Box& moof) {
    const ReadRefusal kept = m_header.refusal;
    Children(moof, moof.data, kMaxBoxesInTrack, [&](const Box& traf) {
        if (traf.type != Type("traf")) return ReadStatus::kOk;
        return Children(traf, traf.data, kMaxBoxesInTrack, [&](const Box& tfhd) {
            std::array<std::uint8_t, 24> b{};
            if (tfhd.type != Type("tfhd") || !ReadData(tfhd, 0, std::span(b).first(8)))
                return ReadStatus::kOk;
            const std::uint32_t flags = LoadBe32(b.data()) & 0xFFFFFF;
            const std::uint32_t id = LoadBe32(b.data() + 4);
            const std::size_t at =
                std::size_t{8} + ((flags & 0x01) != 0 ? 8u : 0u) + ((flags & 0x02) != 0 ? 4u : 0u);
            if ((flags & 0x08) == 0 || !ReadData(tfhd, at, std::span(b).first(4)))
                return ReadStatus::kOk;
            for (StreamInfo& stream : m_header.streams) {
                if (stream.track->trackId == id && stream.scale == 0)
                    stream.scale = LoadBe32(b.data());
            }
            return ReadStatus::kOk;
        });
    });
    m_header.refusal = kept;
}

ReadStatus Mp4Reader::ParseTrack(const Box& trak) {
    TrackParts parts;
    bool haveMedia = false;
    const ReadStatus status = Children(trak, trak.data, kMaxBoxesInTrack, [&](const Box& box) {
        if (box.type == Type("tkhd")) {
            std::array<std::uint8_t, 24> b{};
            if (ReadData(box, 0, std::span(b).first(4))) {
                const std::size_t idAt = b[0] == 1 ? 20 : 12;
                if (ReadData(box, idAt, std::span(b).first(4))) parts.trackId = LoadBe32(b.data());
            }
        } else if (box.type == Type("mdia") && !haveMedia) {
            haveMedia = true;
            return ParseMedia(box, parts);
        }
        return ReadStatus::kOk;
    });
    if (status != ReadStatus::kOk) return status;
    if (!parts.haveMdhd) return Refuse(ReadStatus::kRefused, "'trak' without 'mdhd'", trak.at);
    if (!parts.haveHdlr) return Refuse(ReadStatus::kRefused, "'trak' without 'hdlr'", trak.at);

    StreamInfo info;
    info.track = TrackInfo{};
    TrackInfo& track = *info.track;
    track.trackId = parts.trackId;
    switch (parts.handler) {
        case Type("vide"):
            info.fccType = kVids;
            break;
        case Type("soun"):
            info.fccType = kAuds;
            break;
        case Type("text"):
        case Type("sbtl"):
        case Type("subt"):
        case Type("clcp"):
            info.fccType = kTxts;
            break;
        default:
            info.fccType = MemoryCode(parts.handler);
            track.typeCode = TypeText(parts.handler);
    }
    // ISO 639-2/T in three five-bit letters; below 0x400 a QuickTime language
    // number, of which 0 is English.
    const std::uint16_t lang = parts.language;
    if (lang >= 0x400 && lang != 0x7FFF) {
        for (int shift = 10; shift >= 0; shift -= 5)
            track.language.push_back(char(((lang >> shift) & 0x1F) + 0x60));
        if (track.language == "und") track.language.clear();
    } else if (lang == 0) {
        track.language = "eng";
    }
    std::uint32_t delta = parts.delta;
    if (!parts.haveStts || delta == 0) {
        for (const auto& [id, duration] : m_trexDurations)
            if (id == parts.trackId) delta = duration;
    }
    info.rate = parts.timescale;
    info.scale = delta;
    info.length = parts.sampleCount;
    if (parts.stsd) ReadSampleEntry(*parts.stsd, info);
    m_header.streams.push_back(std::move(info));
    return ReadStatus::kOk;
}

ReadStatus Mp4Reader::ParseMedia(const Box& mdia, TrackParts& parts) {
    return Children(mdia, mdia.data, kMaxBoxesInTrack, [&](const Box& box) {
        if (box.type == Type("mdhd") && !parts.haveMdhd) {
            // version 0: 4 flags, 4 creation, 4 modification, 4 timescale,
            // 4 duration, 2 language; version 1: the times and duration in 64 bits.
            std::array<std::uint8_t, 34> b{};
            if (!ReadData(box, 0, std::span(b).first(1)))
                return Refuse(ReadStatus::kRefused, "'mdhd' shorter than 24 bytes", box.at);
            const bool v1 = b[0] == 1;
            const std::span<std::uint8_t> fields = std::span(b).first(v1 ? 34 : 22);
            if (!ReadData(box, 0, fields))
                return Refuse(ReadStatus::kRefused,
                              v1 ? "'mdhd' shorter than 36 bytes" : "'mdhd' shorter than 24 bytes",
                              box.at);
            parts.timescale = LoadBe32(b.data() + (v1 ? 20 : 12));
            parts.language = LoadBe16(b.data() + (v1 ? 32 : 20)) & 0x7FFF;
            parts.haveMdhd = true;
        } else if (box.type == Type("hdlr") && !parts.haveHdlr) {
            std::array<std::uint8_t, 12> b{};
            if (!ReadData(box, 0, b))
                return Refuse(ReadStatus::kRefused, "'hdlr' shorter than 12 bytes", box.at);
            parts.handler = LoadBe32(b.data() + 8);
            parts.haveHdlr = true;
        } else if (box.type == Type("minf")) {
            return Children(box, box.data, kMaxBoxesInTrack, [&](const Box& stbl) {
                return stbl.type == Type("stbl") ? ParseSampleTable(stbl, parts) : ReadStatus::kOk;
            });
        }
        return ReadStatus::kOk;
    });
}

ReadStatus Mp4Reader::ParseSampleTable(const Box& stbl, TrackParts& parts) {
    return Children(stbl, stbl.data, kMaxBoxesInTrack, [&](const Box& box) {
        std::array<std::uint8_t, 24> b{};
        if (box.type == Type("stsd") && !parts.stsd) {
            parts.stsd = box;
        } else if (box.type == Type("stts") && !parts.haveStts &&
                   ReadData(box, 0, std::span(b).first(8))) {
            parts.haveStts = true;
            // One delta for all samples, or for all but a shorter last one.
            const std::uint32_t entries = LoadBe32(b.data() + 4);
            if ((entries == 1 || entries == 2) &&
                ReadData(box, 8, std::span(b).first(8 * std::size_t(entries)))) {
                const bool shorterLast = entries == 2 && LoadBe32(b.data() + 8) == 1 &&
                                         LoadBe32(b.data() + 12) <= LoadBe32(b.data() + 4);
                if (entries == 1 || shorterLast) parts.delta = LoadBe32(b.data() + 4);
            }
        } else if (box.type == Type("stsz") && ReadData(box, 0, std::span(b).first(12))) {
            parts.sampleCount = LoadBe32(b.data() + 8);
        } else if (box.type == Type("stz2") && ReadData(box, 0, std::span(b).first(12))) {
            parts.sampleCount = LoadBe32(b.data() + 8);
        }
        return ReadStatus::kOk;
    });
}

// The esds' ES_Descriptor: its DecoderConfigDescriptor's object type and, for
// AAC, the audio object type at the head of the decoder specific info.
void ReadEsds(std::span<const std::uint8_t> b, TrackInfo& track, AacSound& aac) {
    std::size_t p = 4;  // version and flags
    const auto descriptor = [&](std::uint8_t tag, std::size_t& length) {
        if (p >= b.size() || b[p] != tag) return false;
        ++p;
        length = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= b.size()) return false;
            const std::uint8_t c = b[p++];
            length = length << 7 | (c & 0x7F);
            if ((c & 0x80) == 0) break;
        }
        return length <= b.size() - p;
    };
    std::size_t length = 0;
    if (!descriptor(0x03, length) || length < 3) return;
    const std::uint8_t flags = b[p + 2];
    p += 3;
    if ((flags & 0x80) != 0) p += 2;
    if ((flags & 0x40) != 0 && p < b.size()) p += 1 + std::size_t(b[p]);
    if ((flags & 0x20) != 0) p += 2;
    if (!descriptor(0x04, length) || length < 13) return;
    track.objectType = b[p];
    p += 13;
    if (!descriptor(0x05, length) || length < 1) return;
    const bool isAac =
        track.objectType == 0x40 || (track.objectType >= 0x66 && track.objectType <= 0x68);
    if (!isAac) return;
    // AudioSpecificConfig: 5 bits of object type (31: 6 more follow), 4 of
    // sampling frequency index (15: 24 bits of rate follow), 4 of channel layout.
    const std::span<const std::uint8_t> config = b.subspan(p, length);
    std::size_t bit = 0;
    const auto bits = [&](int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            const std::size_t byte = bit / 8;
            const int v = byte < config.size() ? (config[byte] >> (7 - bit % 8)) & 1 : 0;
            value = value << 1 | std::uint32_t(v);
        }
        return value;
    };
    std::uint32_t type = bits(5);
    if (type == 31) type = 32 + bits(6);
    track.audioObjectType = std::uint8_t(type);
    constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
    const std::uint32_t index = bits(4);
    const std::uint32_t rate = index == 15 ? bits(24) : index < 13 ? kRates[index] : 0;
    const std::uint32_t layout = bits(4);
    if (bit > config.size() * 8) return;
    if (rate != 0) aac.sampleRate = rate;
    if (layout >= 1 && layout <= 7) aac.channels = layout == 7 ? 8 : layout;
}

constexpr std::uint32_t kConfigTypes[] = {Type("avcC"), Type("hvcC"), Type("esds"), Type("dOps"),
                                          Type("dac3"), Type("dec3"), Type("dfLa"), Type("vpcC"),
                                          Type("av1C"), Type("alac"), Type("dac4"), Type("d263"),
                                          Type("damr"), Type("glbl")};

// Looks for the configuration box among the sample entry's children (and in
// QuickTime's 'wave'); an odd child ends the search, never the file.
void Mp4Reader::FindConfig(const Box& entry, std::uint64_t from, TrackInfo& track, AacSound& aac,
                           int depth) {
    std::uint64_t at = from;
    for (int n = 0; n < kMaxBoxesInEntry && entry.end - at >= 8 && track.configType.empty(); ++n) {
        std::array<std::uint8_t, 8> head{};
        if (!Read(at, head, entry.end)) return;
        const std::uint32_t size = LoadBe32(head.data());
        const std::uint32_t type = LoadBe32(head.data() + 4);
        if (size < 8 || size > entry.end - at) return;
        const Box child{type, at, at + 8, at + size};
        if (type == Type("wave") && depth == 0) {
            FindConfig(child, child.data, track, aac, 1);
        } else if (std::find(std::begin(kConfigTypes), std::end(kConfigTypes), type) !=
                   std::end(kConfigTypes)) {
            std::vector<std::uint8_t> bytes(
                std::size_t(std::min<std::uint64_t>(child.DataSize(), kMaxCodecConfigBytes)));
            if (!ReadData(child, 0, bytes)) return;
            track.configType = TypeText(type);
            track.config = std::move(bytes);
            if (type == Type("esds")) ReadEsds(track.config, track, aac);
            return;
        }
        at = child.end;
    }
}

void Mp4Reader::ReadSampleEntry(const Box& stsd, StreamInfo& info) {
    // stsd: 4 version and flags, 4 entry count, then the entries, each a box.
    std::array<std::uint8_t, 8> head{};
    if (!ReadData(stsd, 0, head) || LoadBe32(head.data() + 4) == 0) return;
    const std::uint64_t at = stsd.data + 8;
    if (stsd.end - at < 8 || !Read(at, head, stsd.end)) return;
    const std::uint32_t size = LoadBe32(head.data());
    if (size < 8 || size > stsd.end - at) return;
    const Box entry{LoadBe32(head.data() + 4), at, at + 8, at + size};
    TrackInfo& track = *info.track;
    track.codec = TypeText(entry.type);
    info.fccHandler = MemoryCode(entry.type);

    // Visual entries: 24 reserved bytes, 2 width, 2 height, ..., 2 depth at 74,
    // children at 78. Audio entries: 8 reserved, 2 version, 6, 2 channels, 2
    // sample size, 4, 4 rate (16.16), children at 28, QuickTime's version 1 at
    // 44 and version 2 (rate in 64-bit floating point) at 64.
    std::array<std::uint8_t, 78> b{};
    if (info.fccType == kVids && ReadData(entry, 0, b)) {
        info.format = TrackVideoFormat(info.fccHandler, LoadBe16(b.data() + 24),
                                       LoadBe16(b.data() + 26), LoadBe16(b.data() + 74));
        AacSound unused;
        FindConfig(entry, entry.data + 78, track, unused, 0);
    } else if (info.fccType == kAuds && ReadData(entry, 0, std::span(b).first(28))) {
        const std::uint16_t version = LoadBe16(b.data() + 8);
        std::uint32_t channels = LoadBe16(b.data() + 16);
        std::uint32_t bits = LoadBe16(b.data() + 18);
        std::uint32_t rate = LoadBe32(b.data() + 24) >> 16;
        std::uint64_t children = 28;
        if (version == 1) children = 44;
        if (version == 2 && ReadData(entry, 0, std::span(b).first(64))) {
            double real = 0;
            const std::uint64_t word = LoadBe64(b.data() + 32);
            std::memcpy(&real, &word, sizeof real);
            rate = real >= 1 && real < 4294967296.0 ? std::uint32_t(real + 0.5) : 0;
            channels = LoadBe32(b.data() + 40);
            bits = LoadBe32(b.data() + 48);
            children = 64;
        }
        AacSound aac;
        FindConfig(entry, entry.data + children, track, aac, 0);
        if (aac.channels != 0) channels = aac.channels;
        if (aac.sampleRate != 0) rate = aac.sampleRate;
        info.format = TrackAudioFormat(channels, rate, bits);
    }
}

}  // namespace

bool LooksLikeMp4(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    if (head.size() < 8) return false;
    const std::uint32_t size = LoadBe32(head.data());
    const std::uint32_t type = LoadBe32(head.data() + 4);
    if (std::find(std::begin(kOpeningTypes), std::end(kOpeningTypes), type) ==
        std::end(kOpeningTypes))
        return false;
    return size == 0 || size == 1 || (size >= 8 && (type == Type("mdat") || size <= fileSize));
}

ReadStatus ParseMp4Header(ByteSource& source, MediaHeader& header) {
    header = MediaHeader{};
    header.health.container = Container::kMp4;
    header.health.cues = CuesState::kNotApplicable;
    header.health.actualSize = source.Size();
    Mp4Reader reader(source, header);
    const ReadStatus status = reader.Parse();
    if (status != ReadStatus::kOk) header.streams.clear();
    return status;
}

}  // namespace fennix
