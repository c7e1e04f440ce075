#include "streams/mkv_header.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "streams/header_reader.h"
#include "streams/stream_table.h"
#include "streams/track_format.h"

// What is read of a Matroska or WebM file. Every element is an ID (1 to 4
// bytes, its length in the leading zero bits of its first byte, the marker
// bit kept), a size (1 to 8 bytes likewise, the marker dropped; all ones
// means unknown), then its data.
//
//   EBML 1A45DFA3          DocType 4282 ("matroska", "webm"), EBMLMaxIDLength
//                          42F2, EBMLMaxSizeLength 42F3
//   Segment 18538067       its size may be unknown (a live recording)
//     SeekHead 114D9B74    Seek 4DBB: SeekID 53AB, SeekPosition 53AC (from the
//                          Segment's data); may point to a second SeekHead
//     Info 1549A966        TimestampScale 2AD7B1 (ns), Duration 4489 (float)
//     Tracks 1654AE6B      TrackEntry AE: TrackNumber D7, TrackType 83,
//                          CodecID 86, CodecPrivate 63A2, Name 536E, Language
//                          22B59C, LanguageBCP47 22B59D, DefaultDuration
//                          23E383 (ns), Video E0 (PixelWidth B0, PixelHeight
//                          BA), Audio E1 (SamplingFrequency B5, Channels 9F,
//                          BitDepth 6264)
//                          TrackUID 73C5, Colour 55B0 (in Video, kept whole),
//                          BlockAdditionMapping 41E4 (BlockAddIDType 41E7,
//                          BlockAddIDExtraData 41ED, kept)
//     Tags 1254C367        Tag 7373: Targets 63C0 (TagTrackUID 63C5),
//                          SimpleTag 67C8 (TagName 45A3 "BPS", TagString 4487)
//     Cues 1C53BB6B        only whether there is one
//     Cluster 1F43B675     stepped over by its size; of unknown size, by its children's
// Everything else is stepped over unread.

namespace fennix {
namespace {

enum : std::uint32_t {
    kEbml = 0x1A45DFA3,
    kDocType = 0x4282,
    kMaxIdLength = 0x42F2,
    kMaxSizeLength = 0x42F3,
    kSegment = 0x18538067,
    kSeekHead = 0x114D9B74,
    kSeek = 0x4DBB,
    kSeekId = 0x53AB,
    kSeekPosition = 0x53AC,
    kInfo = 0x1549A966,
    kTimestampScale = 0x2AD7B1,
    kDuration = 0x4489,
    kTracks = 0x1654AE6B,
    kTrackEntry = 0xAE,
    kTrackNumber = 0xD7,
    kTrackType = 0x83,
    kCodecId = 0x86,
    kCodecPrivate = 0x63A2,
    kName = 0x536E,
    kLanguage = 0x22B59C,
    kLanguageBcp47 = 0x22B59D,
    kDefaultDuration = 0x23E383,
    kVideo = 0xE0,
    kPixelWidth = 0xB0,
    kPixelHeight = 0xBA,
    kAudio = 0xE1,
    kSamplingFrequency = 0xB5,
    kChannels = 0x9F,
    kBitDepth = 0x6264,
    kTrackUid = 0x73C5,
    kColour = 0x55B0,
    kBlockAdditionMapping = 0x41E4,
    kBlockAddIdType = 0x41E7,
    kBlockAddIdExtraData = 0x41ED,
    kTag = 0x7373,
    kTargets = 0x63C0,
    kTagTrackUid = 0x63C5,
    kSimpleTag = 0x67C8,
    kTagName = 0x45A3,
    kTagString = 0x4487,
    kCues = 0x1C53BB6B,
    kCluster = 0x1F43B675,
    kTags = 0x1254C367,
    kChapters = 0x1043A770,
    kAttachments = 0x1941A469,
};

// The elements that may follow a Cluster at the Segment's level, which end
// a Cluster of unknown size.
constexpr std::uint32_t kSegmentChildren[] = {
    kSeekHead, kInfo, kTracks, kCues, kCluster, kTags, kChapters, kAttachments, kSegment, kEbml};

constexpr std::uint32_t kVids = 0x73646976;  // "vids"
constexpr std::uint32_t kAuds = 0x73647561;  // "auds"
constexpr std::uint32_t kTxts = 0x73747874;  // "txts"

// Every element header read counts; 10,000 tracks of a dozen fields fit.
constexpr int kMaxElements = 200000;
constexpr int kMaxTopLevelBeforeSegment = 16;
constexpr int kMaxSeekHeads = 2;
constexpr std::size_t kMaxTextBytes = 4096;

// An element: its ID as the type, its end the parent's when its size is unknown.
using Element = Node;

std::string IdText(std::uint32_t id) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 28; shift >= 0; shift -= 4) {
        if (text.empty() && shift > 4 && (id >> shift) == 0) continue;
        text += kHex[(id >> shift) & 0xF];
    }
    return text;
}

