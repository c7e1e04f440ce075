/*
 * Decides whether an AVI file needs repair and writes the repaired copy, with the same walk over
 * the movie chunks serving both. A Copier without an output tallies frames and checks the old
 * indexes; with one, it also appends chunks, builds new indexes and patches sizes. Examine() fills
 * the plan that WriteRepaired() works from, so it has to come first. Chunks go from the scanner to
 * TakeChunk(), which copies them and spools their index entries; the indexes are written when a
 * part ends. Stream lengths, frame counts and 'indx' tables are patched last, once the totals are
 * known.
 */
#include "repair/avi_repair.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "repair/old_index.h"
#include "repair/record_spool.h"
#include "streams/riff_codes.h"

namespace fennix::repair {

using namespace riff;

namespace {

constexpr std::uint32_t kListFlag = 0x01;          // an 'idx1' entry of a LIST
constexpr std::uint32_t kKeyFrameFlag = 0x10;      // AVIIF_KEYFRAME
constexpr std::uint32_t kNoTimeFlag = 0x100;       // AVIIF_NO_TIME: a palette change
constexpr std::uint32_t kHasIndexFlag = 0x10;      // AVIF_HASINDEX in 'avih'
constexpr std::uint32_t kNotKeyBit = 0x80000000u;  // in an 'ix##' entry's size
// Bytes of input between two calls of the progress callback, counted from the chunk that caused
// the last one.
constexpr std::uint64_t kProgressStep = std::uint64_t(16) << 20;
// Chunk headers only: a small window skips the data of large frames.
constexpr std::size_t kExamineWindow = 64u << 10;
// The bytes of 'indx' ahead of its entries, and of each entry.
constexpr std::uint32_t kSuperHeaderBytes = 24, kSuperEntryBytes = 16;

struct IdxEntry {
    std::uint32_t id, flags, offset, size;
};
// One finished 'ix##' chunk of the copy: `offset` is that of its chunk header, `size` includes the
// 8 header bytes, and `duration` is the part's length in the units of LengthOf().
struct SuperEntry {
    std::uint64_t offset;
    std::uint32_t size, duration;
};

// Per stream, what the current part holds.
struct PartTally {
    std::uint64_t chunks = 0, bytes = 0;
    // Id of the stream's first frame chunk, 0 until one is seen. Unlike the counts, it is carried
    // over from part to part.
    std::uint32_t chunkId = 0;
};

// What the index entries of each stream keep in memory before they spill.
constexpr std::size_t kIdx1Memory = std::size_t(256) << 10, kPartIndexMemory = 64u << 10;

// The stream's length in its own units: samples of a constant-size audio
// stream, chunks (frames) of every other.
std::uint32_t LengthOf(const StreamInfo& info, std::uint64_t chunks, std::uint64_t bytes) {
    // An audio stream with 4-byte samples and 176400 bytes has length 44100, however many chunks
    // hold them; a video stream of 250 chunks has length 250. Testing sampleSize first also keeps
    // the division from a zero. Lengths beyond 32 bits are capped, not wrapped.
    const std::uint64_t n =
        info.fccType == riff::kAudioType && info.sampleSize > 0 ? bytes / info.sampleSize : chunks;
    return std::uint32_t(std::min<std::uint64_t>(n, UINT32_MAX));
}

// Stores the fields one by one at fixed offsets, so the 16 bytes follow the order of an 'idx1'
// entry: id, flags, offset, size.
std::array<std::uint8_t, 16> IdxBytes(const IdxEntry& e) {
    std::array<std::uint8_t, 16> b{};
    StoreU32(b.data(), e.id);
    StoreU32(b.data() + 4, e.flags);
    StoreU32(b.data() + 8, e.offset);
    StoreU32(b.data() + 12, e.size);
    return b;
}

std::array<std::uint8_t, 4> U32Bytes(std::uint32_t v) {
    std::array<std::uint8_t, 4> b{};
    StoreU32(b.data(), v);
    return b;
}

// Holds references to the input, plan, findings and progress callback, which must outlive it. Use
// one object for one Run(): that appends to m_entries and does not reset m_firstVideo or
// m_nextProgress.
class Copier {
public:
    Copier(Input& input, const Plan& plan, OutputSink* out, Findings& findings,
           const Progress& progress)
        : m_input(input),
          m_plan(plan),
          m_out(out),
          m_reader(input, out != nullptr ? WindowReader::kDefaultWindow : kExamineWindow),
          m_findings(findings),
          m_progress(progress) {}

