/*
 * Identifies RIFF chunks from their headers and ends the scan at the first place where none fits.
 * Next() drives the walk: Take() reads and checks one header, and for a 'rec ' list CheckRecord()
 * first runs Take() over the children. A refusal by Take() also sets m_state, so code that goes on
 * after one must set it back to kGoing.
 */
#include "repair/movie_scanner.h"

#include <algorithm>
#include <array>

#include "streams/riff_codes.h"

namespace fennix::repair {

using namespace riff;

namespace {

bool IsStreamSuffix(std::uint32_t suffix) {
    return suffix == SuffixCode("dc") || suffix == SuffixCode("db") || suffix == SuffixCode("wb") ||
           suffix == SuffixCode("tx") || suffix == SuffixCode("pc");
}

}  // namespace

bool MovieScanner::Stop(ScanEnd how) {
    m_state = how;
    return false;
}

bool MovieScanner::Take(std::uint64_t at, std::uint64_t end, bool inRecord, MovieChunk& chunk) {
    const std::uint64_t fileSize = m_reader.Size();
    const std::uint64_t limit = std::min(end, fileSize);
    if (at >= limit || limit - at < 8) {
        // Fewer bytes than a chunk header before the list's end are slack.
        if (end <= fileSize) return Stop(ScanEnd::kWhole);
        return Stop(at >= fileSize ? ScanEnd::kFileEnd : ScanEnd::kCut);
    }
    std::array<std::uint8_t, 12> head{};
    // Twelve bytes bring a list's type in with its header; a small chunk at the very end may leave
    // just eight.
    const std::size_t n = limit - at >= 12 ? 12 : 8;
    if (!m_reader.Read(at, std::span(head.data(), n))) return Stop(ScanEnd::kCut);
    chunk = MovieChunk{.at = at, .id = LoadU32(head.data()), .size = LoadU32(head.data() + 4)};
    chunk.inRecord = inRecord;
    const int stream = StreamNumber(chunk.id);
    if (chunk.id == kList) {
        if (n < 12 || chunk.size < 4) return Stop(ScanEnd::kNotAChunk);
        chunk.kind = LoadU32(head.data() + 8) == kRecordList && !inRecord ? ChunkKind::kRecord
                                                                          : ChunkKind::kOtherList;
        // Lists within a record are not chunks of any stream.
        if (inRecord) return Stop(ScanEnd::kNotAChunk);
    } else if (chunk.id == kJunk) {
        // In the little-endian id the first two characters are the low half, so "ix" is looked for
        // there and the stream number above it.
        chunk.kind = ChunkKind::kJunk;
    } else if ((chunk.id & 0xFFFF) == SuffixCode("ix") && StreamNumber(chunk.id >> 16) >= 0) {
        chunk.kind = ChunkKind::kOldIndex;
    } else if (stream >= 0 && unsigned(stream) < m_streams && IsStreamSuffix(Suffix(chunk.id))) {
        chunk.stream = stream;
        chunk.kind = Suffix(chunk.id) == SuffixCode("pc") ? ChunkKind::kPalette : ChunkKind::kFrame;
    } else {
        return Stop(ScanEnd::kNotAChunk);
    }
    // The pad byte is not counted, so a last chunk of odd size passes without it.
    const std::uint64_t dataEnd = at + 8 + chunk.size;
    if (dataEnd > end) return Stop(dataEnd > fileSize ? ScanEnd::kCut : ScanEnd::kNotAChunk);
    if (dataEnd > fileSize) return Stop(ScanEnd::kCut);
    return true;
}

// Checks every child of `record` before any is handed out: a record is kept
// or dropped whole.
bool MovieScanner::CheckRecord(const MovieChunk& record) {
    std::uint64_t at = record.at + 12;
    const std::uint64_t end = record.at + 8 + record.size;
    for (unsigned n = 0; at < end; ++n) {
        if (end - at < 8) return true;  // slack at its end
        // After 1024 children, eight or more bytes still left in the record end the scan.
        if (n == kMaxRecordChildren) return Stop(ScanEnd::kNotAChunk);
        MovieChunk child;
        if (!Take(at, end, true, child)) {
            if (m_state == ScanEnd::kWhole) break;
            return false;
        }
        if (child.kind == ChunkKind::kOldIndex) return Stop(ScanEnd::kNotAChunk);
        at += child.Span();
    }
    m_state = ScanEnd::kGoing;
    return true;
}

bool MovieScanner::Next(MovieChunk& chunk) {
    if (m_state != ScanEnd::kGoing) return false;
    if (m_recordAt != 0) {
        // An odd last child can put m_recordAt one past m_recordEnd. The subtraction then wraps to
        // a huge value, and Take() refuses with kWhole, which is undone below.
        if (m_recordEnd - m_recordAt >= 8 && Take(m_recordAt, m_recordEnd, true, chunk)) {
            m_recordAt += chunk.Span();
            return true;
        }
        m_state = ScanEnd::kGoing;
        // The record was checked whole: what is left of it is slack.
        m_at = m_recordEnd + (std::uint64_t(m_recordSize) & 1);
        m_recordAt = 0;
    }
    if (!Take(m_at, m_end, false, chunk)) return false;
    if (chunk.kind == ChunkKind::kRecord) {
        // m_at still points at the record's header here, so a refused record falls into the tail
        // from its first byte.
        if (!CheckRecord(chunk)) return false;
        m_recordAt = chunk.at + 12;
        m_recordEnd = chunk.at + 8 + chunk.size;
        m_recordSize = chunk.size;
        return true;
    }
    m_at += chunk.Span();
    return true;
}

}  // namespace fennix::repair