std::string ElementName(std::uint32_t id) {
    switch (id) {
        case kTags:
            return "Tags";
        case kEbml:
            return "the EBML header";
        case kSegment:
            return "the Segment";
        case kSeekHead:
            return "SeekHead";
        case kInfo:
            return "Info";
        case kTracks:
            return "Tracks";
        case kTrackEntry:
            return "TrackEntry";
        case kCluster:
            return "a Cluster";
        default:
            return "element " + IdText(id);
    }
}

struct TrackFields {
    std::uint64_t number = 0;
    std::uint64_t uid = 0;
    std::uint64_t type = 0;
    std::string codecId;
    std::vector<std::uint8_t> codecPrivate;
    std::string name;
    std::string language = "eng";  // the format's default
    std::string languageBcp47;
    std::uint64_t defaultDuration = 0;
    std::uint64_t width = 0, height = 0;
    double samplingFrequency = 8000.0;  // the format's default
    std::uint64_t channels = 1;
    std::uint64_t bitDepth = 0;
    std::vector<KeptBox> kept;
};

// What a track's cells wait for until Info is known, which may follow Tracks.
struct TrackTiming {
    std::uint64_t uid = 0;
    bool sound = false;
    double samplingFrequency = 0;
    std::uint64_t defaultDuration = 0;
};

// `value` rounded when it fits the table's 32 bits, else 0.
std::uint32_t Cell(double value) {
    return value >= 0 && value < 4294967295.5 ? std::uint32_t(std::llround(value)) : 0;
}

// A code stored as a number, as its four characters ("dvcC").
std::string CodeOfNumber(std::uint64_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (const char c = char((code >> shift) & 0xFF); c != '\0') text.push_back(c);
    return text;
}

class MatroskaReader {
public:
    MatroskaReader(ByteSource& source, MediaHeader& header)
        : m_reader(source, header.refusal), m_header(header) {}

    ReadStatus Parse() { return m_reader.Finish(Walk(), "the file"); }

private:
    ReadStatus Walk();

    ReadStatus Refuse(ReadStatus status, std::string check, std::uint64_t at) {
        return m_reader.Refuse(status, std::move(check), at);
    }

    // Reads the element header at `at`, inside a parent ending at `bound`;
    // a refill of the window reads ahead to `limit`. kCutShort when the file
    // ends inside the header; kRefused for an impossible ID or size, or an
    // element past `bound`.
    ReadStatus ReadElement(std::uint64_t at, std::uint64_t bound, std::uint64_t limit,
                           Element& element);

    // Visits the children of a master element of known size; a child of
    // unknown size there is refused.
    template <typename Visit>
    ReadStatus Children(const Element& parent, Visit&& visit);

    bool ReadUnsigned(const Element& e, std::uint64_t& value);
    bool ReadFloat(const Element& e, double& value);
    bool ReadBytes(const Element& e, std::size_t most, std::vector<std::uint8_t>& out);
    std::string ReadText(const Element& e);

    ReadStatus ParseEbmlHeader(const Element& ebml);
    ReadStatus ParseSegment(const Element& segment);
    ReadStatus WalkToFirstCluster(const Element& segment, std::uint64_t& firstCluster);
    ReadStatus FollowSeeks(std::uint64_t firstCluster, bool& seeksPastClusters);
    bool StepOverClusters(const Element& segment, std::uint64_t from);
    ReadStatus VisitTopLevel(const Element& e);
    ReadStatus ParseSeekHead(const Element& e);
    ReadStatus ParseInfo(const Element& e);
    ReadStatus ParseTracks(const Element& e);
    ReadStatus ParseTrackEntry(const Element& e);
    ReadStatus ReadTrackField(const Element& e, TrackFields& t);
    ReadStatus ReadBlockAddition(const Element& e, TrackFields& t);
    void AddStream(TrackFields& t);
    ReadStatus ParseTags(const Element& e);
    void Finish();
    // Where a Cluster of unknown size ends: at the first element that cannot
    // be its child. False when that is not found within the steps.
    bool FindUnknownEnd(const Element& e, std::uint64_t bound, std::uint64_t& end);
    // Reads the element that a Seek names, at `position` in the Segment.
    ReadStatus FollowSeek(std::uint32_t id, std::uint64_t position);

