#include "streams/avi_header.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "streams/header_reader.h"
#include "streams/riff_chunks.h"

// What is read of an AVI file (offsets in bytes, values little-endian):
//
//    0  "RIFF"            every chunk: 0 id, 4 size, 8 data (size bytes, then one
//    4  size              pad byte when size is odd); a RIFF or LIST chunk's data
//    8  "AVI "            starts with its four-byte form or list type
//   12  chunks of the RIFF, up to 8 + size:
//         [JUNK ...]      stepped over
//         LIST "hdrl"     its chunk headers, and the chunks named here:
//           avih          the main header (AviMainHeader below)
//           JUNK, LIST odml, ...   stepped over
//           LIST "strl"   one per stream, in stream order:
//             strh        the stream header (AviStreamHeader below)
//             strf        the stream's format (stream_format.cpp)
//             strn        the stream's name, a text
//             indx        an OpenDML index: only its presence is noted
//             JUNK ...    stepped over, unread
//         [JUNK, LIST INFO ...]   stepped over
//         LIST "movi"     only its chunk header is read
//         idx1            only its chunk header is read
//    8 + size: RIFF "AVIX" parts of an OpenDML file, only their 12-byte headers
//
// A file cut short inside its movie data keeps a RIFF size beyond the end of the
// file; as long as 'hdrl' lies wholly inside the file, its streams are listed.

