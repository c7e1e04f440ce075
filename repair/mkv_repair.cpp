/*
 * Repairs a Matroska file in two passes over the input. ExamineMatroska walks the Segment's
 * top-level elements and records their places, the end of the whole data and the reason for a
 * repair in a MatroskaPlan. WriteMatroska passes that plan to MatroskaWriter, which appends a new
 * Segment and walks the Clusters again, copying whole children and collecting CuePoints on the
 * way. Sizes, positions and the Duration are first written as eight-byte placeholders and patched
 * once known. The plan holds offsets into the input, so both passes must see the same unchanged
 * file.
 */
#include "repair/mkv_repair.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "repair/ebml.h"
#include "repair/record_spool.h"
#include "streams/riff_codes.h"

namespace fennix::repair {
namespace {

using ebml::Header;

// Progress is reported about once per this many bytes of input, not once per element.
constexpr std::uint64_t kProgressStep = std::uint64_t(16) << 20;
constexpr std::size_t kExamineWindow = 64u << 10;
// Info, Tracks and the like are read whole; past this they are not metadata.
constexpr std::uint64_t kMaxMetadataBytes = std::uint64_t(64) << 20;
// A CuePoint is 2 header bytes, a 10-byte CueTime, 2 header bytes and three 10-byte fields: 2 + 10
// + 2 + 30 = 44. A Seek is 3 header bytes, a 7-byte SeekID and an 11-byte SeekPosition: 21. The
// offsets and sizes computed below rely on these fixed lengths, so change them together with the
// code that writes the records.
constexpr std::size_t kCuePointBytes = 44, kSeekBytes = 21;
constexpr std::size_t kCueMemory = std::size_t(256) << 10;
constexpr std::uint32_t kVideoTrack = 1, kAudioTrack = 2;

// Reads at most 12 bytes, enough for a four-byte ID and an eight-byte size, and never past
// `limit`. An empty result means either no valid header or a failed read, and callers ask
// reader.Failed() to tell the two apart.
std::optional<Header> HeaderAt(WindowReader& reader, std::uint64_t at, std::uint64_t limit) {
    std::array<std::uint8_t, 12> buf{};
    const std::size_t n =
        std::size_t(std::min<std::uint64_t>(buf.size(), limit > at ? limit - at : 0));
    if (n < 2 || !reader.Read(at, std::span(buf).first(n))) return std::nullopt;
    return ebml::ReadHeader(std::span(buf).first(n));
}

// How a Cluster's children ended.
struct ClusterEnd {
    std::uint64_t at = 0;  // the end of its last whole child
    bool torn = false;     // a child is cut or not an element
    bool blocks = false;   // it holds a whole block
};

// Walks the children of the Cluster whose data starts at `data`, up to
// `limit` (its declared end, or the file's for a Cluster of unknown size,
// which ends at the next Segment child); `take` sees each whole child.
template <typename Take>
ClusterEnd WalkCluster(WindowReader& reader, std::uint64_t data, std::uint64_t limit, bool unknown,
                       Take take) {
    // The end starts at the data itself, so a Cluster with no whole child reports its own first
    // byte. `at` moves only after a child was accepted.
    ClusterEnd end{data, false, false};
    std::uint64_t at = data;
    while (at < limit) {
        const auto h = HeaderAt(reader, at, limit);
        if (!h) {
            end.torn = true;
            break;
        }
        // Tested before the size, because the next Cluster may have an unknown size too and would
        // otherwise be mistaken for a torn child.
        if (unknown && ebml::IsTopLevel(h->id)) break;
        // Compares with the room left instead of adding the size to `at`, since a damaged size
        // could overflow the sum. With 100 bytes left and a 2-byte header, a size of 98 fits and
        // 99 is torn.
        if (h->size == ebml::kUnknownSize || h->size > limit - at - h->bytes) {
            end.torn = true;
            break;
        }
        // A `take` that returns false also marks the end as torn, so a caller that stops for its
        // own reasons must keep its own flag, as WriteCluster does.
        if (!take(at, *h)) {
            end.torn = true;
            break;
        }
        end.blocks = end.blocks || h->id == ebml::kSimpleBlock || h->id == ebml::kBlockGroup;
        at += h->bytes + h->size;
        end.at = at;
    }
    return end;
}

// The length is checked before the resize, so a damaged size cannot ask for a huge buffer.
bool ReadWhole(Input& input, const MatroskaElement& e, std::vector<std::uint8_t>& out) {
    if (e.bytes > kMaxMetadataBytes) return false;
    out.resize(std::size_t(e.bytes));
    return input.ReadAt(e.at, out);
}

// Calls `take` with each child of the element held in `bytes`.
template <typename Take>
void Children(std::span<const std::uint8_t> bytes, Take take) {
    // `bytes` begins with the parent's own header, which is stepped over here. A child that is
    // broken or overruns the parent ends the walk quietly, and those before it have already been
    // passed on.
    const auto top = ebml::ReadHeader(bytes);
    if (!top) return;
    std::size_t at = top->bytes;
    while (at < bytes.size()) {
        const auto h = ebml::ReadHeader(bytes.subspan(at));
        if (!h || h->size == ebml::kUnknownSize || h->size > bytes.size() - at - h->bytes) return;
        take(*h, bytes.subspan(at, std::size_t(h->bytes + h->size)),
             bytes.subspan(at + h->bytes, std::size_t(h->size)));
        at += std::size_t(h->bytes + h->size);
    }
}

void ReadTracks(std::span<const std::uint8_t> tracks, MatroskaPlan& plan) {
    Children(tracks, [&](const Header& h, std::span<const std::uint8_t> whole, auto) {
        if (h.id != ebml::kTrackEntry) return;
        MatroskaTrack t;
        // Passes `whole`, not the entry's data, because Children expects the header of the element
        // it is given.
        Children(whole, [&](const Header& c, auto, std::span<const std::uint8_t> data) {
            if (c.id == ebml::kTrackNumber) t.number = ebml::Uint(data);
            if (c.id == ebml::kTrackType) t.type = ebml::Uint(data);
            if (c.id == ebml::kDefaultDuration) t.defaultDuration = ebml::Uint(data);
        });
        // Blocks name their track by number, so an entry without one could never be matched and is
        // left out.
        if (t.number != 0) plan.tracks.push_back(t);
    });
}

// What the walk over the Segment's top-level elements found.
struct SegmentScan {
    bool cues = false, torn = false;
    int seekHeads = 0;
    std::uint64_t at = 0;  // where the walk stopped
};

// Keeps what the plan needs of one top-level element of the Segment.
void NoteTopLevel(const MatroskaElement& e, MatroskaPlan& plan, SegmentScan& scan) {
    // The first Info and the first Tracks win, with a length of 0 meaning none was found yet.
    // Tags, Chapters and Attachments are kept even when repeated. Cues and SeekHeads are only
    // noted, as the copy gets new ones.
    switch (e.id) {
        case ebml::kInfo:
            if (plan.info.bytes == 0) plan.info = e;
            break;
        case ebml::kTracks:
            if (plan.tracksElement.bytes == 0) plan.tracksElement = e;
            break;
        case ebml::kCues:
            scan.cues = true;
            break;
        case ebml::kSeekHead:
            ++scan.seekHeads;
            break;
        case ebml::kTags:
        case ebml::kChapters:
        case ebml::kAttachments:
            plan.extras.push_back(e);
            break;
        default:
            break;
    }
}

// Walks the Segment's top-level elements from `scan.at` to `end`; a failure
// only when cancelled.
RepairResult ScanSegment(WindowReader& reader, std::uint64_t end, MatroskaPlan& plan,
                         SegmentScan& scan, const Progress& progress) {
    const std::uint64_t size = reader.Size();
    std::uint64_t nextProgress = kProgressStep;
    std::uint64_t& at = scan.at;
    while (at < end) {
        const auto h = HeaderAt(reader, at, end);
        if (!h) {
            scan.torn = true;
            break;
        }
        std::uint64_t next = 0;
        // A Cluster that fits its declared size is stepped over whole, so only an open-ended or
        // overlong one costs a walk through its children.
        if (h->id == ebml::kCluster &&
            (h->size == ebml::kUnknownSize || h->size > end - at - h->bytes)) {
            // Of unknown size, or cut: its children say where it ends.
            const bool unknown = h->size == ebml::kUnknownSize;
            const ClusterEnd c = WalkCluster(reader, at + h->bytes, end, unknown,
                                             [](std::uint64_t, const Header&) { return true; });
            // A Cluster of known size gets here only by running past `end`, so it is torn even if
            // the children present are whole. One of unknown size may end cleanly at the next
            // top-level element.
            if (!unknown || c.torn) {
                scan.torn = true;
                // Say a Cluster at 1000 has whole children up to 1900 in a file of 2000 bytes.
                // With a whole block among them the walk stops at 1900 and the Cluster is kept in
                // part; without one it stops at 1000 and the Cluster is left out.
                at = c.blocks ? c.at : at;
                break;
            }
            next = c.at;
        } else if (h->size == ebml::kUnknownSize || h->size > end - at - h->bytes) {
            scan.torn = true;
            break;
        } else {
            next = at + h->bytes + h->size;
        }
        NoteTopLevel({h->id, at, next - at}, plan, scan);
        at = next;
        if (progress && at >= nextProgress) {
            nextProgress = at + kProgressStep;
            if (!progress(at, size)) return {Outcome::kCancelled, "cancelled"};
        }
    }
    return {};
}

// Why the file needs a repair, if it does.
void DecideNeed(MatroskaPlan& plan, const SegmentScan& scan, bool unknownSize) {
    // The first reason that applies is the one reported, so a cut file is called cut even if it
    // lacks Cues as well. Only the last branch clears the flag.
    plan.needed = true;
    if (scan.torn)
        plan.why = "it is cut short";
    else if (!scan.cues)
        plan.why = "it has no Cues";
    else if (unknownSize)
        plan.why = "its Segment has no declared size";
    else if (scan.seekHeads != 1)
        plan.why = scan.seekHeads == 0 ? "it has no SeekHead" : "it has more than one SeekHead";
    else
        plan.needed = false;
}

}  // namespace

RepairResult ExamineMatroska(Input& input, MatroskaPlan& plan, const Progress& progress) {
    plan = MatroskaPlan{};
    WindowReader reader(input, kExamineWindow);
    const std::uint64_t size = input.Size();
    const auto head = HeaderAt(reader, 0, size);
    if (!head || head->id != ebml::kEbmlHeader || head->size == ebml::kUnknownSize ||
        head->size > size - head->bytes)
        return {Outcome::kCannotRepair, "its EBML header is cut short"};
    plan.ebmlEnd = head->bytes + head->size;
    const auto segment = HeaderAt(reader, plan.ebmlEnd, size);
    if (!segment || segment->id != ebml::kSegment)
        return {Outcome::kCannotRepair, "its Segment is missing or cut short"};
    plan.segmentData = plan.ebmlEnd + segment->bytes;
    const bool unknownSize = segment->size == ebml::kUnknownSize;
    // The minimum keeps the sum from wrapping on an absurd declared size. Bytes after the
    // Segment's declared end are not walked.
    const std::uint64_t declaredEnd =
        unknownSize ? size
                    : plan.segmentData + std::min(segment->size, UINT64_MAX - plan.segmentData);
    const std::uint64_t end = std::min(declaredEnd, size);

    SegmentScan scan;
    scan.at = plan.segmentData;
    if (RepairResult scanned = ScanSegment(reader, end, plan, scan, progress); !scanned)
        return scanned;
    const std::uint64_t at = scan.at;
    // A failed read looks like a torn element to the walk, so this has to be asked before `torn`
    // is believed.
    if (reader.Failed()) return {Outcome::kCannotRead, "the file cannot be read"};
    plan.scanEnd = at;
    // A cut can fall exactly between two elements, where the walk sees nothing wrong. With the
    // Segment's data at 52, a declared size of 1000000 and a file of 600000 bytes, the declared
    // end of 1000052 still gives it away.
    scan.torn = scan.torn || declaredEnd > size;
    plan.tornBytes = end - std::min(end, at);
    if (plan.info.bytes == 0 || plan.tracksElement.bytes == 0)
        return {Outcome::kCannotRepair,
                "its Info or Tracks are missing or cut short, and a copy cannot be made without "
                "them"};
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(input, plan.info, bytes))
        return {Outcome::kCannotRead, "the file cannot be read"};
    Children(bytes, [&](const Header& c, auto, std::span<const std::uint8_t> data) {
        // A zero scale is ignored and the default of 1000000 stays, because TakeBlock divides by
        // this value.
        if (c.id == ebml::kTimestampScale && ebml::Uint(data) != 0)
            plan.timestampScale = ebml::Uint(data);
    });
    if (!ReadWhole(input, plan.tracksElement, bytes))
        return {Outcome::kCannotRead, "the file cannot be read"};
    ReadTracks(bytes, plan);
    if (plan.tracks.empty()) return {Outcome::kCannotRepair, "it has no tracks"};
    DecideNeed(plan, scan, unknownSize);
    return {};
}

