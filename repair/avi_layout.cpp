#include "repair/avi_layout.h"

#include <algorithm>
#include <limits>

#include "streams/header_reader.h"
#include "streams/riff_chunks.h"

namespace fennix::repair {

using namespace riff;

namespace {

// The reader's own bounds: a header list of at most 16 MiB, a few chunks
// between the header and the movie list.
constexpr std::uint64_t kMaxHeaderBytes = std::uint64_t(16) << 20;
constexpr int kMaxTopChunks = 1024;
constexpr int kMaxPartChunks = 16;

void ReadStreamList(HeaderReader& reader, const Node& list, AviLayout& layout) {
    StreamLayout stream;
    EachChunk(reader, list.data + 4, list.end, [&](const Node& chunk) {
        const auto size = std::uint32_t(chunk.DataSize());
        if (chunk.type == kStreamHeader && stream.strhData == 0) {
            stream.strhData = chunk.data;
            stream.strhBytes = size;
        } else if (chunk.type == kOdmlIndex && stream.indxData == 0) {
            stream.indxData = chunk.data;
            stream.indxBytes = size;
        }
    });
    layout.streams.push_back(stream);
}

// The chunks of the 'hdrl' data in [from, end).
void ReadHeaderList(HeaderReader& reader, std::uint64_t from, std::uint64_t end,
                    AviLayout& layout) {
    EachChunk(reader, from, end, [&](const Node& chunk) {
        if (chunk.type == kMainHeader && layout.avihData == 0 && chunk.DataSize() >= 40)
            layout.avihData = chunk.data;
        Cursor data = chunk.Data(reader);
        std::uint32_t type = 0;
        if (chunk.type != kList || !data.Le32(type)) return;
        if (type == kStreamList) {
            ReadStreamList(reader, chunk, layout);
        } else if (type == kOdmlList) {
            EachChunk(reader, chunk.data + 4, chunk.end, [&](const Node& inner) {
                if (inner.type == kOdmlHeader && inner.DataSize() >= 4 && layout.dmlhData == 0)
                    layout.dmlhData = inner.data;
            });
        }
    });
}

// A movie list's end: as declared, clipped to its RIFF; a size left at zero
// by a writer that never finished means "up to the RIFF's end".
std::uint64_t MovieEnd(std::uint64_t at, std::uint32_t size, std::uint64_t riffEnd) {
    if (size < 4) return riffEnd;
    return std::min(at + 8 + size, riffEnd);
}

struct FirstPart {
    bool haveHeader = false;
    bool haveMovie = false;
};

// The first RIFF's top level: 'hdrl', the first LIST 'movi', an 'idx1' after it.
FirstPart ReadFirstPart(HeaderReader& reader, PartLayout& first, AviLayout& layout) {
    FirstPart found;
    std::uint64_t at = kListHeaderBytes;
    for (int n = 0; n < kMaxTopChunks && at + kChunkHeaderBytes <= first.riffEnd; ++n) {
        ChunkHead head;
        if (!ReadChunkHead(reader, at, head)) break;
        const std::uint64_t end = at + kChunkHeaderBytes + head.size;
        if (head.id == kList && head.type == kHeaderList && !found.haveHeader && head.size >= 4 &&
            head.size - 4 <= kMaxHeaderBytes && end <= reader.FileSize()) {
            ReadHeaderList(reader, at + kListHeaderBytes, end, layout);
            if (reader.Failed()) break;
            layout.hdrlEnd = end;
            found.haveHeader = true;
        } else if (head.id == kList && head.type == kMovieList && !found.haveMovie) {
            first.moviAt = at;
            first.moviEnd = MovieEnd(at, head.size, first.riffEnd);
            found.haveMovie = true;
            if (head.size < 4) break;
        } else if (head.id == kOldIndex && found.haveMovie) {
            layout.idx1At = at;
            layout.idx1Bytes = head.size;
            break;
        }
        at = After(at, head.size);
    }
    return found;
}

// The LIST 'movi' among the first chunks of an OpenDML part.
bool FindPartMovie(HeaderReader& reader, PartLayout& part) {
    std::uint64_t at = part.riffAt + kListHeaderBytes;
    for (int n = 0; n < kMaxPartChunks && at + kListHeaderBytes <= part.riffEnd; ++n) {
        ChunkHead head;
        if (!ReadChunkHead(reader, at, head)) return false;
        if (head.id == kList && head.type == kMovieList) {
            part.moviAt = at;
            part.moviEnd = MovieEnd(at, head.size, part.riffEnd);
            return true;
        }
        at = After(at, head.size);
    }
    return false;
}

// OpenDML parts, each a RIFF 'AVIX' right after the one before.
void ReadExtensionParts(HeaderReader& reader, std::uint64_t at, AviLayout& layout) {
    while (layout.parts.size() < kMaxParts) {
        ChunkHead head;
        if (!ReadChunkHead(reader, at, head) || head.id != kRiff || head.type != kExtensionForm)
            return;
        PartLayout part{.riffAt = at, .riffEnd = at + kChunkHeaderBytes + head.size};
        if (!FindPartMovie(reader, part)) return;
        layout.parts.push_back(part);
        at = part.riffEnd + (part.riffEnd & 1);
    }
}

}  // namespace

Result<void> ReadLayout(Input& input, AviLayout& layout) {
    layout = AviLayout{};
    InputSource source(input);
    ReadRefusal unused;  // the layout's reasons are its own
    HeaderReader reader(source, unused, std::numeric_limits<std::uint64_t>::max());
    ChunkHead riff;
    if (!ReadChunkHead(reader, 0, riff) || riff.id != kRiff || riff.type != kAviForm)
        return Failure("it is not a RIFF AVI file");
    // A RIFF size left at zero by a writer that never finished: up to the file's end.
    const std::uint64_t riffEnd = riff.size < 4 ? std::max<std::uint64_t>(input.Size(), 12)
                                                : kChunkHeaderBytes + std::uint64_t(riff.size);
    PartLayout first{.riffAt = 0, .riffEnd = riffEnd};
    const FirstPart found = ReadFirstPart(reader, first, layout);
    if (!found.haveHeader) return Failure("its header list could not be read");
    if (!found.haveMovie)
        return Failure(riffEnd > input.Size() ? "the file ends before its movie data"
                                              : "its first RIFF holds no LIST 'movi'");
    layout.parts.push_back(first);
    ReadExtensionParts(reader, riffEnd + (riffEnd & 1), layout);
    return {};
}

}  // namespace fennix::repair
