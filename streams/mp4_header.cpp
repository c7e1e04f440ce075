#include "streams/mp4_header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "streams/header_reader.h"
#include "streams/mpeg4_audio_config.h"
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
//                               minf/stbl   stsd (the first sample entry,
//                                                 its configuration box and
//                                                 the boxes kept beside it)
//                                           stts (entry count, at most two entries)
//                                           stsz / stz2 (sample count; the
//                                                         first sample's size)
//                                           stco / co64 (the first chunk's offset)
//               moof   (the first only) traf/tfhd (default duration),
//                      traf/trun (each sample's duration)
// Every other box, the sample tables and the media data among them, is
// stepped over unread; but a JPEG 2000 track's first sample is read up to
// its codestream's SIZ marker, where its colour planes' sampling is. Past the first fragment the
// boxes are not walked one by one: the file's last window shows where its last box ends.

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

// Types that follow one another at a fragmented file's top level.
constexpr std::uint32_t kFragmentTypes[] = {Type("moof"), Type("mdat"), Type("free"), Type("skip"),
                                            Type("sidx"), Type("styp"), Type("mfra"), Type("emsg"),
                                            Type("prft"), Type("uuid"), Type("ssix")};

constexpr std::uint32_t kConfigTypes[] = {Type("avcC"), Type("hvcC"), Type("esds"), Type("dOps"),
                                          Type("dac3"), Type("dec3"), Type("dfLa"), Type("vpcC"),
                                          Type("av1C"), Type("alac"), Type("dac4"), Type("d263"),
                                          Type("damr"), Type("glbl")};

// The sample entry's children kept for the colour, HDR and Dolby Vision readers.
constexpr std::uint32_t kKeptTypes[] = {Type("colr"), Type("mdcv"), Type("clli"), Type("dvcC"),
                                        Type("dvvC"), Type("dvwC"), Type("btrt"), Type("pasp"),
                                        Type("fiel"), Type("jp2h")};

// A JPEG 2000 sample's head up to its SIZ marker: the JP2 boxes before the
// codestream (signature, ftyp, jp2h) are some 80 bytes, SIZ with three
// components 49.
constexpr std::size_t kJpeg2000HeadBytes = 512;

constexpr int kMaxBoxesInMoov = 100000;  // 10,000 tracks and their neighbours
constexpr int kMaxBoxesInTrack = 256;
constexpr int kMaxBoxesInEntry = 64;
// Past a box larger than this, the next header is read with only
// kReadAfterJumpBytes after it: the boxes between lie far apart (sample
// tables, media data), so a whole window would read what is stepped over.
constexpr std::uint64_t kLargeBoxBytes = kReadWindowBytes / 2;
constexpr std::uint64_t kReadAfterJumpBytes = 4096;
// When the file's last window shows no box header, the fragments are walked
// one by one, at most this many.
constexpr int kMaxFragmentBoxes = 1 << 20;