namespace {

// Writes one copy, in a single call of Run. The Seeks are filled strictly in turn through m_seek,
// so elements must be written in the order WriteSeekHead listed them. Most members are references,
// which must outlive the writer.
class MatroskaWriter {
public:
    MatroskaWriter(Input& input, const MatroskaPlan& plan, OutputSink& out, Findings& findings,
                   const Progress& progress)
        : m_input(input),
          m_plan(plan),
          m_out(out),
          m_reader(input),
          m_findings(findings),
          m_progress(progress),
          m_cues(kCuePointBytes, kCueMemory, [&out] { return out.OpenScratch(); }) {}

    RepairResult Run();

private:
    bool CopyRange(std::uint64_t at, std::uint64_t n);
    bool Patch(std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
        return m_out.PatchAt(at, bytes);
    }
    bool WriteSeekHead();
    // Sets the next Seek's position to where the copy stands now.
    bool NameHere();
    // Skips the SeekHead's 12-byte header, the Seeks before this one, and the 13 bytes that
    // precede the position's value in its own Seek. For the third Seek, i = 2, that is 12 + 42 +
    // 13 = 67 bytes in.
    std::uint64_t SeekPosition(std::size_t i) const {
        return m_seekHeadOut + 12 + i * kSeekBytes + 13;
    }
    bool WriteInfo();
    bool CopyClusters();
    bool WriteCues();
    bool WriteCluster(std::uint64_t at, const Header& h, std::uint64_t& next);
    bool TakeBlock(std::uint64_t at, const Header& h, std::uint64_t clusterData,
                   std::uint64_t clusterOut, std::uint64_t clusterTime, bool& cuedCluster);
    int TrackIndex(std::uint64_t number) const;
    RepairResult Fail(Outcome o, std::string why) { return {o, std::move(why)}; }
    // The steps return a bare false, so the reason is worked out here: a failed window read first,
    // then a cancel, and whatever remains is reported as a write failure.
    RepairResult Failure() {
        if (m_reader.Failed()) return Fail(Outcome::kCannotRead, "the file cannot be read");
        if (m_cancelled) return Fail(Outcome::kCancelled, "cancelled");
        return Fail(Outcome::kCannotWrite, "the copy cannot be written: " + m_out.Failure());
    }