namespace fennix {
namespace {

using namespace riff;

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
struct AviMainHeader {
    std::uint32_t dwMicroSecPerFrame;
    std::uint32_t dwMaxBytesPerSec;
    std::uint32_t dwPaddingGranularity;
    std::uint32_t dwFlags;
    std::uint32_t dwTotalFrames;
    std::uint32_t dwInitialFrames;
    std::uint32_t dwStreams;
    std::uint32_t dwSuggestedBufferSize;
    std::uint32_t dwWidth;
    std::uint32_t dwHeight;
    std::uint32_t dwReserved[4];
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
static_assert(sizeof(AviMainHeader) == 56);
static_assert(offsetof(AviMainHeader, dwStreams) == 24);
static_assert(offsetof(AviMainHeader, dwReserved) == 40);
static_assert(sizeof(AviStreamHeader) == 56);
static_assert(offsetof(AviStreamHeader, dwScale) == 20);
static_assert(offsetof(AviStreamHeader, dwRate) == 24);
static_assert(offsetof(AviStreamHeader, dwLength) == 32);
static_assert(offsetof(AviStreamHeader, rcFrame) == 48);

// Early writers left out the frame rectangle, so a header without it is whole.
constexpr std::uint32_t kMinStreamHeaderBytes = offsetof(AviStreamHeader, rcFrame);
// The reserved words at the end of 'avih' are not needed.
constexpr std::uint32_t kMinMainHeaderBytes = offsetof(AviMainHeader, dwReserved);

// The most of a 'strn' kept as the stream's name.
constexpr std::size_t kMaxNameBytes = 4096;

// A chunk ahead of 'hdrl' is stepped over at most this many times, so a file of
// tiny chunks cannot keep the reader seeking; likewise between 'hdrl' and
// 'idx1', and along the 'AVIX' parts (a 1 TiB file has about 1000).
constexpr int kMaxChunksBeforeHeader = 1024;
constexpr int kMaxChunksAfterHeader = 16;
constexpr int kMaxExtensions = 1024;

// Records why the parse stops, and returns `status`.
ReadStatus Refuse(ReadRefusal& refusal, ReadStatus status, const char* check, std::uint64_t at) {
    refusal.check = check;
    refusal.offset = at;
    return status;
}

// Splits the next chunk off `parent`: its id and a cursor over its data. The pad
// byte after odd-sized data is skipped when the parent holds it; some writers
// leave it out of the last chunk of a list. Returns false when the chunk header
// or data overrun the parent.
bool NextChunk(Cursor& parent, std::uint32_t& id, Cursor& data) {
    std::uint32_t size = 0;
    if (!parent.Le32(id) || !parent.Le32(size)) return false;
    if (!parent.Take(size, data)) return false;
    if ((size & 1) != 0 && parent.Remaining() > 0) parent.Skip(1);
    return true;
}

// `data` holds at least kMinStreamHeaderBytes of 'strh'.
void ReadStreamHeader(std::span<const std::uint8_t> data, StreamInfo& info) {
    auto u32 = [&](std::size_t at) { return LoadU32(data.data() + at); };
    info.fccType = u32(offsetof(AviStreamHeader, fccType));
    info.fccHandler = u32(offsetof(AviStreamHeader, fccHandler));
    info.scale = u32(offsetof(AviStreamHeader, dwScale));
    info.rate = u32(offsetof(AviStreamHeader, dwRate));
    info.start = u32(offsetof(AviStreamHeader, dwStart));
    info.length = u32(offsetof(AviStreamHeader, dwLength));
    info.quality = u32(offsetof(AviStreamHeader, dwQuality));
    info.sampleSize = u32(offsetof(AviStreamHeader, dwSampleSize));
    if (data.size() >= sizeof(AviStreamHeader)) {
        const std::uint8_t* frame = data.data() + offsetof(AviStreamHeader, rcFrame);
        info.frame = {LoadI16(frame), LoadI16(frame + 2), LoadI16(frame + 4), LoadI16(frame + 6)};
    }
}

// The text up to its first zero byte, or all of it when it has none.
std::string NameText(std::span<const std::uint8_t> bytes) {
    std::string name;
    for (std::size_t i = 0; i < bytes.size() && i < kMaxNameBytes && bytes[i] != 0; ++i)
        name.push_back(char(bytes[i]));
    return name;
}

// Reads one 'strl' list into `info`: its 'strh' (the first, wherever it lies),
// its first 'strf' and first 'strn', and sets `hasOdmlIndex` when it holds an
// 'indx'. Returns kOk, or kRefused when the list has no whole 'strh' or a chunk
// ahead of it overruns the list. A chunk overrunning the list after 'strh' ends
// the list: a broken 'strf' or 'strn' only leaves the format or name unknown.
ReadStatus ParseStreamList(Cursor list, StreamInfo& info, bool& hasOdmlIndex,
                           ReadRefusal& refusal) {
    const std::uint64_t listAt = list.Offset() - sizeof(ListHeader);
    bool haveHeader = false, haveFormat = false, haveName = false;
    std::vector<std::uint8_t> format;
    std::uint32_t formatSize = 0;
    while (list.Remaining() >= sizeof(ChunkHeader)) {
        const std::uint64_t at = list.Offset();
        std::uint32_t id = 0;
        Cursor data;
        if (!NextChunk(list, id, data)) {
            if (haveHeader) break;
            return Refuse(refusal, ReadStatus::kRefused, "chunk overruns its LIST 'strl'", at);
        }
        if (id == kStreamHeader && !haveHeader) {
            if (data.Remaining() < kMinStreamHeaderBytes)
                return Refuse(refusal, ReadStatus::kRefused, "'strh' shorter than 48 bytes", at);
            std::array<std::uint8_t, sizeof(AviStreamHeader)> bytes{};
            const std::span<std::uint8_t> whole = std::span(bytes).first(
                std::size_t(std::min<std::uint64_t>(data.Remaining(), bytes.size())));
            if (!data.Peek(whole)) return ReadStatus::kCutShort;  // a failed read; see Failed()
            ReadStreamHeader(whole, info);
            haveHeader = true;
        } else if (id == kStreamFormat && !haveFormat) {
            // Read now, while the window holds it: the type may come later.
            format = data.PeekUpTo(kMaxFormatBytes);
            formatSize = std::uint32_t(data.Remaining());
            haveFormat = true;
        } else if (id == kStreamName && !haveName) {
            info.name = NameText(data.PeekUpTo(kMaxNameBytes));
            haveName = true;
        } else if (id == kOdmlIndex) {
            hasOdmlIndex = true;
        }
    }
    if (!haveHeader)
        return Refuse(refusal, ReadStatus::kRefused, "LIST 'strl' without 'strh'", listAt);
    // Only now is the type known: 'strf' may come before 'strh'.
    if (haveFormat) info.format = ParseStreamFormat(info.fccType, std::move(format), formatSize);
    return ReadStatus::kOk;
}

// `data` holds at least kMinMainHeaderBytes of 'avih'.
MainHeader ReadMainHeader(std::span<const std::uint8_t> data) {
    auto u32 = [&](std::size_t at) { return LoadU32(data.data() + at); };
    MainHeader m;
    m.microSecPerFrame = u32(offsetof(AviMainHeader, dwMicroSecPerFrame));
    m.totalFrames = u32(offsetof(AviMainHeader, dwTotalFrames));
    m.streams = u32(offsetof(AviMainHeader, dwStreams));
    m.width = u32(offsetof(AviMainHeader, dwWidth));
    m.height = u32(offsetof(AviMainHeader, dwHeight));
    return m;
}

// Reads the 'hdrl' data: its first 'avih' into the health, and every 'strl' in
// order, the first kMaxStreams appended to `header.streams`. Returns kOk, or kRefused when a
// chunk overruns the list or a 'strl' is unreadable. Fewer bytes than a chunk header at the end are
// slack and ignored.
ReadStatus ParseHeaderList(Cursor list, MediaHeader& header) {
    FileHealth& health = header.health;
    while (list.Remaining() >= sizeof(ChunkHeader)) {
        const std::uint64_t at = list.Offset();
        std::uint32_t id = 0;
        Cursor data;
        if (!NextChunk(list, id, data))
            return Refuse(header.refusal, ReadStatus::kRefused, "chunk overruns LIST 'hdrl'", at);
        if (id == kMainHeader && !health.mainHeader && data.Remaining() >= kMinMainHeaderBytes) {
            std::array<std::uint8_t, kMinMainHeaderBytes> bytes{};
            if (data.Peek(bytes)) health.mainHeader = ReadMainHeader(bytes);
        }
        std::uint32_t type = 0;
        if (id != kList || !data.Le32(type) || type != kStreamList) continue;
        StreamInfo info;
        const ReadStatus status = ParseStreamList(data, info, health.hasOdmlIndex, header.refusal);
        if (status != ReadStatus::kOk) return status;
        if (header.streams.size() < kMaxStreams) header.streams.push_back(std::move(info));
        ++health.trackCount;
    }
    return ReadStatus::kOk;
}

// Reads the chunk header at `at` and, when the file holds them, the four bytes
// after it (a list's type; 0 otherwise). False when the file ends first.
bool ReadChunkHead(HeaderReader& reader, std::uint64_t at, std::uint32_t& id, std::uint32_t& size,
                   std::uint32_t& type) {
    ChunkHead head;
    if (!riff::ReadChunkHead(reader, at, head)) return false;
    id = head.id;
    size = head.size;
    type = head.type;
    return true;
}

// Steps over the RIFF's chunks from offset 12 up to LIST 'hdrl', and sets
// `offset`/`size` to where its data lies after the list type.
// Returns kOk; kRefused when the RIFF ends, 'movi' comes, or too many chunks pass
// before 'hdrl', or 'hdrl' overruns the RIFF or is too large; kCutShort when the
// file ends first.
ReadStatus FindHeaderList(HeaderReader& reader, std::uint64_t riffEnd, std::uint64_t& offset,
                          std::uint32_t& size, ReadRefusal& refusal) {
    constexpr ReadStatus kRefused = ReadStatus::kRefused, kCutShort = ReadStatus::kCutShort;
    const std::uint64_t fileSize = reader.FileSize();
    std::uint64_t at = sizeof(ListHeader);
    for (int n = 0; n < kMaxChunksBeforeHeader; ++n) {
        if (at + sizeof(ListHeader) > riffEnd)
            return Refuse(refusal, kRefused, "no LIST 'hdrl' in the RIFF", at);
        if (at + sizeof(ListHeader) > fileSize)
            return Refuse(refusal, kCutShort, "the file ends before LIST 'hdrl'", at);
        std::uint32_t id = 0, chunkSize = 0, type = 0;
        if (!ReadChunkHead(reader, at, id, chunkSize, type))
            return Refuse(refusal, kCutShort, "chunk header unreadable", at);
        const std::uint64_t end = at + sizeof(ChunkHeader) + chunkSize;
        if (id == kList && chunkSize >= 4 && type == kHeaderList) {
            if (end > fileSize)
                return Refuse(refusal, kCutShort, "the file ends inside LIST 'hdrl'", at);
            if (end > riffEnd)
                return Refuse(refusal, kRefused, "LIST 'hdrl' overruns the RIFF", at);
            if (chunkSize - 4 > kMaxHeaderListBytes)
                return Refuse(refusal, kRefused, "LIST 'hdrl' larger than 16 MiB", at);
            offset = at + sizeof(ListHeader);
            size = chunkSize - 4;
            return ReadStatus::kOk;
        }
        if (id == kList && type == kMovieList)
            return Refuse(refusal, kRefused, "LIST 'movi' before LIST 'hdrl'", at);
        at = end + (chunkSize & 1);
    }
    return Refuse(refusal, kRefused, "more than 1024 chunks before LIST 'hdrl'", at);
}

// Fills in what the top level of the file shows after 'hdrl', which ends at
// `at`: whether an 'idx1' follows LIST 'movi' inside the first RIFF (which ends
// at `riffEnd`), and the RIFF 'AVIX' parts after it, whose ends extend the
// declared size. Reads only chunk headers, and stops where the file ends.
void ReadHealthAfterHeader(HeaderReader& reader, std::uint64_t at, std::uint64_t riffEnd,
                           FileHealth& health) {
    bool afterMovie = false;
    for (int n = 0; n < kMaxChunksAfterHeader && at + sizeof(ChunkHeader) <= riffEnd; ++n) {
        std::uint32_t id = 0, size = 0, type = 0;
        if (!ReadChunkHead(reader, at, id, size, type)) break;
        if (afterMovie && id == kOldIndex) {
            health.hasIdx1 = true;
            break;
        }
        afterMovie = afterMovie || (id == kList && type == kMovieList);
        at += sizeof(ChunkHeader) + std::uint64_t(size) + (size & 1);
    }

    at = riffEnd + (riffEnd & 1);
    for (int n = 0; n < kMaxExtensions; ++n) {
        std::uint32_t id = 0, size = 0, type = 0;
        if (!ReadChunkHead(reader, at, id, size, type) || id != kRiff || type != kExtensionForm)
            break;
        ++health.avixCount;
        health.declaredSize = at + sizeof(ChunkHeader) + size;
        at = health.declaredSize + (size & 1);
    }
    health.cutShort = health.actualSize < health.declaredSize;
}

}  // namespace

ReadStatus ParseAviHeader(ByteSource& source, MediaHeader& header) {
    header = MediaHeader{};
    FileHealth& health = header.health;
    health.actualSize = source.Size();
    ReadRefusal& refusal = header.refusal;
    // No budget: 'hdrl' is bounded by its own cap, and the rest are chunk headers.
    HeaderReader reader(source, refusal, std::numeric_limits<std::uint64_t>::max());
    std::uint32_t id = 0, riffSize = 0, form = 0;
    if (source.Size() < sizeof(ListHeader) || !ReadChunkHead(reader, 0, id, riffSize, form))
        return Refuse(refusal, ReadStatus::kRefused, "shorter than a RIFF header", 0);
    if (id != kRiff) return Refuse(refusal, ReadStatus::kRefused, "not a RIFF file", 0);
    if (form != kAviForm) return Refuse(refusal, ReadStatus::kRefused, "RIFF form not 'AVI '", 8);
    if (riffSize < 4) return Refuse(refusal, ReadStatus::kRefused, "RIFF size below 4", 4);
    const std::uint64_t riffEnd = sizeof(ChunkHeader) + std::uint64_t(riffSize);
    health.declaredSize = riffEnd;
    health.cutShort = health.actualSize < health.declaredSize;

    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    const ReadStatus found = FindHeaderList(reader, riffEnd, offset, size, refusal);
    if (found != ReadStatus::kOk) return found;

    ReadStatus parsed = ParseHeaderList(reader.At(offset, offset + size), header);
    if (reader.Failed())
        parsed = Refuse(refusal, ReadStatus::kCutShort, "LIST 'hdrl' unreadable", offset);
    if (parsed != ReadStatus::kOk) {
        header.streams.clear();
        return parsed;
    }
    ReadHealthAfterHeader(reader, offset + size + (size & 1), riffEnd, health);
    return ReadStatus::kOk;
}

}  // namespace fennix