    RepairResult Run();
    // After a run without output: whether the old indexes fit the data.
    bool IndexesFit() const { return m_indexFits; }

private:
    RepairResult CopyPart(std::size_t k, bool& stopped);
    bool TakeChunk(std::size_t k, const MovieChunk& chunk, std::uint64_t moviBase);
    bool CopyRange(std::uint64_t at, std::uint64_t n);
    bool CopyChunk(const MovieChunk& chunk);
    bool Patch(std::uint64_t at, std::uint32_t value);
    RepairResult WriteStandardIndexes(std::uint64_t moviBase);
    bool WriteOldIndex();
    bool PatchHeader();
    bool AddIdx1(const IdxEntry& e) {
        const auto bytes = IdxBytes(e);
        return m_idx1->Add(bytes);
    }
    bool Key(const MovieChunk& chunk, std::size_t k);
    bool SuperIndexFits();
    void ReadOldSuperIndexes();
    void OpenOldPartIndexes(const PartLayout& part);
    RepairResult Fail(Outcome outcome, std::string reason) { return {outcome, std::move(reason)}; }
    // Needs an output, since it asks m_out for the reason. Examining does not get here from
    // TakeChunk(), which returns true throughout when m_out is null.
    RepairResult WriteFailure() {
        return Fail(Outcome::kCannotWrite, "the copy cannot be written: " + m_out->Failure());
    }

    Input& m_input;
    const Plan& m_plan;
    OutputSink* m_out;  // none when only examining
    WindowReader m_reader;
    Findings& m_findings;
    const Progress& m_progress;
    std::uint64_t m_nextProgress = 0;
    bool m_cancelled = false;