    Input& m_input;
    const MatroskaPlan& m_plan;
    OutputSink& m_out;
    WindowReader m_reader;
    Findings& m_findings;
    const Progress& m_progress;
    RecordSpool m_cues;
    std::uint64_t m_segmentOut = 0;   // where the copy's Segment data begins
    std::uint64_t m_seekHeadOut = 0;  // where the copy's SeekHead begins
    std::size_t m_seek = 0;           // the next Seek to name a position
    std::uint64_t m_durationAt = 0;   // the Duration's value in the copy
    double m_end = 0;                 // the last block's end, in Segment ticks
    // Set when there is a video track. CuePoints then come from video key frames alone, otherwise
    // from audio.
    bool m_video = false;
    std::uint64_t m_nextProgress = kProgressStep;
    bool m_cancelled = false;
};

// The index also serves for m_findings.streams, which Run fills in the same order. If two tracks
// share a number the first is taken; -1 means no such track.
int MatroskaWriter::TrackIndex(std::uint64_t number) const {
    for (std::size_t i = 0; i < m_plan.tracks.size(); ++i)
        if (m_plan.tracks[i].number == number) return int(i);
    return -1;
}

bool MatroskaWriter::CopyRange(std::uint64_t at, std::uint64_t n) {
    while (n > 0) {
        // A view may be shorter than what was asked for, so the loop advances by what it got. An
        // empty one counts as failure, or the loop would never end.
        const auto view = m_reader.View(at, std::size_t(std::min<std::uint64_t>(n, SIZE_MAX)));
        if (view.empty() || !m_out.Append(view)) return false;
        at += view.size();
        n -= view.size();
    }
    return true;
}

// Info without its Duration, Void and CRC, then a Duration of eight bytes to set at the end.
bool MatroskaWriter::WriteInfo() {
    std::vector<std::uint8_t> bytes, body;
    if (!ReadWhole(m_input, m_plan.info, bytes)) return false;
    Children(bytes, [&](const Header& c, std::span<const std::uint8_t> whole, auto) {
        // The old checksum would no longer match the changed contents, and Void is mere padding.
        if (c.id != ebml::kDuration && c.id != ebml::kVoid && c.id != ebml::kCrc32)
            body.insert(body.end(), whole.begin(), whole.end());
    });
    ebml::AppendFloat8(body, ebml::kDuration, 0);
    std::vector<std::uint8_t> info;
    ebml::AppendId(info, ebml::kInfo);
    ebml::AppendSize8(info, body.size());
    info.insert(info.end(), body.begin(), body.end());
    // The Duration is added last, so its value is the final eight bytes. With 500 bytes written so
    // far and an Info of 60, it lies at 552. Taken before the Append, which moves Size().
    m_durationAt = m_out.Size() + info.size() - 8;
    return m_out.Append(info);
}

// Counts the block for its track, extends m_end and adds a CuePoint where one is due. False means
// that reading or storing failed. A block without a usable header or a known track returns true:
// it is still copied, just not counted or cued.
bool MatroskaWriter::TakeBlock(std::uint64_t at, const Header& h, std::uint64_t clusterData,
                               std::uint64_t clusterOut, std::uint64_t clusterTime,
                               bool& cuedCluster) {
    // The block's own header: track, timestamp, flags; a group's Block and
    // whether a ReferenceBlock makes it a delta frame.
    std::uint64_t blockAt = at + h.bytes, blockSize = h.size, duration = 0;
    bool key = true;
    if (h.id == ebml::kBlockGroup) {
        bool found = false;
        key = true;
        const std::uint64_t end = at + h.bytes + h.size;
        for (std::uint64_t c = at + h.bytes; c < end;) {
            const auto child = HeaderAt(m_reader, c, end);
            if (!child || child->size == ebml::kUnknownSize || child->size > end - c - child->bytes)
                break;
            if (child->id == ebml::kBlock) {
                blockAt = c + child->bytes;
                blockSize = child->size;
                found = true;
            } else if (child->id == ebml::kReferenceBlock) {
                key = false;
            } else if (child->id == ebml::kBlockDuration && child->size <= 8) {
                std::array<std::uint8_t, 8> v{};
                if (!m_reader.Read(c + child->bytes, std::span(v).first(std::size_t(child->size))))
                    return false;
                duration = ebml::Uint(std::span(v).first(std::size_t(child->size)));
            }
            c += child->bytes + child->size;
        }
        if (!found) return true;
    }
    std::array<std::uint8_t, 12> b{};
    const std::size_t n = std::size_t(std::min<std::uint64_t>(b.size(), blockSize));
    if (!m_reader.Read(blockAt, std::span(b).first(n))) return false;
    std::uint32_t numberBytes = 0;
    const auto number = ebml::ReadVint(std::span(b).first(n), numberBytes);
    // The track number has a variable length and is followed by two timestamp bytes and one of
    // flags, hence the three more.
    if (!number || n < numberBytes + 3) return true;
    const int track = TrackIndex(*number);
    if (track < 0) return true;
    // The block's time is a signed offset from its Cluster's. Bytes FF F6 give -10, so in a
    // Cluster at 1000 the block is at 990; without the signed cast it would be 66526.
    const auto rel = std::int16_t(std::uint16_t(b[numberBytes] << 8 | b[numberBytes + 1]));
    if (h.id == ebml::kSimpleBlock) key = (b[numberBytes + 2] & 0x80) != 0;
    const MatroskaTrack& t = m_plan.tracks[std::size_t(track)];
    StreamTally& tally = m_findings.streams[std::size_t(track)];
    ++tally.chunks;
    tally.bytes += blockSize;
    tally.keyFrames += key ? 1 : 0;
    const double time = double(clusterTime) + rel;
    // BlockDuration is already in ticks, whereas the track's default is in nanoseconds: 40000000
    // at a scale of 1000000 makes 40 ticks. With neither, the length is 0.
    const double length = duration != 0 ? double(duration)
                                        : double(t.defaultDuration) / double(m_plan.timestampScale);
    // Takes the maximum because blocks may be stored in another order than they are shown, so the
    // last one stored need not end last.
    m_end = std::max(m_end, time + length);
    // A negative time is left out because CueTime is written as an unsigned number. `cuedCluster`
    // holds back only audio, which gets one CuePoint per Cluster.
    const bool cue = key && time >= 0 &&
                     (m_video ? t.type == kVideoTrack : (t.type == kAudioTrack && !cuedCluster));
    if (!cue) return true;
    cuedCluster = true;
    std::vector<std::uint8_t> point;
    ebml::AppendId(point, ebml::kCuePoint);
    point.push_back(0x80 | (kCuePointBytes - 2));
    ebml::AppendUint8(point, ebml::kCueTime, std::uint64_t(time));
    ebml::AppendId(point, ebml::kCueTrackPositions);
    point.push_back(0x80 | 30);
    ebml::AppendUint8(point, ebml::kCueTrack, t.number);
    ebml::AppendUint8(point, ebml::kCueClusterPosition, clusterOut - m_segmentOut);
    // Measured in the input, yet valid in the copy too: children are copied from the first one on
    // without gaps, so each keeps its distance from the Cluster's data.
    ebml::AppendUint8(point, ebml::kCueRelativePosition, at - clusterData);
    ++m_findings.cuePoints;
    return m_cues.Add(point);
}

// Copies the Cluster at `at` with its whole children, its size set to
// theirs; `next` is where the following element begins.
bool MatroskaWriter::WriteCluster(std::uint64_t at, const Header& h, std::uint64_t& next) {
    const bool unknown = h.size == ebml::kUnknownSize;
    const std::uint64_t data = at + h.bytes;
    const std::uint64_t limit =
        unknown ? m_plan.scanEnd
                : std::min(m_plan.scanEnd, data + std::min(h.size, m_plan.scanEnd));
    // Taken before the header is appended, as CuePoints refer to the Cluster's first byte.
    const std::uint64_t clusterOut = m_out.Size();
    std::vector<std::uint8_t> head;
    ebml::AppendId(head, ebml::kCluster);
    ebml::AppendSize8(head, 0);
    if (!m_out.Append(head)) return false;
    std::uint64_t time = 0;
    bool cued = false, failed = false;
    const ClusterEnd end =
        WalkCluster(m_reader, data, limit, unknown, [&](std::uint64_t c, const Header& child) {
            if (child.id == ebml::kTimestamp && child.size <= 8) {
                std::array<std::uint8_t, 8> v{};
                const auto value = std::span(v).first(std::size_t(child.size));
                // Sets the flag and returns false in one expression. The flag separates a real
                // failure or a cancel from a walk that merely ended at a torn child, which is no
                // error.
                if (!m_reader.Read(c + child.bytes, value)) return !(failed = true);
                time = ebml::Uint(value);
            } else if (child.id == ebml::kSimpleBlock || child.id == ebml::kBlockGroup) {
                if (!TakeBlock(c, child, data, clusterOut, time, cued)) return !(failed = true);
            }
            if (!CopyRange(c, child.bytes + child.size)) return !(failed = true);
            if (m_progress && c >= m_nextProgress) {
                m_nextProgress = c + kProgressStep;
                if (!m_progress(c, m_input.Size())) {
                    m_cancelled = true;
                    return !(failed = true);
                }
            }
            return true;
        });
    if (failed || m_reader.Failed()) return false;
    ++m_findings.clusters;
    // A known size leads to the declared end even if the walk stopped early, so the Clusters after
    // a damaged one are still copied. With data at 1012, a size of 5000 and a bad child at 3000,
    // the copy keeps 1988 bytes and reading goes on at 6012.
    next = unknown ? end.at : std::max(end.at, std::min(data + h.size, m_plan.scanEnd));
    std::vector<std::uint8_t> size = ebml::Be8(m_out.Size() - clusterOut - 12);
    size[0] = 0x01;  // an eight-byte size, as written above
    return Patch(clusterOut + 4, size);
}

// One SeekHead: Info, Tracks, the extras, then Cues; positions set as they are written.
bool MatroskaWriter::WriteSeekHead() {
    // This order must match the one in which Run writes the elements, since NameHere fills the
    // Seeks by turn and not by ID.
    std::vector<std::uint32_t> named = {ebml::kInfo, ebml::kTracks};
    for (const MatroskaElement& e : m_plan.extras) named.push_back(e.id);
    named.push_back(ebml::kCues);
    std::vector<std::uint8_t> bytes;
    ebml::AppendId(bytes, ebml::kSeekHead);
    ebml::AppendSize8(bytes, named.size() * kSeekBytes);
    m_seekHeadOut = m_out.Size();
    for (const std::uint32_t id : named) {
        ebml::AppendId(bytes, ebml::kSeek);
        bytes.push_back(0x80 | (kSeekBytes - 3));
        ebml::AppendId(bytes, ebml::kSeekId);
        // A one-byte size of four: the IDs named here are all four bytes long and are written out
        // in full below.
        bytes.push_back(0x84);
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(id >> shift));
        ebml::AppendUint8(bytes, ebml::kSeekPosition, 0);
    }
    return m_out.Append(bytes);
}

