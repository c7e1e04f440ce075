#include "streams/avi_header.h"

#include <cstddef>

// What is read of an AVI file (offsets in bytes, values little-endian):
//
//    0  "RIFF"            every chunk: 0 id, 4 size, 8 data (size bytes, then one
//    4  size              pad byte when size is odd); a RIFF or LIST chunk's data
//    8  "AVI "            starts with its four-byte form or list type
//   12  chunks of the RIFF, up to 8 + size:
//         [JUNK ...]      stepped over
//         LIST "hdrl"     read whole, in one read:
//           avih, JUNK, LIST odml, ...   stepped over
//           LIST "strl"   one per stream, in stream order:
//             strh        the stream header (AviStreamHeader below)
//             strf, strn, indx, JUNK ... stepped over
//         LIST "movi", idx1   never read
//
// A file cut short inside its movie data keeps a RIFF size beyond the end of the
// file; as long as 'hdrl' lies wholly inside the file, its streams are listed.
// OpenDML files carry more RIFF 'AVIX' chunks after the first; they are never read.

namespace fennix {
namespace {

constexpr std::uint32_t FourCc(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

constexpr std::uint32_t kRiff = FourCc("RIFF");
constexpr std::uint32_t kAviForm = FourCc("AVI ");
constexpr std::uint32_t kList = FourCc("LIST");
constexpr std::uint32_t kHeaderList = FourCc("hdrl");
constexpr std::uint32_t kStreamList = FourCc("strl");
constexpr std::uint32_t kMovieList = FourCc("movi");
constexpr std::uint32_t kStreamHeader = FourCc("strh");

// The on-disk records, mirrored to pin their sizes and offsets.
struct ChunkHeader {
    std::uint32_t id;
    std::uint32_t size;
};
struct ListHeader {
    std::uint32_t id;
    std::uint32_t size;
    std::uint32_t type;
};
struct AviStreamHeader {
    std::uint32_t fccType;
    std::uint32_t fccHandler;
    std::uint32_t dwFlags;
    std::uint16_t wPriority;
    std::uint16_t wLanguage;
    std::uint32_t dwInitialFrames;
    std::uint32_t dwScale;
    std::uint32_t dwRate;
    std::uint32_t dwStart;
    std::uint32_t dwLength;
    std::uint32_t dwSuggestedBufferSize;
    std::uint32_t dwQuality;
    std::uint32_t dwSampleSize;
    std::int16_t rcFrame[4];
};
static_assert(sizeof(ChunkHeader) == 8);
static_assert(sizeof(ListHeader) == 12);
static_assert(sizeof(AviStreamHeader) == 56);
static_assert(offsetof(AviStreamHeader, dwScale) == 20);
static_assert(offsetof(AviStreamHeader, dwRate) == 24);
static_assert(offsetof(AviStreamHeader, dwLength) == 32);

// Early writers left out the frame rectangle, so a header without it is whole.
constexpr std::uint32_t kMinStreamHeaderBytes = offsetof(AviStreamHeader, rcFrame);

// A chunk ahead of 'hdrl' is stepped over at most this many times, so a file of
// tiny chunks cannot keep the reader seeking.
constexpr int kMaxChunksBeforeHeader = 1024;

std::uint32_t LoadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Reads little-endian values from a span clipped to the enclosing chunk.
class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t Remaining() const { return m_bytes.size(); }

    bool ReadU32(std::uint32_t& out) {
        if (m_bytes.size() < 4) return false;
        out = LoadU32(m_bytes.data());
        m_bytes = m_bytes.subspan(4);
        return true;
    }

    bool Skip(std::size_t n) {
        if (n > m_bytes.size()) return false;
        m_bytes = m_bytes.subspan(n);
        return true;
    }

    // Splits off the next `n` bytes as a cursor of their own.
    bool Take(std::size_t n, ByteCursor& out) {
        if (n > m_bytes.size()) return false;
        out = ByteCursor(m_bytes.first(n));
        m_bytes = m_bytes.subspan(n);
        return true;
    }

    std::uint32_t U32At(std::size_t offset) const { return LoadU32(m_bytes.data() + offset); }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Splits the next chunk off `parent`: its id and a cursor over its data. The pad
// byte after odd-sized data is skipped when the parent holds it; some writers
// leave it out of the last chunk of a list. Returns false when the chunk header
// or data overrun the parent.
bool NextChunk(ByteCursor& parent, std::uint32_t& id, ByteCursor& data) {
    std::uint32_t size = 0;
    if (!parent.ReadU32(id) || !parent.ReadU32(size)) return false;
    if (!parent.Take(size, data)) return false;
    if ((size & 1) != 0 && parent.Remaining() > 0) parent.Skip(1);
    return true;
}

// Reads the 'strh' of one 'strl' list into `info`.
// Returns kOk, or kNotAvi when the list has no whole 'strh' or a chunk overruns it.
AviStatus ParseStreamList(ByteCursor list, AviStreamInfo& info) {
    while (list.Remaining() >= sizeof(ChunkHeader)) {
        std::uint32_t id = 0;
        ByteCursor data;
        if (!NextChunk(list, id, data)) return AviStatus::kNotAvi;
        if (id != kStreamHeader) continue;
        if (data.Remaining() < kMinStreamHeaderBytes) return AviStatus::kNotAvi;
        info.fccType = data.U32At(offsetof(AviStreamHeader, fccType));
        info.fccHandler = data.U32At(offsetof(AviStreamHeader, fccHandler));
        info.dwScale = data.U32At(offsetof(AviStreamHeader, dwScale));
        info.dwRate = data.U32At(offsetof(AviStreamHeader, dwRate));
        info.dwLength = data.U32At(offsetof(AviStreamHeader, dwLength));
        return AviStatus::kOk;
    }
    return AviStatus::kNotAvi;
}

// Reads every 'strl' of the 'hdrl' data in order, appending to `streams`.
// Returns kOk, or kNotAvi when a chunk overruns the list or a 'strl' is unreadable.
// Fewer bytes than a chunk header at the end are slack and ignored.
AviStatus ParseHeaderList(ByteCursor list, std::vector<AviStreamInfo>& streams) {
    while (list.Remaining() >= sizeof(ChunkHeader)) {
        std::uint32_t id = 0;
        ByteCursor data;
        if (!NextChunk(list, id, data)) return AviStatus::kNotAvi;
        std::uint32_t type = 0;
        if (id != kList || !data.ReadU32(type) || type != kStreamList) continue;
        AviStreamInfo info;
        const AviStatus status = ParseStreamList(data, info);
        if (status != AviStatus::kOk) return status;
        streams.push_back(info);
    }
    return AviStatus::kOk;
}

// Steps over the RIFF's chunks from offset 12 up to LIST 'hdrl', and sets
// `offset`/`size` to where its data lies after the list type.
// Returns kOk; kNotAvi when the RIFF ends, 'movi' comes, or too many chunks pass
// before 'hdrl', or 'hdrl' overruns the RIFF or is too large; kCutShort when the
// file ends first.
AviStatus FindHeaderList(ByteSource& source, std::uint64_t riffEnd, std::uint64_t& offset,
                         std::uint32_t& size) {
    const std::uint64_t fileSize = source.Size();
    std::uint64_t at = sizeof(ListHeader);
    for (int n = 0; n < kMaxChunksBeforeHeader; ++n) {
        if (at + sizeof(ListHeader) > riffEnd) return AviStatus::kNotAvi;
        if (at + sizeof(ListHeader) > fileSize) return AviStatus::kCutShort;
        std::uint8_t head[sizeof(ListHeader)];
        if (!source.ReadAt(at, head)) return AviStatus::kCutShort;
        ByteCursor cursor(head);
        std::uint32_t id = 0, chunkSize = 0, type = 0;
        cursor.ReadU32(id);
        cursor.ReadU32(chunkSize);
        cursor.ReadU32(type);
        const std::uint64_t end = at + sizeof(ChunkHeader) + chunkSize;
        if (id == kList && chunkSize >= 4 && type == kHeaderList) {
            if (end > riffEnd) return end > fileSize ? AviStatus::kCutShort : AviStatus::kNotAvi;
            if (end > fileSize) return AviStatus::kCutShort;
            if (chunkSize - 4 > kMaxHeaderListBytes) return AviStatus::kNotAvi;
            offset = at + sizeof(ListHeader);
            size = chunkSize - 4;
            return AviStatus::kOk;
        }
        if (id == kList && type == kMovieList) return AviStatus::kNotAvi;
        at = end + (chunkSize & 1);
    }
    return AviStatus::kNotAvi;
}

}  // namespace

AviStatus ParseAviHeader(ByteSource& source, std::vector<AviStreamInfo>& streams) {
    streams.clear();
    std::uint8_t head[sizeof(ListHeader)];
    if (source.Size() < sizeof(head) || !source.ReadAt(0, head)) return AviStatus::kNotAvi;
    ByteCursor cursor(head);
    std::uint32_t id = 0, riffSize = 0, form = 0;
    cursor.ReadU32(id);
    cursor.ReadU32(riffSize);
    cursor.ReadU32(form);
    if (id != kRiff || form != kAviForm || riffSize < 4) return AviStatus::kNotAvi;

    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    const AviStatus found =
        FindHeaderList(source, sizeof(ChunkHeader) + std::uint64_t(riffSize), offset, size);
    if (found != AviStatus::kOk) return found;

    std::vector<std::uint8_t> list(size);
    if (!source.ReadAt(offset, list)) return AviStatus::kCutShort;
    const AviStatus parsed = ParseHeaderList(ByteCursor(list), streams);
    if (parsed != AviStatus::kOk) streams.clear();
    return parsed;
}

}  // namespace fennix