    HeaderReader m_reader;
    MediaHeader& m_header;
    int m_elements = 0;
    int m_clusterSteps = 0;

    std::uint64_t m_segmentData = 0, m_segmentEnd = 0;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_seeks;  // id, position
    std::vector<std::uint64_t> m_seekHeadsRead;
    bool m_haveInfo = false, m_haveTracks = false, m_haveCues = false, m_haveTags = false;
    bool m_seekHeadsLeft = false;  // a SeekHead past kMaxSeekHeads was not read
    std::uint64_t m_timestampScale = 1000000;
    double m_duration = -1;              // in TimestampScale units; below 0 when not declared
    std::vector<TrackTiming> m_timings;  // one per stream
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_bps;  // TagTrackUID, BPS
};

ReadStatus MatroskaReader::ReadElement(std::uint64_t at, std::uint64_t bound, std::uint64_t limit,
                                       Element& element) {
    const std::uint64_t fileSize = m_reader.FileSize();
    if (++m_elements > kMaxElements)
        return Refuse(ReadStatus::kRefused, "more than 200000 elements", at);
    if (at >= fileSize)
        return Refuse(ReadStatus::kCutShort, "the file ends before an element header", at);
    std::array<std::uint8_t, 12> b{};
    const std::size_t n = std::size_t(std::min<std::uint64_t>({b.size(), fileSize - at}));
    if (!m_reader.At(at, fileSize, limit).Peek(std::span(b).first(n)))
        return m_reader.RefuseRead("element header", at);
    int idLength = 1;
    while (idLength <= 4 && (b[0] & (0x80 >> (idLength - 1))) == 0) ++idLength;
    if (idLength > 4) return Refuse(ReadStatus::kRefused, "element ID longer than 4 bytes", at);
    if (std::size_t(idLength) >= n)
        return Refuse(ReadStatus::kCutShort, "the file ends inside an element header", at);
    const std::uint8_t first = b[std::size_t(idLength)];
    int sizeLength = 1;
    while (sizeLength <= 8 && (first & (0x80 >> (sizeLength - 1))) == 0) ++sizeLength;
    if (sizeLength > 8) return Refuse(ReadStatus::kRefused, "element size longer than 8 bytes", at);
    const std::size_t headerLength = std::size_t(idLength + sizeLength);
    if (headerLength > n)
        return Refuse(ReadStatus::kCutShort, "the file ends inside an element header", at);
    if (bound < at || bound - at < headerLength)
        return Refuse(ReadStatus::kRefused, "element header overruns its parent", at);
    element.type = 0;
    for (int i = 0; i < idLength; ++i) element.type = element.type << 8 | b[std::size_t(i)];
    // The size's bits after its length marker; all ones at any width is unknown.
    std::uint64_t size = first & (0xFF >> sizeLength);
    std::uint64_t allOnes = 0xFF >> sizeLength;
    for (int i = 1; i < sizeLength; ++i) {
        size = size << 8 | b[std::size_t(idLength + i)];
        allOnes = allOnes << 8 | 0xFF;
    }
    element.at = at;
    element.data = at + headerLength;
    element.unknownSize = size == allOnes;
    if (element.unknownSize) {
        element.end = bound;
    } else if (size > bound - element.data) {
        return Refuse(ReadStatus::kRefused, ElementName(element.type) + " overruns its parent", at);
    } else {
        element.end = element.data + size;
    }
    element.next = element.end;
    return ReadStatus::kOk;
}

template <typename Visit>
ReadStatus MatroskaReader::Children(const Element& parent, Visit&& visit) {
    if (parent.end > m_reader.FileSize())
        return Refuse(ReadStatus::kCutShort, "the file ends inside " + ElementName(parent.type),
                      parent.at);
    const auto head = [&](std::uint64_t at, Element& child) {
        if (const ReadStatus s = ReadElement(at, parent.end, parent.end, child);
            s != ReadStatus::kOk)
            return s;
        if (child.unknownSize)
            return Refuse(ReadStatus::kRefused, "unknown size inside " + ElementName(parent.type),
                          at);
        return ReadStatus::kOk;
    };
    return EachChild(m_reader, parent.data, parent.end, 1, ChildLimit{}, ElementName(parent.type),
                     head, visit);
}