// Call once, right before the element is appended. Positions count from the Segment's data, not
// from the start of the file, and each call moves on to the next Seek.
bool MatroskaWriter::NameHere() {
    const std::uint64_t position = m_out.Size() - m_segmentOut;
    return Patch(SeekPosition(m_seek++), ebml::Be8(position));
}

// The Clusters, in order, up to the torn tail; every other element is placed above or dropped.
bool MatroskaWriter::CopyClusters() {
    for (std::uint64_t at = m_plan.segmentData; at < m_plan.scanEnd;) {
        const auto h = HeaderAt(m_reader, at, m_plan.scanEnd);
        if (!h) break;
        std::uint64_t next = 0;
        if (h->id == ebml::kCluster) {
            if (!WriteCluster(at, *h, next)) return false;
        } else {
            if (h->size == ebml::kUnknownSize) break;
            next = at + h->bytes + h->size;
        }
        // Without progress the loop would never end, so an element that leads nowhere stops the
        // copy of Clusters.
        if (next <= at) break;
        at = next;
    }
    return true;
}

bool MatroskaWriter::WriteCues() {
    if (m_cues.Count() == 0) {
        // No key frame to name: the Seek of the Cues becomes a Void of its size.
        std::vector<std::uint8_t> voided = {std::uint8_t(ebml::kVoid), 0x80 | (kSeekBytes - 2)};
        voided.resize(kSeekBytes, 0);
        // m_seek still names the last Seek here, because NameHere was not called for the Cues.
        // Going back 13 bytes from its value reaches the Seek's first byte, and two header bytes
        // with 19 zeros cover its 21 exactly.
        return Patch(SeekPosition(m_seek) - 13, voided);
    }
    if (!NameHere()) return false;
    std::vector<std::uint8_t> bytes;
    ebml::AppendId(bytes, ebml::kCues);
    // The size can be given up front because the records have equal length: 100 CuePoints take
    // 4400 bytes.
    ebml::AppendSize8(bytes, m_cues.Count() * kCuePointBytes);
    return m_out.Append(bytes) &&
           m_cues.ForEach([&](std::span<const std::uint8_t> b) { return m_out.Append(b); });
}

