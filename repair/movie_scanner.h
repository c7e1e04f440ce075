// Walks the chunks of one movie list ('movi') in file order and says where a
// torn or foreign tail begins. Each step moves at least one chunk header on,
// and a 'rec ' list's children are checked before any is handed out, so the
// walk is bounded by the list's size whatever the data holds.
#pragma once

#include <cstdint>

#include "repair/input.h"

namespace fennix::repair {

enum class ChunkKind {
    kFrame,      // a stream's data: ##dc, ##db, ##wb, ##tx
    kPalette,    // ##pc, a palette change
    kOldIndex,   // ix##, an OpenDML index of the old file: not copied
    kJunk,       // JUNK, padding
    kOtherList,  // a LIST of another type, copied whole and not indexed
    kRecord,     // LIST 'rec ': its children follow as chunks of their own
};

struct MovieChunk {
    std::uint64_t at = 0;  // the chunk header's offset in the file
    std::uint32_t id = 0;
    std::uint32_t size = 0;  // of the data; a list's includes its type
    ChunkKind kind = ChunkKind::kFrame;
    int stream = -1;        // for kFrame and kPalette
    bool inRecord = false;  // a child of the 'rec ' list handed out before it
    // Bytes the chunk takes in the file: header, data and pad byte (which the
    // last chunk of a cut file may lack).
    std::uint64_t Span() const { return 8 + std::uint64_t(size) + (size & 1); }
};

enum class ScanEnd {
    kGoing,      // not at the end yet
    kWhole,      // the list ends where it says
    kFileEnd,    // the file ends between two chunks, before the list's end
    kCut,        // the file ends inside a chunk
    kNotAChunk,  // something that is not a chunk of this file, or that overruns the list
};

class MovieScanner {
public:
    // The list's data runs from `begin` to `end` (as declared); the file has
    // `streams` streams.
    MovieScanner(WindowReader& reader, std::uint64_t begin, std::uint64_t end, unsigned streams)
        : m_reader(reader), m_at(begin), m_end(end), m_streams(streams) {}

    // The next chunk; false at the end, which End() and StopAt() describe.
    bool Next(MovieChunk& chunk);

    ScanEnd End() const { return m_state; }
    // Where the chunks handed out end: the first byte of the tail left out.
    std::uint64_t StopAt() const { return m_at; }

private:
    // Reads and checks the chunk at `at` inside [.., end); false with the
    // reason in m_state.
    bool Take(std::uint64_t at, std::uint64_t end, bool inRecord, MovieChunk& chunk);
    bool Stop(ScanEnd how);
    bool CheckRecord(const MovieChunk& record);

    WindowReader& m_reader;
    std::uint64_t m_at;
    std::uint64_t m_end;
    unsigned m_streams;
    ScanEnd m_state = ScanEnd::kGoing;
    // Inside a checked 'rec ' list: where its next child lies and where it ends.
    std::uint64_t m_recordAt = 0;
    std::uint64_t m_recordEnd = 0;
    std::uint32_t m_recordSize = 0;
};

// A record holds one chunk per stream in practice; more children than this
// end the scan, so a record of millions of tiny chunks cannot be checked twice.
inline constexpr unsigned kMaxRecordChildren = 1024;

}  // namespace fennix::repair