template <std::size_t N>
bool OneOf(const std::uint32_t (&types)[N], std::uint32_t type) {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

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

// What one 'trak' holds, gathered before its sample entry can be read.
struct TrackParts {
    bool haveMdhd = false, haveHdlr = false;
    std::uint32_t trackId = 0;
    std::uint32_t timescale = 0;
    std::uint16_t language = 0;
    std::uint32_t handler = 0;
    std::optional<Node> stsd;
    std::uint32_t delta = 0;  // the constant sample delta; 0 when the samples differ
    std::uint32_t sampleCount = 0;
    std::uint32_t firstSampleSize = 0;
    std::optional<std::uint64_t> firstChunk;
    // The stream as far as it is known; its sample entry read as soon as the
    // handler says its kind, while the window holds it.
    StreamInfo info;
    bool entryRead = false;
};

// What the first fragment says of one track's sample durations.
struct FragmentTrack {
    std::uint32_t trackId = 0;
    std::uint32_t defaultDuration = 0;  // tfhd's; 0 when it gives none
    bool trunDurations = false;         // a trun gives each sample its own
    std::uint32_t trunDelta = 0;        // their constant value; 0 when they differ
};

// What an AAC decoder specific info says of the sound, over the sample
// entry's fields (which writers fill with 2 channels whatever the layout).
struct AacSound {
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
};

// The one delta of `deltas`, or of all but a shorter last one; 0 when they differ.
std::uint32_t ConstantDelta(const std::vector<std::uint32_t>& deltas) {
    if (deltas.empty()) return 0;
    const std::uint32_t first = deltas.front();
    for (std::size_t i = 1; i < deltas.size(); ++i) {
        const bool shorterLast = i + 1 == deltas.size() && deltas[i] <= first;
        if (deltas[i] != first && !shorterLast) return 0;
    }
    return first;
}

class Mp4Reader {
public:
    Mp4Reader(ByteSource& source, MediaHeader& header)
        : m_reader(source, header.refusal), m_header(header) {}

    ReadStatus Parse() { return m_reader.Finish(Walk(), "the file"); }

private:
    ReadStatus Refuse(ReadStatus status, std::string check, std::uint64_t at) {
        return m_reader.Refuse(status, std::move(check), at);
    }

    ReadStatus Walk();

    // Reads the box header at `at`. A box may not pass `bound`; size 0 runs
    // to `toEnd`; a refill of the window reads ahead to `limit`. Returns kOk,
    // kRefused for an impossible size, or the read's refusal when the header
    // cannot be read.
    ReadStatus ReadBox(std::uint64_t at, std::uint64_t bound, std::uint64_t toEnd,
                       std::uint64_t limit, const std::string& parent, Node& box);

    // Calls `visit` for each box in [from, parent.end); fewer than 8 bytes
    // left over at the end are slack. A box past its parent is refused.
    template <typename Visit>
    ReadStatus Children(const Node& parent, std::uint64_t from, int most, Visit&& visit);

    ReadStatus VisitTopLevel(const Node& box);
    bool TailEnd(std::uint64_t from, std::uint64_t& end);
    ReadStatus ParseMovie(const Node& moov);
    void ReadFragment(const Node& moof);
    void ReadTrackFragment(const Node& traf);
    ReadStatus ParseTrack(const Node& trak);
    ReadStatus ParseMedia(const Node& mdia, TrackParts& parts);
    ReadStatus ReadMediaHeader(const Node& mdhd, TrackParts& parts);
    ReadStatus ParseSampleTable(const Node& stbl, TrackParts& parts);
    void KeepJpeg2000Head(const TrackParts& parts, StreamInfo& info);
    void ReadSampleEntry(const Node& stsd, StreamInfo& info);
    void ReadSoundEntry(const Node& entry, StreamInfo& info);
    void ReadEntryChildren(const Node& entry, std::uint64_t from, TrackInfo& track, AacSound& aac,
                           int depth);
    void Keep(const Node& box, TrackInfo& track);
    void Finish();

    // The first `out.size()` bytes of `box`'s data after `skip`; false when it is shorter.
    bool ReadData(const Node& box, std::uint64_t skip, std::span<std::uint8_t> out) {
        Cursor data = box.Data(m_reader, m_readAhead);
        return data.Skip(skip) && data.Peek(out);
    }

    HeaderReader m_reader;
    MediaHeader& m_header;
    // How far a refill reads ahead inside 'moov': its end, so that its
    // tracks come in as few windows as they fill.
    std::uint64_t m_readAhead = 0;
    bool m_haveMovie = false;
    bool m_mediaDataSeen = false;  // an 'mdat' holding data came before 'moov'
    bool m_fragmentRead = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_trexDurations;  // track_ID, duration
    std::vector<FragmentTrack> m_fragmentTracks;
    std::vector<bool> m_deltaFromFragments;  // per stream: 'moov' gives no constant delta
    std::size_t m_keptBytes = 0;             // of the track being read
};

ReadStatus Mp4Reader::ReadBox(std::uint64_t at, std::uint64_t bound, std::uint64_t toEnd,
                              std::uint64_t limit, const std::string& parent, Node& box) {
    if (bound - at < 8) return Refuse(ReadStatus::kRefused, "box header overruns " + parent, at);
    Cursor head = m_reader.At(at, bound, limit);
    std::uint32_t size32 = 0;
    if (!head.Be32(size32) || !head.Be32(box.type)) return m_reader.RefuseRead("a box header", at);
    std::uint64_t size = size32;
    if (size32 == 1) {
        if (bound - at < 16)
            return Refuse(ReadStatus::kRefused, "64-bit box size overruns " + parent, at);
        if (!head.Be64(size)) return m_reader.RefuseRead("a box header", at);
        if (size < 16) return Refuse(ReadStatus::kRefused, "64-bit box size below 16", at);
    } else if (size32 == 0) {
        size = toEnd - at;
    } else if (size32 < 8) {
        return Refuse(ReadStatus::kRefused, "box size below 8", at);
    }
    if (size > bound - at)
        return Refuse(ReadStatus::kRefused, "box " + Quoted(box.type) + " overruns " + parent, at);
    box.at = at;
    box.data = head.Offset();
    box.end = box.next = at + size;
    return ReadStatus::kOk;
}

template <typename Visit>
ReadStatus Mp4Reader::Children(const Node& parent, std::uint64_t from, int most, Visit&& visit) {
    const std::string name = Quoted(parent.type);
    std::uint64_t previous = 0;  // the size of the box before
    const auto head = [&](std::uint64_t at, Node& child) {
        const std::uint64_t limit = previous > kLargeBoxBytes ? at + kReadAfterJumpBytes
                                                              : std::max(parent.end, m_readAhead);
        const ReadStatus status = ReadBox(at, parent.end, parent.end, limit, name, child);
        previous = child.end - child.at;
        return status;
    };
    return EachChild(m_reader, from, parent.end, 8, ChildLimit{most, "boxes"}, name, head, visit);
}

ReadStatus Mp4Reader::Walk() {
    FileHealth& health = m_header.health;
    const std::uint64_t fileSize = m_reader.FileSize();
    constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t at = 0, previous = 0;
    bool tailChecked = false;
    for (int n = 0; fileSize - at >= 8; ++n) {
        // Past the cap the rest of the file is not looked at: it is taken as whole.
        if (n == (tailChecked ? kMaxFragmentBoxes : kMaxMp4TopLevelBoxes)) {
            health.declaredSize = std::max(health.declaredSize, fileSize);
            break;
        }
        // Boxes near each other come by windows ('ftyp' and a 'moov' near the
        // start in the first); past a large one, only the next header.
        const std::uint64_t limit = previous > kLargeBoxBytes ? at + 16 : fileSize;
        Node box;
        const ReadStatus read = ReadBox(at, kUnbounded, fileSize, limit, "the file", box);
        if (read != ReadStatus::kOk) {
            // Past the movie header, a box that cannot be read ends the walk:
            // the tracks are known, the rest is media data.
            if (!m_haveMovie) return read;
            m_reader.Forgive();
            health.declaredSize = std::max(health.declaredSize, fileSize);
            break;
        }
        previous = box.end - box.at;
        health.declaredSize = std::max(health.declaredSize, box.end);
        if (const ReadStatus s = VisitTopLevel(box); s != ReadStatus::kOk) return s;
        if (box.end >= fileSize) break;
        at = box.end;
        // Past the first fragment, the file's last window says where the boxes end.
        if (m_fragmentRead && !tailChecked) {
            tailChecked = true;
            std::uint64_t end = 0;
            if (TailEnd(at, end)) {
                health.declaredSize = std::max(health.declaredSize, end);
                break;
            }
        }
    }
    Finish();
    health.movieHeaderMissing = !m_haveMovie;
    health.cutShort = health.actualSize < health.declaredSize;
    return ReadStatus::kOk;
}

ReadStatus Mp4Reader::VisitTopLevel(const Node& box) {
    const std::uint64_t fileSize = m_reader.FileSize();
    if (box.type == Type("mdat")) {
        m_mediaDataSeen = m_mediaDataSeen || box.end - box.data > 0;
    } else if (box.type == Type("moof")) {
        m_header.health.fragmented = true;
        // Only the first fragment's durations count: the rest repeat them.
        if (m_haveMovie && !m_fragmentRead && box.end <= fileSize) ReadFragment(box);
        m_fragmentRead = m_fragmentRead || m_haveMovie;
    } else if (box.type == Type("moov") && !m_haveMovie) {
        if (box.end > fileSize)
            return Refuse(ReadStatus::kCutShort, "the file ends inside 'moov'", box.at);
        m_readAhead = box.end;
        const ReadStatus status = ParseMovie(box);
        m_readAhead = 0;
        if (status != ReadStatus::kOk) return status;
        m_haveMovie = true;
        // A player must fetch the whole media data before it learns the tracks.
        m_header.health.movieHeaderAtEnd = m_mediaDataSeen;
    }
    return ReadStatus::kOk;
}

// Where the chain of box headers that starts at `p` in `tail` (the file's
// last bytes, from `tailAt`) ends: at or past the file's end, each header of
// a fragment's type. False when the chain breaks, as media data would.
bool ChainEnd(std::span<const std::uint8_t> tail, std::size_t p, std::uint64_t tailAt,
              std::uint64_t& end) {
    const std::uint64_t fileSize = tailAt + tail.size();
    for (std::uint64_t q = p;;) {
        // Fewer bytes than a header at the end are slack, as the walk takes them.
        const std::size_t left = tail.size() - std::size_t(q);
        if (left < 8 || (left < 16 && LoadBe32(&tail[q]) == 1)) {
            end = tailAt + q;
            return true;
        }
        if (!OneOf(kFragmentTypes, LoadBe32(&tail[q + 4]))) return false;
        std::uint64_t size = LoadBe32(&tail[q]);
        if (size == 1) size = LoadBe64(&tail[q + 8]);
        if (size == 0) size = fileSize - (tailAt + q);
        if (size < 8 || size > std::numeric_limits<std::uint64_t>::max() / 2) return false;
        if (tailAt + q + size >= fileSize) {
            end = tailAt + q + size;
            return true;
        }
        q += size;
    }
}

// Where the file's top-level boxes end, seen in its last window, so that a
// cut shows whatever the number of fragments before it. False when that
// window holds no box header (the end of a large 'mdat'), or lies near `from`.
bool Mp4Reader::TailEnd(std::uint64_t from, std::uint64_t& end) {
    const std::uint64_t fileSize = m_reader.FileSize();
    if (fileSize - from <= 2 * kReadWindowBytes) return false;  // the walk reads it as cheaply
    const std::uint64_t tailAt = fileSize - kReadWindowBytes;
    std::vector<std::uint8_t> tail(kReadWindowBytes);
    if (!m_reader.Read(tailAt, tail, fileSize)) return false;
    for (std::size_t p = 0; p + 8 <= tail.size(); ++p) {
        if (OneOf(kFragmentTypes, LoadBe32(&tail[p + 4])) && ChainEnd(tail, p, tailAt, end))
            return true;
    }
    return false;
}

ReadStatus Mp4Reader::ParseMovie(const Node& moov) {
    // Each track is read as the walk passes it, while the window holds it;
    // the defaults of 'mvex', which may follow, are applied at the end.
    return Children(moov, moov.data, kMaxBoxesInMoov, [&](const Node& box) {
        if (box.type == Type("trak")) {
            // Tracks past those kept are counted, not read.
            if (++m_header.health.trackCount <= kMaxStreams) return ParseTrack(box);
        } else if (box.type == Type("mvex")) {
            m_header.health.fragmented = true;
            return Children(box, box.data, kMaxBoxesInMoov, [&](const Node& trex) {
                std::array<std::uint8_t, 16> b{};
                if (trex.type == Type("trex") && ReadData(trex, 0, b))
                    m_trexDurations.emplace_back(LoadBe32(b.data() + 4), LoadBe32(b.data() + 12));
                return ReadStatus::kOk;
            });
        }
        return ReadStatus::kOk;
    });
}

// A fragmented file's 'moov' holds no samples: its first fragment says their
// durations. Oddities are ignored: the duration stays unknown.
void Mp4Reader::ReadFragment(const Node& moof) {
    Children(moof, moof.data, kMaxBoxesInTrack, [&](const Node& traf) {
        if (traf.type == Type("traf")) ReadTrackFragment(traf);
        return ReadStatus::kOk;
    });
    m_reader.Forgive();
}

// tfhd: 4 version and flags, 4 track_ID, then as its flags say 8 base data
// offset (0x01), 4 sample description index (0x02), 4 default sample
// duration (0x08). trun: 4 version and flags, 4 sample count, 4 data offset
// (0x001), 4 first sample flags (0x004), then per sample 4 duration (0x100),
// 4 size (0x200), 4 flags (0x400), 4 composition offset (0x800).
void Mp4Reader::ReadTrackFragment(const Node& traf) {
    constexpr std::uint32_t kMostDurations = 4096;
    FragmentTrack fragment;
    Children(traf, traf.data, kMaxBoxesInTrack, [&](const Node& box) {
        Cursor c = box.Data(m_reader);
        std::uint32_t flags = 0, value = 0;
        if (box.type == Type("tfhd") && c.Be32(flags) && c.Be32(fragment.trackId)) {
            const std::uint64_t skip =
                ((flags & 0x01) != 0 ? 8 : 0) + ((flags & 0x02) != 0 ? 4 : 0);
            if ((flags & 0x08) != 0 && c.Skip(skip) && c.Be32(value))
                fragment.defaultDuration = value;
        } else if (box.type == Type("trun") && !fragment.trunDurations && c.Be32(flags) &&
                   (flags & 0x100) != 0 && c.Be32(value)) {
            const std::uint32_t count = std::min(value, kMostDurations);
            const std::uint64_t skip =
                ((flags & 0x01) != 0 ? 4 : 0) + ((flags & 0x04) != 0 ? 4 : 0);
            const std::uint64_t stride = 4u * std::uint64_t(std::popcount(flags & 0xF00u));
            std::vector<std::uint32_t> deltas;
            for (std::uint32_t i = 0; i < count && (i == 0 ? c.Skip(skip) : c.Skip(stride - 4));
                 ++i)
                if (c.Be32(value)) deltas.push_back(value);
            fragment.trunDurations = deltas.size() == count && count != 0;
            fragment.trunDelta = ConstantDelta(deltas);
        }
        return ReadStatus::kOk;
    });
    m_fragmentTracks.push_back(fragment);
}

// The kind cell: vids, auds, txts, or the handler type itself.
void SetKind(std::uint32_t handler, StreamInfo& info) {
    switch (handler) {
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
            info.fccType = MemoryCode(handler);
            info.track->typeCode = TypeText(handler);
    }
}

// ISO 639-2/T in three five-bit letters; below 0x400 a QuickTime language
// number, of which 0 is English. "" when undetermined.
std::string LanguageText(std::uint16_t packed) {
    std::string language;
    if (packed >= 0x400 && packed != 0x7FFF) {
        for (int shift = 10; shift >= 0; shift -= 5)
            language.push_back(char(((packed >> shift) & 0x1F) + 0x60));
        if (language == "und") language.clear();
    } else if (packed == 0) {
        language = "eng";
    }
    return language;
}

ReadStatus Mp4Reader::ParseTrack(const Node& trak) {
    TrackParts parts;
    parts.info.track = TrackInfo{};
    bool haveMedia = false;
    const ReadStatus status = Children(trak, trak.data, kMaxBoxesInTrack, [&](const Node& box) {
        if (box.type == Type("tkhd")) {
            // track_ID after the times: 32-bit in version 0, 64-bit in version 1.
            std::array<std::uint8_t, 4> b{};
            if (ReadData(box, 0, std::span(b).first(1)) && ReadData(box, b[0] == 1 ? 20 : 12, b))
                parts.trackId = LoadBe32(b.data());
        } else if (box.type == Type("mdia") && !haveMedia) {
            haveMedia = true;
            return ParseMedia(box, parts);
        }
        return ReadStatus::kOk;
    });
    if (status != ReadStatus::kOk) return status;
    if (!parts.haveMdhd) return Refuse(ReadStatus::kRefused, "'trak' without 'mdhd'", trak.at);
    if (!parts.haveHdlr) return Refuse(ReadStatus::kRefused, "'trak' without 'hdlr'", trak.at);

    StreamInfo& info = parts.info;
    info.track->trackId = parts.trackId;
    info.track->language = LanguageText(parts.language);
    SetKind(parts.handler, info);
    info.rate = parts.timescale;
    info.scale = parts.delta;
    info.length = parts.sampleCount;
    if (parts.stsd && !parts.entryRead) ReadSampleEntry(*parts.stsd, info);
    if (info.track->codec == "mjp2") KeepJpeg2000Head(parts, info);
    m_header.streams.push_back(std::move(info));
    m_deltaFromFragments.push_back(parts.delta == 0);
    return ReadStatus::kOk;
}

ReadStatus Mp4Reader::ParseMedia(const Node& mdia, TrackParts& parts) {
    return Children(mdia, mdia.data, kMaxBoxesInTrack, [&](const Node& box) {
        if (box.type == Type("mdhd") && !parts.haveMdhd) return ReadMediaHeader(box, parts);
        if (box.type == Type("hdlr") && !parts.haveHdlr) {
            std::array<std::uint8_t, 12> b{};
            if (!ReadData(box, 0, b))
                return Refuse(ReadStatus::kRefused, "'hdlr' shorter than 12 bytes", box.at);
            parts.handler = LoadBe32(b.data() + 8);
            parts.haveHdlr = true;
        } else if (box.type == Type("minf")) {
            return Children(box, box.data, kMaxBoxesInTrack, [&](const Node& stbl) {
                return stbl.type == Type("stbl") ? ParseSampleTable(stbl, parts) : ReadStatus::kOk;
            });
        }
        return ReadStatus::kOk;
    });
}

// version 0: 4 version and flags, 4 creation, 4 modification, 4 timescale,
// 4 duration, 2 language; version 1: the times and duration in 64 bits.
ReadStatus Mp4Reader::ReadMediaHeader(const Node& mdhd, TrackParts& parts) {
    std::array<std::uint8_t, 34> b{};
    if (!ReadData(mdhd, 0, std::span(b).first(1)))
        return Refuse(ReadStatus::kRefused, "'mdhd' shorter than 24 bytes", mdhd.at);
    const bool v1 = b[0] == 1;
    if (!ReadData(mdhd, 0, std::span(b).first(v1 ? 34 : 22)))
        return Refuse(ReadStatus::kRefused,
                      v1 ? "'mdhd' shorter than 36 bytes" : "'mdhd' shorter than 24 bytes",
                      mdhd.at);
    parts.timescale = LoadBe32(b.data() + (v1 ? 20 : 12));
    parts.language = LoadBe16(b.data() + (v1 ? 32 : 20)) & 0x7FFF;
    parts.haveMdhd = true;
    return ReadStatus::kOk;
}

ReadStatus Mp4Reader::ParseSampleTable(const Node& stbl, TrackParts& parts) {
    bool haveStts = false;
    return Children(stbl, stbl.data, kMaxBoxesInTrack, [&](const Node& box) {
        std::array<std::uint8_t, 24> b{};
        if (box.type == Type("stsd") && !parts.stsd) {
            parts.stsd = box;
            if (parts.haveHdlr) {
                SetKind(parts.handler, parts.info);
                ReadSampleEntry(box, parts.info);
                parts.entryRead = true;
            }
        } else if (box.type == Type("stts") && !haveStts &&
                   ReadData(box, 0, std::span(b).first(8))) {
            haveStts = true;
            // One delta for all samples, or for all but a shorter last one.
            const std::uint32_t entries = LoadBe32(b.data() + 4);
            if ((entries == 1 || entries == 2) &&
                ReadData(box, 8, std::span(b).first(8 * std::size_t(entries)))) {
                const bool shorterLast = entries == 2 && LoadBe32(b.data() + 8) == 1 &&
                                         LoadBe32(b.data() + 12) <= LoadBe32(b.data() + 4);
                if (entries == 1 || shorterLast) parts.delta = LoadBe32(b.data() + 4);
            }
        } else if ((box.type == Type("stsz") || box.type == Type("stz2")) &&
                   ReadData(box, 0, std::span(b).first(12))) {
            parts.sampleCount = LoadBe32(b.data() + 8);
            // stsz: 4 version and flags, 4 the size of every sample (0: each
            // its own, in the entries after the count).
            if (box.type == Type("stsz")) {
                parts.firstSampleSize = LoadBe32(b.data() + 4);
                if (parts.firstSampleSize == 0 && parts.sampleCount > 0 &&
                    ReadData(box, 12, std::span(b).first(4)))
                    parts.firstSampleSize = LoadBe32(b.data());
            }
        } else if ((box.type == Type("stco") || box.type == Type("co64")) && !parts.firstChunk &&
                   ReadData(box, 0, std::span(b).first(box.type == Type("stco") ? 12 : 16)) &&
                   LoadBe32(b.data() + 4) > 0) {
            parts.firstChunk =
                box.type == Type("stco") ? LoadBe32(b.data() + 8) : LoadBe64(b.data() + 8);
        }
        return ReadStatus::kOk;
    });
}

// The first sample's head, as the first frame; nothing where the tables
// point past the file.
void Mp4Reader::KeepJpeg2000Head(const TrackParts& parts, StreamInfo& info) {
    if (!parts.firstChunk || parts.firstSampleSize == 0) return;
    const std::uint64_t at = *parts.firstChunk;
    const std::size_t size = std::min<std::size_t>(parts.firstSampleSize, kJpeg2000HeadBytes);
    if (at > m_reader.FileSize() || m_reader.FileSize() - at < size) return;
    std::vector<std::uint8_t> head(size);
    if (m_reader.Read(at, head, at + size)) info.firstFrame = std::move(head);
}

// The esds' object type and average bitrate and, for AAC, the audio object
// type, rate and channels at the head of its decoder specific info.
void ReadEsds(std::span<const std::uint8_t> b, TrackInfo& track, AacSound& aac) {
    EsdsFields esds;
    std::size_t at = 0;
    const EsdsEnd end = ReadEsdsFields(b, esds, at);
    if (end == EsdsEnd::kNoEsDescriptor || end == EsdsEnd::kNoDecoderConfig) return;
    track.objectType = esds.objectType;
    track.declaredBitrate = esds.averageBitrate;
    if (end != EsdsEnd::kWhole || !IsAacObjectType(esds.objectType)) return;
    BitReader bits(esds.specificInfo);
    const AacConfigHead head = ReadAacConfigHead(bits);
    track.audioObjectType = std::uint8_t(head.objectType);
    if (bits.Overrun()) return;
    if (head.sampleRate != 0) aac.sampleRate = std::uint32_t(head.sampleRate);
    const unsigned layout = head.channelConfiguration;
    if (layout >= 1 && layout <= 7) aac.channels = layout == 7 ? 8 : layout;
}

void Mp4Reader::Keep(const Node& box, TrackInfo& track) {
    if (box.DataSize() > kMaxKeptBoxBytes - m_keptBytes) return;
    KeptBox kept{TypeText(box.type), box.Data(m_reader).PeekUpTo(std::size_t(box.DataSize()))};
    if (kept.bytes.size() != box.DataSize()) return;
    m_keptBytes += kept.bytes.size();
    // btrt: 4 buffer size, 4 maximum bitrate, 4 average bitrate; over the esds'.
    if (box.type == Type("btrt") && kept.bytes.size() >= 12 && LoadBe32(&kept.bytes[8]) != 0)
        track.declaredBitrate = LoadBe32(&kept.bytes[8]);
    track.keptBoxes.push_back(std::move(kept));
}

// The configuration box among the sample entry's children (and in
// QuickTime's 'wave'), and the boxes kept beside it; an odd child ends the
// search, never the file.
void Mp4Reader::ReadEntryChildren(const Node& entry, std::uint64_t from, TrackInfo& track,
                                  AacSound& aac, int depth) {
    Children(entry, from, kMaxBoxesInEntry, [&](const Node& child) {
        const bool config = OneOf(kConfigTypes, child.type);
        if (child.type == Type("wave") && depth == 0) {
            ReadEntryChildren(child, child.data, track, aac, 1);
        } else if (config && track.configType.empty()) {
            std::vector<std::uint8_t> bytes =
                child.Data(m_reader).PeekUpTo(std::size_t(kMaxCodecConfigBytes));
            if (bytes.size() != std::min<std::uint64_t>(child.DataSize(), kMaxCodecConfigBytes))
                return ReadStatus::kRefused;
            track.configType = TypeText(child.type);
            track.config = std::move(bytes);
            const std::uint64_t bitrate = track.declaredBitrate;
            if (child.type == Type("esds")) ReadEsds(track.config, track, aac);
            if (bitrate != 0) track.declaredBitrate = bitrate;  // a 'btrt' before it
        } else if (config || OneOf(kKeptTypes, child.type)) {
            Keep(child, track);
        }
        return ReadStatus::kOk;
    });
    m_reader.Forgive();
}

void Mp4Reader::ReadSampleEntry(const Node& stsd, StreamInfo& info) {
    // stsd: 4 version and flags, 4 entry count, then the entries, each a box.
    Cursor c = stsd.Data(m_reader, m_readAhead);
    std::uint32_t versionAndFlags = 0, count = 0;
    Node entry;
    if (!c.Be32(versionAndFlags) || !c.Be32(count) || count == 0 ||
        ReadBox(c.Offset(), stsd.end, stsd.end, m_readAhead, Quoted(stsd.type), entry) !=
            ReadStatus::kOk) {
        m_reader.Forgive();
        return;
    }
    TrackInfo& track = *info.track;
    track.codec = TypeText(entry.type);
    info.fccHandler = MemoryCode(entry.type);
    m_keptBytes = 0;

    // Visual entries: 24 reserved bytes, 2 width, 2 height, ..., 2 depth at 74,
    // children at 78. Audio entries: 8 reserved, 2 version, 6, 2 channels, 2
    // sample size, 4, 4 rate (16.16), children at 28, QuickTime's version 1 at
    // 44 and version 2 (rate in 64-bit floating point) at 64.
    std::array<std::uint8_t, 78> b{};
    if (info.fccType == kVids && ReadData(entry, 0, b)) {
        track.codedWidth = LoadBe16(b.data() + 24);
        track.codedHeight = LoadBe16(b.data() + 26);
        info.format = TrackVideoFormat(info.fccHandler, track.codedWidth, track.codedHeight,
                                       LoadBe16(b.data() + 74));
        AacSound unused;
        ReadEntryChildren(entry, entry.data + 78, track, unused, 0);
    } else if (info.fccType == kAuds) {
        ReadSoundEntry(entry, info);
    }
}

void Mp4Reader::ReadSoundEntry(const Node& entry, StreamInfo& info) {
    std::array<std::uint8_t, 64> b{};
    if (!ReadData(entry, 0, std::span(b).first(28))) return;
    const std::uint16_t version = LoadBe16(b.data() + 8);
    std::uint32_t channels = LoadBe16(b.data() + 16);
    std::uint32_t bits = LoadBe16(b.data() + 18);
    std::uint32_t rate = LoadBe32(b.data() + 24) >> 16;
    std::uint64_t children = 28;
    if (version == 1) children = 44;
    if (version == 2 && ReadData(entry, 0, b)) {
        double real = 0;
        const std::uint64_t word = LoadBe64(b.data() + 32);
        std::memcpy(&real, &word, sizeof real);
        rate = real >= 1 && real < 4294967296.0 ? std::uint32_t(real + 0.5) : 0;
        channels = LoadBe32(b.data() + 40);
        bits = LoadBe32(b.data() + 48);
        children = 64;
    }
    AacSound aac;
    ReadEntryChildren(entry, entry.data + children, *info.track, aac, 0);
    if (aac.channels != 0) channels = aac.channels;
    if (aac.sampleRate != 0) rate = aac.sampleRate;
    info.format = TrackAudioFormat(channels, rate, bits);
}

// The cells that wait for the whole walk: a track whose 'moov' gives no
// constant delta takes its first fragment's (each sample's own in 'trun',
// else 'tfhd''s default), else its 'trex' default; a fragmented file's
// sample counts say nothing of the whole, so its lengths are 0.
void Mp4Reader::Finish() {
    for (std::size_t i = 0; i < m_header.streams.size(); ++i) {
        StreamInfo& stream = m_header.streams[i];
        if (m_header.health.fragmented) stream.length = 0;
        if (!m_deltaFromFragments[i]) continue;
        const std::uint64_t id = stream.track->trackId;
        for (const auto& [trexId, duration] : m_trexDurations)
            if (trexId == id) stream.scale = duration;
        for (const FragmentTrack& fragment : m_fragmentTracks) {
            if (fragment.trackId != id) continue;
            if (fragment.trunDurations)
                stream.scale = fragment.trunDelta;
            else if (fragment.defaultDuration != 0)
                stream.scale = fragment.defaultDuration;
        }
    }
}

}  // namespace

bool LooksLikeMp4(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    if (head.size() < 8) return false;
    const std::uint32_t size = LoadBe32(head.data());
    const std::uint32_t type = LoadBe32(head.data() + 4);
    if (!OneOf(kOpeningTypes, type)) return false;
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