RepairResult MatroskaWriter::Run() {
    m_findings = Findings{};
    m_findings.matroska = true;
    m_findings.tornBytes = m_plan.tornBytes;
    for (const MatroskaTrack& t : m_plan.tracks) {
        // One tally per track in the plan's order, ready before any Cluster is copied, because
        // TakeBlock indexes this list.
        m_findings.streams.push_back({.type = t.type == kVideoTrack   ? riff::kVideoType
                                              : t.type == kAudioTrack ? riff::kAudioType
                                                                      : riff::FourCc("txts")});
        m_video = m_video || t.type == kVideoTrack;
    }
    // The EBML header as it is, then a Segment whose size is set at the end.
    if (!CopyRange(0, m_plan.ebmlEnd)) return Failure();
    std::vector<std::uint8_t> bytes;
    ebml::AppendId(bytes, ebml::kSegment);
    ebml::AppendSize8(bytes, 0);
    if (!m_out.Append(bytes)) return Failure();
    m_segmentOut = m_out.Size();

    if (!WriteSeekHead()) return Failure();
    if (!NameHere() || !WriteInfo()) return Failure();
    if (!NameHere() || !CopyRange(m_plan.tracksElement.at, m_plan.tracksElement.bytes))
        return Failure();
    for (const MatroskaElement& e : m_plan.extras)
        if (!NameHere() || !CopyRange(e.at, e.bytes)) return Failure();
    if (!CopyClusters() || !WriteCues()) return Failure();
    // Comes after WriteCues, since the Segment's size has to take in the Cues. The first byte then
    // becomes the marker of an eight-byte size, which leaves seven bytes for the value.
    std::vector<std::uint8_t> size = ebml::Be8(m_out.Size() - m_segmentOut);
    size[0] = 0x01;
    // The Segment's size is the eight bytes just before its data. The Duration stays 0 if no block
    // was counted.
    if (!Patch(m_segmentOut - 8, size) || !Patch(m_durationAt, ebml::Float8(m_end)))
        return Failure();
    m_findings.outputBytes = m_out.Size();
    return {};
}

}  // namespace

// Expects a plan that ExamineMatroska filled successfully from the same input. It does not look at
// plan.needed, so that choice is the caller's.
RepairResult WriteMatroska(Input& input, const MatroskaPlan& plan, OutputSink& out,
                           Findings& findings, const Progress& progress) {
    MatroskaWriter writer(input, plan, out, findings, progress);
    return writer.Run();
}

}  // namespace fennix::repair