bool MatroskaReader::ReadUnsigned(const Element& e, std::uint64_t& value) {
    std::array<std::uint8_t, 8> b{};
    if (e.DataSize() > b.size()) return false;
    const auto n = std::size_t(e.DataSize());
    if (!e.Data(m_reader).Peek(std::span(b).first(n))) return false;
    value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value << 8 | b[i];
    return true;
}

bool MatroskaReader::ReadFloat(const Element& e, double& value) {
    Cursor data = e.Data(m_reader);
    if (std::uint32_t bits = 0; e.DataSize() == 4 && data.Be32(bits)) {
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        value = f;
        return true;
    }
    if (std::uint64_t bits = 0; e.DataSize() == 8 && data.Be64(bits)) {
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    return false;
}

bool MatroskaReader::ReadBytes(const Element& e, std::size_t most, std::vector<std::uint8_t>& out) {
    out = e.Data(m_reader).PeekUpTo(most);
    return out.size() == std::min<std::uint64_t>(e.DataSize(), most);
}

std::string MatroskaReader::ReadText(const Element& e) {
    std::vector<std::uint8_t> bytes;
    if (!ReadBytes(e, kMaxTextBytes, bytes)) return {};
    std::string text(bytes.begin(), bytes.end());
    text.resize(std::strlen(text.c_str()));  // zero bytes pad a string out
    return text;
}

ReadStatus MatroskaReader::ParseEbmlHeader(const Element& ebml) {
    std::string docType = "matroska";
    const ReadStatus status = Children(ebml, [&](const Element& e) {
        std::uint64_t value = 0;
        if (e.type == kDocType) docType = ReadText(e);
        if (e.type == kMaxIdLength && ReadUnsigned(e, value) && value > 4)
            return Refuse(ReadStatus::kRefused, "EBMLMaxIDLength above 4", e.at);
        if (e.type == kMaxSizeLength && ReadUnsigned(e, value) && value > 8)
            return Refuse(ReadStatus::kRefused, "EBMLMaxSizeLength above 8", e.at);
        return ReadStatus::kOk;
    });
    if (status != ReadStatus::kOk) return status;
    if (docType != "matroska" && docType != "webm")
        return Refuse(ReadStatus::kRefused, "DocType neither 'matroska' nor 'webm'", ebml.at);
    return ReadStatus::kOk;
}

ReadStatus MatroskaReader::Walk() {
    FileHealth& health = m_header.health;
    const std::uint64_t fileSize = m_reader.FileSize();
    Element ebml;
    // The first read takes a whole window: the header elements of most files
    // lie in their first 64 KiB.
    if (const ReadStatus s = ReadElement(0, fileSize, fileSize, ebml); s != ReadStatus::kOk)
        return s;
    if (ebml.type != kEbml || ebml.unknownSize)
        return Refuse(ReadStatus::kRefused, "no EBML header of known size", 0);
    if (const ReadStatus s = ParseEbmlHeader(ebml); s != ReadStatus::kOk) return s;

    std::uint64_t at = ebml.end;
    for (int n = 0;; ++n) {
        if (n == kMaxTopLevelBeforeSegment)
            return Refuse(ReadStatus::kRefused, "no Segment after the EBML header", at);
        Element e;
        // The Segment may declare more than the file holds: a cut download.
        if (const ReadStatus s = ReadElement(at, UINT64_MAX, fileSize, e); s != ReadStatus::kOk)
            return s;
        if (e.type == kSegment) {
            health.unknownSize = e.unknownSize;
            if (e.unknownSize) e.end = fileSize;
            health.declaredSize = e.end;
            health.cutShort = health.actualSize < health.declaredSize;
            return ParseSegment(e);
        }
        if (e.unknownSize || e.end > fileSize)
            return Refuse(ReadStatus::kRefused, "no Segment after the EBML header", at);
        at = e.end;
    }
}

// The elements ahead of the first Cluster, in order; `firstCluster` is set
// where it lies (the Segment's end, or the file's, when there is none).
ReadStatus MatroskaReader::WalkToFirstCluster(const Element& segment, std::uint64_t& firstCluster) {
    const std::uint64_t end = std::min(segment.end, m_reader.FileSize());
    firstCluster = end;
    for (std::uint64_t at = segment.data; at < end;) {
        Element e;
        const ReadStatus s = ReadElement(at, segment.end, at + 12, e);
        if (s == ReadStatus::kCutShort) {  // the download stopped here
            m_reader.Forgive();
            return ReadStatus::kOk;
        }
        if (s != ReadStatus::kOk) return s;
        if (e.type == kCluster) {
            firstCluster = at;
            return ReadStatus::kOk;
        }
        if (e.unknownSize)
            return Refuse(ReadStatus::kRefused, "unknown size of " + ElementName(e.type), at);
        if (const ReadStatus v = VisitTopLevel(e); v != ReadStatus::kOk) return v;
        at = e.end;
    }
    return ReadStatus::kOk;
}

// Reads where the SeekHead says the rest lies; a second SeekHead first, so
// that its entries count too.
ReadStatus MatroskaReader::FollowSeeks(std::uint64_t firstCluster, bool& seeksPastClusters) {
    for (std::size_t i = 0; i < m_seeks.size(); ++i) {
        if (m_seeks[i].first != kSeekHead) continue;
        if (const ReadStatus s = FollowSeek(kSeekHead, m_seeks[i].second); s != ReadStatus::kOk)
            return s;
    }
    seeksPastClusters = false;
    for (const auto& [id, position] : m_seeks) {
        if (m_segmentData + position > firstCluster) seeksPastClusters = true;
        if ((id == kInfo && !m_haveInfo) || (id == kTracks && !m_haveTracks) ||
            (id == kCues && !m_haveCues) || (id == kTags && !m_haveTags)) {
            if (const ReadStatus s = FollowSeek(id, position); s != ReadStatus::kOk) return s;
        }
    }
    return ReadStatus::kOk;
}

// Steps over the Clusters from `from` to find Tracks and Cues, reading small
// Clusters by windows and after a large one only the next header. True when
// the walk reached the Segment's end.
bool MatroskaReader::StepOverClusters(const Element& segment, std::uint64_t from) {
    const std::uint64_t end = std::min(segment.end, m_reader.FileSize());
    std::uint64_t at = from, previous = 0;
    while (at < end && m_clusterSteps < kMaxClusterSteps && !(m_haveTracks && m_haveCues)) {
        const std::uint64_t limit = previous > kReadWindowBytes / 2 ? at + 12 : end;
        Element e;
        if (ReadElement(at, segment.end, limit, e) != ReadStatus::kOk) break;
        ++m_clusterSteps;
        if (e.unknownSize) {
            if (e.type != kCluster || !FindUnknownEnd(e, segment.end, e.end)) break;
        } else if (e.type != kCluster) {
            if (VisitTopLevel(e) != ReadStatus::kOk) break;
        }
        previous = e.end - e.at;
        at = e.end;
    }
    m_reader.Forgive();  // what lies among the Clusters refuses nothing
    return at >= end;
}

ReadStatus MatroskaReader::ParseSegment(const Element& segment) {
    m_segmentData = segment.data;
    m_segmentEnd = segment.end;
    std::uint64_t firstCluster = 0;
    bool seeksPastClusters = false;
    if (const ReadStatus s = WalkToFirstCluster(segment, firstCluster); s != ReadStatus::kOk)
        return s;
    if (const ReadStatus s = FollowSeeks(firstCluster, seeksPastClusters); s != ReadStatus::kOk)
        return s;
    // Without a SeekHead that says where the rest lies, the Clusters are
    // stepped over to find Tracks and Cues.
    bool walkedToEnd = firstCluster >= std::min(segment.end, m_reader.FileSize());
    if (!walkedToEnd && (!m_haveTracks || (!m_haveCues && !seeksPastClusters)))
        walkedToEnd = StepOverClusters(segment, firstCluster);
    FileHealth& health = m_header.health;
    if (m_haveCues) {
        health.cues = CuesState::kPresent;
    } else if (walkedToEnd || (seeksPastClusters && !m_seekHeadsLeft)) {
        health.cues = CuesState::kAbsent;
    } else {
        health.cues = CuesState::kNotLookedFor;
    }
    Finish();
    return ReadStatus::kOk;
}

ReadStatus MatroskaReader::VisitTopLevel(const Element& e) {
    switch (e.type) {
        case kSeekHead:
            if (std::find(m_seekHeadsRead.begin(), m_seekHeadsRead.end(), e.at) !=
                m_seekHeadsRead.end())
                return ReadStatus::kOk;
            // A longer chain is not followed: what it would name stays unknown.
            if (m_seekHeadsRead.size() >= std::size_t(kMaxSeekHeads)) {
                m_seekHeadsLeft = true;
                return ReadStatus::kOk;
            }
            m_seekHeadsRead.push_back(e.at);
            return ParseSeekHead(e);
        case kInfo:
            return m_haveInfo ? ReadStatus::kOk : ParseInfo(e);
        case kTracks:
            return m_haveTracks ? ReadStatus::kOk : ParseTracks(e);
        case kCues:
            m_haveCues = true;
            return ReadStatus::kOk;
        case kTags:
            return m_haveTags ? ReadStatus::kOk : ParseTags(e);
        default:
            return ReadStatus::kOk;
    }
}

ReadStatus MatroskaReader::FollowSeek(std::uint32_t id, std::uint64_t position) {
    // A position outside the Segment or the file is a broken entry, not a
    // broken file: players fall back on the Clusters too.
    if (position >= m_segmentEnd - m_segmentData) return ReadStatus::kOk;
    const std::uint64_t at = m_segmentData + position;
    if (at >= m_reader.FileSize()) return ReadStatus::kOk;
    Element e;
    if (ReadElement(at, m_segmentEnd, at + 12, e) != ReadStatus::kOk || e.type != id ||
        e.unknownSize) {
        m_reader.Forgive();
        return ReadStatus::kOk;
    }
    return VisitTopLevel(e);
}

ReadStatus MatroskaReader::ParseSeekHead(const Element& seekHead) {
    return Children(seekHead, [&](const Element& seek) {
        if (seek.type != kSeek) return ReadStatus::kOk;
        std::uint64_t id = 0, position = 0;
        bool haveId = false, havePosition = false;
        const ReadStatus s = Children(seek, [&](const Element& e) {
            if (e.type == kSeekId) haveId = ReadUnsigned(e, id);
            if (e.type == kSeekPosition) havePosition = ReadUnsigned(e, position);
            return ReadStatus::kOk;
        });
        if (s != ReadStatus::kOk) return s;
        if (haveId && havePosition && id <= 0xFFFFFFFFu && m_seeks.size() < 1024)
            m_seeks.emplace_back(std::uint32_t(id), position);
        return ReadStatus::kOk;
    });
}

ReadStatus MatroskaReader::ParseInfo(const Element& info) {
    std::uint64_t timestampScale = 1000000;
    double duration = -1;
    const ReadStatus status = Children(info, [&](const Element& e) {
        std::uint64_t scale = 0;
        if (e.type == kTimestampScale && ReadUnsigned(e, scale) && scale != 0)
            timestampScale = scale;
        double value = 0;
        if (e.type == kDuration && ReadFloat(e, value) && value >= 0 && std::isfinite(value))
            duration = value;
        return ReadStatus::kOk;
    });
    if (status != ReadStatus::kOk) return status;
    m_haveInfo = true;
    m_timestampScale = timestampScale;
    m_duration = duration;
    return status;
}

ReadStatus MatroskaReader::ParseTracks(const Element& tracks) {
    const ReadStatus status = Children(tracks, [&](const Element& e) {
        if (e.type != kTrackEntry) return ReadStatus::kOk;
        if (++m_header.health.trackCount > kMaxStreams) return ReadStatus::kOk;
        return ParseTrackEntry(e);
    });
    // A broken Tracks among the Clusters is passed over: none of it counts.
    if (status != ReadStatus::kOk) {
        m_header.streams.clear();
        m_timings.clear();
        m_header.health.trackCount = 0;
        return status;
    }
    m_haveTracks = true;
    return status;
}

ReadStatus MatroskaReader::ParseTrackEntry(const Element& entry) {
    TrackFields t;
    const ReadStatus status =
        Children(entry, [&](const Element& e) { return ReadTrackField(e, t); });
    if (status != ReadStatus::kOk) return status;
    AddStream(t);
    return ReadStatus::kOk;
}

ReadStatus MatroskaReader::ReadTrackField(const Element& e, TrackFields& t) {
    switch (e.type) {
        case kTrackNumber:
            ReadUnsigned(e, t.number);
            break;
        case kTrackUid:
            ReadUnsigned(e, t.uid);
            break;
        case kTrackType:
            ReadUnsigned(e, t.type);
            break;
        case kCodecId:
            t.codecId = ReadText(e);
            break;
        case kCodecPrivate:
            ReadBytes(e, kMaxCodecConfigBytes, t.codecPrivate);
            break;
        case kName:
            t.name = ReadText(e);
            break;
        case kLanguage:
            t.language = ReadText(e);
            break;
        case kLanguageBcp47:
            t.languageBcp47 = ReadText(e);
            break;
        case kDefaultDuration:
            ReadUnsigned(e, t.defaultDuration);
            break;
        case kBlockAdditionMapping:
            return ReadBlockAddition(e, t);
        case kVideo:
            return Children(e, [&](const Element& v) {
                std::vector<std::uint8_t> colour;
                if (v.type == kPixelWidth) ReadUnsigned(v, t.width);
                if (v.type == kPixelHeight) ReadUnsigned(v, t.height);
                if (v.type == kColour && v.DataSize() <= kMaxKeptBoxBytes &&
                    ReadBytes(v, kMaxKeptBoxBytes, colour))
                    t.kept.push_back({"Colour", std::move(colour)});
                return ReadStatus::kOk;
            });
        case kAudio:
            return Children(e, [&](const Element& a) {
                if (a.type == kSamplingFrequency) ReadFloat(a, t.samplingFrequency);
                if (a.type == kChannels) ReadUnsigned(a, t.channels);
                if (a.type == kBitDepth) ReadUnsigned(a, t.bitDepth);
                return ReadStatus::kOk;
            });
        default:
            break;
    }
    return ReadStatus::kOk;
}

// A BlockAdditionMapping's extra data, kept under its type ("dvcC", "dvvC").
ReadStatus MatroskaReader::ReadBlockAddition(const Element& mapping, TrackFields& t) {
    std::uint64_t type = 0;
    std::vector<std::uint8_t> extra;
    bool haveExtra = false;
    const ReadStatus status = Children(mapping, [&](const Element& e) {
        if (e.type == kBlockAddIdType) ReadUnsigned(e, type);
        if (e.type == kBlockAddIdExtraData && e.DataSize() <= kMaxKeptBoxBytes)
            haveExtra = ReadBytes(e, kMaxKeptBoxBytes, extra);
        return ReadStatus::kOk;
    });
    if (status == ReadStatus::kOk && haveExtra && type != 0)
        t.kept.push_back({CodeOfNumber(type), std::move(extra)});
    return status;
}

void MatroskaReader::AddStream(TrackFields& t) {
    StreamInfo info;
    info.track = TrackInfo{};
    TrackInfo& track = *info.track;
    track.container = Container::kMatroska;
    track.trackId = t.number;
    track.codec = t.codecId;
    track.language = !t.languageBcp47.empty() ? t.languageBcp47 : t.language;
    if (track.language == "und") track.language.clear();
    info.name = t.name;
    if (!t.codecPrivate.empty()) {
        track.configType = "CodecPrivate";
        track.config = t.codecPrivate;
    }
    std::size_t keptBytes = 0;
    for (KeptBox& kept : t.kept) {
        if (kept.bytes.size() > kMaxKeptBoxBytes - keptBytes) continue;
        keptBytes += kept.bytes.size();
        track.keptBoxes.push_back(std::move(kept));
    }
    switch (t.type) {
        case 1:
            info.fccType = kVids;
            track.codedWidth = std::uint32_t(std::min<std::uint64_t>(t.width, 0xFFFFFFFFu));
            track.codedHeight = std::uint32_t(std::min<std::uint64_t>(t.height, 0xFFFFFFFFu));
            if (t.codecId == "V_MS/VFW/FOURCC") {
                info.format =
                    ParseStreamFormat(kVids, t.codecPrivate, std::uint32_t(t.codecPrivate.size()));
                if (info.format.kind == FormatKind::kVideo) {
                    info.fccHandler = info.format.video.compression;
                    track.codec = CodeText(info.fccHandler);
                    track.wrapsAviFormat = true;
                }
            } else {
                info.format = TrackVideoFormat(0, t.width, t.height, 0);
            }
            break;
        case 2:
            info.fccType = kAuds;
            if (t.codecId == "A_MS/ACM") {
                info.format =
                    ParseStreamFormat(kAuds, t.codecPrivate, std::uint32_t(t.codecPrivate.size()));
                track.wrapsAviFormat = info.format.kind == FormatKind::kAudio;
            } else {
                info.format = TrackAudioFormat(t.channels, Cell(t.samplingFrequency), t.bitDepth);
            }
            break;
        case 0x11:
            info.fccType = kTxts;
            break;
        default:
            track.typeCode = std::to_string(t.type);
    }
    m_timings.push_back({t.uid, t.type == 2, t.samplingFrequency, t.defaultDuration});
    m_header.streams.push_back(std::move(info));
}

// The "BPS" tags (bit/s, as mkvmerge writes them) of the tracks they target.
ReadStatus MatroskaReader::ParseTags(const Element& tags) {
    m_haveTags = true;
    Children(tags, [&](const Element& tag) {
        if (tag.type != kTag) return ReadStatus::kOk;
        std::uint64_t uid = 0, bps = 0;
        bool haveBps = false;
        const ReadStatus s = Children(tag, [&](const Element& e) {
            if (e.type == kTargets)
                return Children(e, [&](const Element& target) {
                    if (target.type == kTagTrackUid) ReadUnsigned(target, uid);
                    return ReadStatus::kOk;
                });
            if (e.type != kSimpleTag) return ReadStatus::kOk;
            std::string name, value;
            const ReadStatus simple = Children(e, [&](const Element& field) {
                if (field.type == kTagName) name = ReadText(field);
                if (field.type == kTagString) value = ReadText(field);
                return ReadStatus::kOk;
            });
            if (name == "BPS" && !value.empty() && value.size() <= 19 &&
                value.find_first_not_of("0123456789") == std::string::npos) {
                bps = std::stoull(value);
                haveBps = true;
            }
            return simple;
        });
        if (s == ReadStatus::kOk && haveBps && uid != 0) m_bps.emplace_back(uid, bps);
        return ReadStatus::kOk;
    });
    // Tags broken or cut tell nothing, and refuse nothing.
    m_reader.Forgive();
    return ReadStatus::kOk;
}

// The cells that wait for Info, which may follow Tracks (as mkvpropedit
// writes it), and the bitrates the Tags declare.
void MatroskaReader::Finish() {
    const double nanoseconds = m_duration >= 0 ? m_duration * double(m_timestampScale) : -1;
    for (std::size_t i = 0; i < m_header.streams.size(); ++i) {
        StreamInfo& info = m_header.streams[i];
        const TrackTiming& t = m_timings[i];
        for (const auto& [uid, bps] : m_bps)
            if (uid == t.uid && t.uid != 0) info.track->declaredBitrate = bps;
        if (t.sound) {
            if (std::isfinite(t.samplingFrequency) && Cell(t.samplingFrequency) != 0) {
                info.rate = Cell(t.samplingFrequency);
                info.scale = 1;
                if (nanoseconds >= 0) info.length = Cell(nanoseconds * t.samplingFrequency / 1e9);
            }
            continue;
        }
        // Every other track counts in nanoseconds, a frame lasting DefaultDuration.
        info.rate = 1000000000;
        if (t.defaultDuration != 0 && t.defaultDuration <= 0xFFFFFFFFu) {
            info.scale = std::uint32_t(t.defaultDuration);
            if (nanoseconds >= 0) info.length = Cell(nanoseconds / double(t.defaultDuration));
        }
    }
}

bool MatroskaReader::FindUnknownEnd(const Element& e, std::uint64_t bound, std::uint64_t& end) {
    const std::uint64_t stop = std::min(bound, m_reader.FileSize());
    std::uint64_t at = e.data;
    while (at < stop && m_clusterSteps < kMaxClusterSteps) {
        Element child;
        if (ReadElement(at, bound, at + kReadWindowBytes, child) != ReadStatus::kOk) return false;
        ++m_clusterSteps;
        if (std::find(std::begin(kSegmentChildren), std::end(kSegmentChildren), child.type) !=
            std::end(kSegmentChildren)) {
            end = at;
            return true;
        }
        if (child.unknownSize) return false;
        at = child.end;
    }
    end = stop;
    return at >= stop;
}

}  // namespace

bool LooksLikeMatroska(std::span<const std::uint8_t> head) {
    return head.size() >= 4 && LoadBe32(head.data()) == kEbml;
}

ReadStatus ParseMatroskaHeader(ByteSource& source, MediaHeader& header) {
    header = MediaHeader{};
    header.health.container = Container::kMatroska;
    header.health.actualSize = source.Size();
    MatroskaReader reader(source, header);
    const ReadStatus status = reader.Parse();
    if (status != ReadStatus::kOk) header.streams.clear();
    return status;
}

}  // namespace fennix