    std::size_t m_streams = 0;
    bool m_odml = false;
    std::optional<OldIndex> m_oldIndex;
    // Taken from the input's 'indx' tables before any chunk is copied; OpenOldPartIndexes() picks
    // from them for each part.
    std::vector<std::vector<std::uint64_t>> m_oldParts;    // per stream: its old 'ix##' offsets
    std::vector<std::optional<OldPartIndex>> m_partIndex;  // per stream, of the current part
    // Cleared when the old 'idx1' has no answer for a frame of the first part; Run() then combines
    // it with the checks of the whole indexes.
    bool m_indexFits = true;
    std::optional<RecordSpool> m_idx1;                    // 16-byte entries of the first part
    std::vector<PartTally> m_part;                        // per stream, of the current part
    std::vector<std::unique_ptr<RecordSpool>> m_entries;  // per stream: 8-byte 'ix##' entries
    std::vector<std::vector<SuperEntry>> m_super;         // per stream
    std::uint64_t m_firstVideoFramesInFirstPart = 0;
    int m_firstVideo = -1;
    // Kept so that a child's place in the copy can be worked out from its place in the input.
    std::uint64_t m_recordIn = 0, m_recordOut = 0;  // the last 'rec ' list, in and out
};

// Overwrites four bytes already appended, so the size of the output stays as it is.
bool Copier::Patch(std::uint64_t at, std::uint32_t value) {
    const auto bytes = U32Bytes(value);
    return m_out->PatchAt(at, bytes);
}

bool Copier::CopyRange(std::uint64_t at, std::uint64_t n) {
    while (n > 0) {
        // The loop goes on by whatever length the view has, so a range larger than the window is
        // copied in pieces. Both failures return false; callers ask m_reader.Failed() to tell a
        // read error from a write error.
        const auto view = m_reader.View(at, std::size_t(std::min<std::uint64_t>(n, SIZE_MAX)));
        if (view.empty()) return false;
        if (!m_out->Append(view)) return false;
        at += view.size();
        n -= view.size();
    }
    return true;
}

bool Copier::CopyChunk(const MovieChunk& chunk) {
    if (m_out == nullptr) return true;
    // Copies the 8-byte chunk header with the data. The pad byte after an odd size is written new,
    // not read: a chunk of 5 data bytes takes 13 copied bytes and one zero, 14 in all, and the
    // next chunk starts at an even distance from it.
    if (!CopyRange(chunk.at, 8 + std::uint64_t(chunk.size))) return false;
    static constexpr std::uint8_t kPad[1] = {0};
    return (chunk.size & 1) == 0 || m_out->Append(kPad);
}

bool Copier::Key(const MovieChunk& chunk, std::size_t k) {
    // Asks the sources in order: the old 'idx1' for the first part, the part's old 'ix##', then
    // the frame's own first bytes. The index answers are counted in the tally, so the findings
    // show how many flags came from there.
    StreamTally& tally = m_findings.streams[std::size_t(chunk.stream)];
    if (k == 0 && m_oldIndex) {
        if (const auto flag = m_oldIndex->KeyFlag(chunk.at, chunk.id, chunk.size)) {
            ++tally.keysFromOldIndex;
            return *flag;
        }
        // An old index that does not know this frame does not fit the data. The copy still goes on
        // and looks for the flag elsewhere.
        m_indexFits = false;
    }
    if (m_out == nullptr) return true;  // examining: the flag is not needed
    if (auto& part = m_partIndex[std::size_t(chunk.stream)]) {
        if (const auto flag = part->KeyFlag(chunk.at, chunk.size)) {
            ++tally.keysFromOldIndex;
            return *flag;
        }
    }
    // Under the other rules the data is not probed: a frame that no index settled counts as a key
    // frame.
    if (tally.rule != KeyFrameRule::kH264 && tally.rule != KeyFrameRule::kMpeg4Part2) return true;
    std::vector<std::uint8_t> start;
    const std::size_t want = std::min<std::size_t>(chunk.size, kKeyFrameProbeBytes);
    // The probe starts behind the 8-byte chunk header. When the view is shorter than wanted, the
    // bytes are read into `start`, which is declared outside the branch because `view` then points
    // into it.
    auto view = m_reader.View(chunk.at + 8, want);
    if (view.size() < want) {
        start.resize(want);
        if (!m_reader.Read(chunk.at + 8, start)) return false;
        view = start;
    }
    return IsKeyFrame(tally.rule, view);
}

// Takes one chunk into the copy and the indexes; false when the copy fails.
bool Copier::TakeChunk(std::size_t k, const MovieChunk& chunk, std::uint64_t moviBase) {
    // Taken before CopyChunk() appends anything, since this is where the chunk's header will lie
    // in the copy. When examining, the input offset stands in for it.
    const std::uint64_t outAt = m_out != nullptr ? m_out->Size() : chunk.at;
    switch (chunk.kind) {
        case ChunkKind::kOldIndex:
            return true;  // the new indexes replace it
        case ChunkKind::kJunk:
        case ChunkKind::kOtherList:
            return CopyChunk(chunk);
        case ChunkKind::kRecord:
            // Remembered before the record is copied whole; its frames and palette changes arrive
            // as chunks of their own afterwards and are placed relative to these two offsets.
            m_recordIn = chunk.at;
            m_recordOut = outAt;
            if (k == 0 && m_out != nullptr &&
                !AddIdx1({kRecordList, kListFlag, std::uint32_t(outAt - moviBase), chunk.size}))
                return false;
            return CopyChunk(chunk);
        case ChunkKind::kFrame:
        case ChunkKind::kPalette:
            break;
    }
    // A record's children were copied with it.
    const std::uint64_t at = chunk.inRecord ? m_recordOut + (chunk.at - m_recordIn) : outAt;
    // A record at 5000 in the input and 4000 in the copy puts its child at 5012 to 4012. The child
    // is indexed there but not appended again, which would double its data.
    if (!chunk.inRecord && !CopyChunk(chunk)) return false;
    const auto s = std::size_t(chunk.stream);
    if (chunk.kind == ChunkKind::kPalette) {
        // Palette changes go into 'idx1' alone. They return before the tallies and the 'ix##'
        // entries, so they do not add to the stream's frame count.
        if (k == 0 && m_out != nullptr &&
            !AddIdx1({chunk.id, kNoTimeFlag, std::uint32_t(at - moviBase), chunk.size}))
            return false;
        // The flag is dropped, but the old index is asked about palette chunks as it is about
        // frames, before Run() calls its Fits().
        if (k == 0 && m_oldIndex) (void)m_oldIndex->KeyFlag(chunk.at, chunk.id, chunk.size);
        return true;
    }
    const bool key = Key(chunk, k);
    StreamTally& tally = m_findings.streams[s];
    ++tally.chunks;
    tally.bytes += chunk.size;
    tally.keyFrames += key ? 1 : 0;
    // Counted apart from the stream's total because 'avih' gets the frames of the first part,
    // while the OpenDML header gets those of all parts.
    if (k == 0 && int(s) == m_firstVideo) ++m_firstVideoFramesInFirstPart;
    PartTally& part = m_part[s];
    ++part.chunks;
    part.bytes += chunk.size;
    if (part.chunkId == 0) part.chunkId = chunk.id;
    if (m_out == nullptr) return true;
    // 'idx1' offsets count from the 'movi' code to the chunk header: with the LIST at 2048,
    // moviBase is 2056, and a first chunk at 2060 gets offset 4.
    if (k == 0 &&
        !AddIdx1({chunk.id, key ? kKeyFrameFlag : 0, std::uint32_t(at - moviBase), chunk.size}))
        return false;
    if (m_odml && m_plan.layout.streams[s].indxData != 0) {
        std::array<std::uint8_t, 8> e{};
        // Unlike 'idx1', an 'ix##' entry points at the data behind the chunk header, so that same
        // first chunk gets 12. A non-key frame of 1000 bytes stores its size as 0x800003E8.
        StoreU32(e.data(), std::uint32_t(at + 8 - moviBase));
        StoreU32(e.data() + 4, chunk.size | (key ? 0 : kNotKeyBit));
        if (!m_entries[s]->Add(e)) return false;
    }
    return true;
}

// One 'ix##' per stream with an 'indx', at the end of the part's movie list.
RepairResult Copier::WriteStandardIndexes(std::uint64_t moviBase) {
    for (std::size_t s = 0; s < m_streams; ++s) {
        const StreamLayout& layout = m_plan.layout.streams[s];
        PartTally& part = m_part[s];
        // A stream without frames in this part gets no 'ix##' and uses up no entry of its 'indx'.
        if (layout.indxData == 0 || part.chunks == 0) continue;
        // The header is patched in place, so the 'indx' chunk cannot grow: 4120 bytes leave room
        // for (4120 - 24) / 16 = 256 parts. Checking here, before the new entry is added, also
        // keeps the table built in PatchHeader() within indxBytes.
        const std::uint32_t capacity =
            layout.indxBytes < kSuperHeaderBytes
                ? 0
                : (layout.indxBytes - kSuperHeaderBytes) / kSuperEntryBytes;
        if (m_super[s].size() >= capacity)
            return Fail(Outcome::kCannotRepair, "the OpenDML index of stream " + std::to_string(s) +
                                                    " has room for " + std::to_string(capacity) +
                                                    " parts only");
        RecordSpool& entries = *m_entries[s];
        std::vector<std::uint8_t> ix;
        // The digits are ORed over the '0' characters, which works because '0' is 0x30 and the
        // other digits share those bits. Stream 12 gives "ix12".
        const std::uint32_t id =
            FourCc("ix00") | std::uint32_t('0' + s / 10) << 16 | std::uint32_t('0' + s % 10) << 24;
        AppendU32(ix, id);
        // The 24 bytes are the fields below, from the longs per entry to the reserved zero; three
        // entries make a size of 48.
        AppendU32(ix, std::uint32_t(24 + entries.Count() * 8));
        AppendU16(ix, 2);  // longs per entry
        ix.push_back(0);   // sub-type
        ix.push_back(1);   // an index of chunks
        AppendU32(ix, std::uint32_t(entries.Count()));
        AppendU32(ix, part.chunkId);
        // The base that the 32-bit entry offsets count from. It is 64 bits wide, so parts that lie
        // beyond 4 GiB can be indexed.
        AppendU64(ix, moviBase);
        AppendU32(ix, 0);
        const std::uint64_t at = m_out->Size();
        if (!m_out->Append(ix) ||
            !entries.ForEach([&](std::span<const std::uint8_t> b) { return m_out->Append(b); }))
            return WriteFailure();
        m_super[s].push_back({at, std::uint32_t(m_out->Size() - at),
                              LengthOf(m_plan.header.streams[s], part.chunks, part.bytes)});
        // The spool is used again for the next part, whose entries count from another base.
        entries.Clear();
    }
    return {};
}

bool Copier::WriteOldIndex() {
    std::vector<std::uint8_t> head;
    AppendU32(head, kOldIndex);
    // Written after the first part's movie list and before the RIFF size is patched, so the chunk
    // lies inside the first RIFF.
    AppendU32(head, std::uint32_t(m_idx1->Count() * 16));
    return m_out->Append(head) &&
           m_idx1->ForEach([&](std::span<const std::uint8_t> b) { return m_out->Append(b); });
}

bool Copier::PatchHeader() {
    // The offsets in the layout are those of the input. They hold for the copy too, because Run()
    // copies everything up to the first movie data unchanged.
    const AviLayout& layout = m_plan.layout;
    std::uint64_t totalVideo = 0;
    for (std::size_t s = 0; s < m_streams; ++s) {
        const StreamTally& tally = m_findings.streams[s];
        const StreamInfo& info = m_plan.header.streams[s];
        const StreamLayout& where = layout.streams[s];
        if (int(s) == m_firstVideo) totalVideo = tally.chunks;
        // The length field takes bytes 32 to 35 of the 'strh' data, so a shorter header has no
        // room for it and is left alone.
        if (where.strhBytes >= 36 &&
            !Patch(where.strhData + 32, LengthOf(info, tally.chunks, tally.bytes)))
            return false;
        if (!m_odml || where.indxData == 0 || where.indxBytes < kSuperHeaderBytes) continue;
        std::vector<std::uint8_t> indx;
        AppendU16(indx, 4);  // longs per entry
        indx.push_back(0);
        indx.push_back(0);  // an index of indexes
        AppendU32(indx, std::uint32_t(m_super[s].size()));
        // The id outlives the part it was seen in, so a last part without frames of this stream
        // does not lose it.
        AppendU32(indx, m_part[s].chunkId != 0 ? m_part[s].chunkId : 0);
        for (int i = 0; i < 3; ++i) AppendU32(indx, 0);
        for (const SuperEntry& e : m_super[s]) {
            AppendU64(indx, e.offset);
            AppendU32(indx, e.size);
            AppendU32(indx, e.duration);
        }
        // Zeros replace what is left of the old table, so no old entries stay behind the new ones;
        // the chunk keeps its size.
        indx.resize(where.indxBytes, 0);
        if (!m_out->PatchAt(where.indxData, indx)) return false;
    }
    if (layout.avihData != 0) {
        std::array<std::uint8_t, 4> flags{};
        // The flags are read from the input and ORed with the index bit, so the others keep their
        // values. The frame count follows at offset 16; the layout accepts an 'avih' of 40 bytes
        // or more, which covers both.
        if (!m_reader.Read(layout.avihData + 12, flags)) return false;
        if (!Patch(layout.avihData + 12, LoadU32(flags.data()) | kHasIndexFlag) ||
            !Patch(layout.avihData + 16, std::uint32_t(std::min<std::uint64_t>(
                                             m_firstVideoFramesInFirstPart, UINT32_MAX))))
            return false;
    }
    if (layout.dmlhData != 0 && m_odml &&
        !Patch(layout.dmlhData, std::uint32_t(std::min<std::uint64_t>(totalVideo, UINT32_MAX))))
        return false;
    return true;
}

// Whether each stream's 'indx' names 'ix##' chunks that count its chunks.
bool Copier::SuperIndexFits() {
    for (std::size_t s = 0; s < m_streams; ++s) {
        const StreamLayout& where = m_plan.layout.streams[s];
        if (where.indxData == 0 || where.indxBytes < kSuperHeaderBytes) continue;
        std::array<std::uint8_t, kSuperHeaderBytes> head{};
        if (!m_input.ReadAt(where.indxData, head)) return false;
        const std::uint32_t used = LoadU32(head.data() + 4);
        if (used > (where.indxBytes - kSuperHeaderBytes) / kSuperEntryBytes) return false;
        // The counts of all 'ix##' chunks of a stream must add up to its frames: 600 and 400 fit a
        // stream of 1000. An empty table on a stream with frames does not fit.
        std::uint64_t counted = 0;
        for (std::uint32_t i = 0; i < used; ++i) {
            std::array<std::uint8_t, kSuperEntryBytes> e{};
            if (!m_input.ReadAt(where.indxData + kSuperHeaderBytes + i * kSuperEntryBytes, e))
                return false;
            // The 8-byte chunk header and the 24 bytes of index header; the entry count lies at 8
            // + 4 = 12.
            std::array<std::uint8_t, 32> ix{};
            if (!m_input.ReadAt(LoadU64(e.data()), ix)) return false;
            if ((LoadU32(ix.data()) & 0xFFFF) != SuffixCode("ix")) return false;
            counted += LoadU32(ix.data() + 12);
        }
        if (counted != m_findings.streams[s].chunks) return false;
    }
    return true;
}

// The offsets of the 'ix##' chunks that each stream's 'indx' names.
void Copier::ReadOldSuperIndexes() {
    m_oldParts.assign(m_streams, {});
    for (std::size_t s = 0; s < m_streams; ++s) {
        const StreamLayout& where = m_plan.layout.streams[s];
        if (where.indxData == 0 || where.indxBytes < kSuperHeaderBytes) continue;
        std::array<std::uint8_t, kSuperHeaderBytes> head{};
        // Requires 4 longs per entry and type 0, an index of indexes. A table that fails this is
        // passed over without an error, because key flags can come from elsewhere.
        if (!m_input.ReadAt(where.indxData, head) || head[0] != 4 || head[3] != 0) continue;
        const std::uint32_t room = (where.indxBytes - kSuperHeaderBytes) / kSuperEntryBytes;
        // The declared count is limited to what the chunk can hold, so a wrong count does not lead
        // past its end.
        const std::uint32_t used = std::min(LoadU32(head.data() + 4), room);
        for (std::uint32_t i = 0; i < used; ++i) {
            std::array<std::uint8_t, kSuperEntryBytes> e{};
            if (!m_input.ReadAt(where.indxData + kSuperHeaderBytes + i * kSuperEntryBytes, e))
                break;
            m_oldParts[s].push_back(LoadU64(e.data()));
        }
    }
}

// Each stream's old 'ix##' that lies inside `part`, if its writer left one.
void Copier::OpenOldPartIndexes(const PartLayout& part) {
    m_partIndex.clear();
    m_partIndex.resize(m_streams);
    if (m_out == nullptr) return;
    for (std::size_t s = 0; s < m_streams; ++s)
        for (const std::uint64_t at : m_oldParts[s])
            if (at >= part.DataAt() && at < part.moviEnd && at < m_input.Size()) {
                // The first offset inside the part's movie data is taken; a stream with none keeps
                // an empty slot, and Key() goes on to the frame's data.
                m_partIndex[s].emplace(m_input, at);
                break;
            }
}

RepairResult Copier::CopyPart(std::size_t k, bool& stopped) {
    const PartLayout& part = m_plan.layout.parts[k];
    // The first part keeps its input offsets, as its headers are already in the copy. A later one
    // is appended wherever the output ends, so its moviOut differs from part.moviAt as soon as
    // anything before it changed in size.
    std::uint64_t partOut = 0, moviOut = part.moviAt;
    if (m_out != nullptr && k > 0) {
        partOut = m_out->Size();
        moviOut = partOut + 12;
        std::vector<std::uint8_t> head;
        AppendU32(head, kRiff);
        // Both sizes are zero until the end of the part, when they are known and patched.
        AppendU32(head, 0);
        AppendU32(head, kExtensionForm);
        AppendU32(head, kList);
        AppendU32(head, 0);
        AppendU32(head, kMovieList);
        if (!m_out->Append(head)) return WriteFailure();
    }
    const std::uint64_t moviBase = moviOut + 8;
    // Starts the counts afresh for this part but keeps each chunk id for the 'indx' header.
    for (PartTally& t : m_part) t = PartTally{.chunkId = t.chunkId};
    OpenOldPartIndexes(part);

    MovieScanner scanner(m_reader, part.DataAt(), part.moviEnd, unsigned(m_streams));
    MovieChunk chunk;
    while (scanner.Next(chunk)) {
        if (!TakeChunk(k, chunk, moviBase)) {
            if (m_reader.Failed()) return Fail(Outcome::kCannotRead, "the file cannot be read");
            return WriteFailure();
        }
        // The first chunk reports at once, since m_nextProgress starts at 0. The callback gets
        // input offsets, and a false from it ends the run as cancelled; an empty callback is
        // skipped.
        if (m_progress && chunk.at >= m_nextProgress) {
            m_nextProgress = chunk.at + kProgressStep;
            if (!m_progress(chunk.at, m_input.Size())) {
                m_cancelled = true;
                return Fail(Outcome::kCancelled, "cancelled");
            }
        }
    }
    // The scan loop ends on a read error as well as at the end of the data, so this must be asked
    // before scanner.End() is believed.
    if (m_reader.Failed()) return Fail(Outcome::kCannotRead, "the file cannot be read");
    m_findings.end = scanner.End();
    if (scanner.End() != ScanEnd::kWhole) {
        stopped = true;
        // With a file of 10000 bytes, a movie list declared to 12000 and a stop at 9900, the torn
        // rest is 100 bytes. The inner min gives 0 instead of wrapping when the stop lies past the
        // end.
        const std::uint64_t end = std::min(m_input.Size(), part.moviEnd);
        m_findings.tornBytes += end - std::min(end, scanner.StopAt());
    }
    ++m_findings.parts;
    if (m_out == nullptr) return {};

    if (m_odml) {
        // Comes before the movie list's size is patched, because the 'ix##' chunks belong inside
        // that list.
        const RepairResult written = WriteStandardIndexes(moviBase);
        if (!written) return written;
    }
    // A part at 1000 has its movie list at 1012; if the output ends at 1524, the list gets 1524 -
    // 1012 - 8 = 504 and the RIFF 1524 - 1000 - 8 = 516. 'idx1' goes between the two patches:
    // outside the list, inside the RIFF.
    if (!Patch(moviOut + 4, std::uint32_t(m_out->Size() - moviOut - 8))) return WriteFailure();
    if (k == 0 && !WriteOldIndex()) return WriteFailure();
    if (!Patch(partOut + 4, std::uint32_t(m_out->Size() - partOut - 8))) return WriteFailure();
    return {};
}

RepairResult Copier::Run() {
    const AviLayout& layout = m_plan.layout;
    // The header parser and the layout each list the streams on their own; `s` indexes both lists,
    // so it stays below the shorter one.
    m_streams = std::min(m_plan.header.streams.size(), layout.streams.size());
    m_findings = Findings{};
    for (std::size_t s = 0; s < m_streams; ++s) {
        const StreamInfo& info = m_plan.header.streams[s];
        m_findings.streams.push_back(
            {.type = info.fccType, .declaredLength = info.length, .rule = RuleFor(info)});
        if (m_firstVideo < 0 && info.fccType == riff::kVideoType) m_firstVideo = int(s);
        // One stream with an 'indx' makes the whole file count as OpenDML; the streams without one
        // are skipped where those indexes are written.
        m_odml = m_odml || layout.streams[s].indxData != 0;
    }
    m_findings.odml = m_odml;
    m_part.assign(m_streams, {});
    m_super.assign(m_streams, {});
    // Uses m_out, which is null when examining; TakeChunk() adds no entries to the spools then.
    const ScratchOpener scratch = [this] { return m_out->OpenScratch(); };
    m_idx1.emplace(16, kIdx1Memory, scratch);
    for (std::size_t s = 0; s < m_streams; ++s)
        m_entries.push_back(std::make_unique<RecordSpool>(8, kPartIndexMemory, scratch));
    ReadOldSuperIndexes();
    if (layout.idx1At != 0)
        m_oldIndex.emplace(m_input, layout.idx1At + 8, layout.idx1Bytes, layout.parts[0].moviAt);
    // Copies the file's start up to and including the 12-byte header of the movie list. Stale
    // sizes and counts come along and are patched later.
    if (m_out != nullptr && !CopyRange(0, layout.parts[0].DataAt())) {
        if (m_reader.Failed()) return Fail(Outcome::kCannotRead, "the file cannot be read");
        return WriteFailure();
    }
    bool stopped = false;
    // A part that stops early is still closed with its indexes and sizes; the parts after it are
    // left out.
    for (std::size_t k = 0; k < layout.parts.size() && !stopped; ++k) {
        const RepairResult r = CopyPart(k, stopped);
        if (!r) return r;
    }
    if (m_out == nullptr) {
        // The tallies are complete only now, and SuperIndexFits() compares against them. It comes
        // last, so its reads are spared when a check before it has failed.
        m_indexFits = m_indexFits && (!m_oldIndex || m_oldIndex->Fits()) && SuperIndexFits();
        return {};
    }
    if (!PatchHeader()) {
        if (m_reader.Failed()) return Fail(Outcome::kCannotRead, "the file cannot be read");
        return WriteFailure();
    }
    m_findings.outputBytes = m_out->Size();
    return {};
}

}  // namespace

// Tries the cheap answers first: the parsed header and the layout can already show a cut or a
// missing index, and then the movie data is not walked. On success plan.needed tells whether to
// repair, and plan.why gives the reason when it is set.
RepairResult Examine(Input& input, Plan& plan, const Progress& progress) {
    plan = Plan{};
    InputSource source(input);
    const ReadStatus status = ParseAviHeader(source, plan.header);
    if (status == ReadStatus::kRefused) return {Outcome::kRefused, plan.header.refusal.Text()};
    if (status != ReadStatus::kOk)
        return {Outcome::kCannotRepair,
                "its header is cut short, and a copy cannot be made without it (" +
                    plan.header.refusal.Text() + ")"};
    if (const Result<void> read = ReadLayout(input, plan.layout); !read)
        return {Outcome::kCannotRepair, read.Message()};
    const FileHealth& health = plan.header.health;
    if (health.cutShort) {
        plan.needed = true;
        plan.why = "it is cut short";
        return {};
    }
    // The layout's walk goes farther than the reader's few chunks after the header.
    if (plan.layout.idx1At == 0 && !health.hasOdmlIndex) {
        plan.needed = true;
        plan.why = "it has no index";
        return {};
    }
    Findings findings;
    // The null output makes this run tally and check without writing.
    Copier examiner(input, plan, nullptr, findings, progress);
    const RepairResult r = examiner.Run();
    if (!r) return r;
    if (findings.tornBytes > 0 || findings.end != ScanEnd::kWhole) {
        plan.needed = true;
        plan.why = "its movie data ends in a torn chunk";
    } else if (!examiner.IndexesFit()) {
        plan.needed = true;
        plan.why = "its index does not match its movie data";
    }
    return {};
}

// Expects a plan that Examine() filled in for this same input without failing: the copy uses its
// offsets as they are and takes for granted that a first part exists. On failure, what was
// appended so far stays in `out`.
RepairResult WriteRepaired(Input& input, const Plan& plan, OutputSink& out, Findings& findings,
                           const Progress& progress) {
    Copier copier(input, plan, &out, findings, progress);
    return copier.Run();
}

}  // namespace fennix::repair
