// EBML, as the Matroska repair reads and writes it: element IDs and sizes
// (variable-length integers), and the fixed-width elements it writes so that
// their values can be patched in once known.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fennix::repair::ebml {

inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t(0);

inline constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3, kSegment = 0x18538067,
                               kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kSeekId = 0x53AB,
                               kSeekPosition = 0x53AC, kInfo = 0x1549A966,
                               kTimestampScale = 0x2AD7B1, kDuration = 0x4489, kTracks = 0x1654AE6B,
                               kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackType = 0x83,
                               kDefaultDuration = 0x23E383, kCluster = 0x1F43B675,
                               kTimestamp = 0xE7, kSimpleBlock = 0xA3, kBlockGroup = 0xA0,
                               kBlock = 0xA1, kReferenceBlock = 0xFB, kBlockDuration = 0x9B,
                               kCues = 0x1C53BB6B, kCuePoint = 0xBB, kCueTime = 0xB3,
                               kCueTrackPositions = 0xB7, kCueTrack = 0xF7,
                               kCueClusterPosition = 0xF1, kCueRelativePosition = 0xF0,
                               kTags = 0x1254C367, kChapters = 0x1043A770,
                               kAttachments = 0x1941A469, kVoid = 0xEC, kCrc32 = 0xBF;

// An element's header as read: its ID (marker bits kept, as IDs are written),
// its data size (kUnknownSize when all ones) and the header's length.
struct Header {
    std::uint32_t id = 0;
    std::uint64_t size = 0;
    std::uint32_t bytes = 0;
};

// The header at the start of `data`; none when `data` is too short or the
// bytes are not an element header (a zero first byte, an ID past 4 bytes).
std::optional<Header> ReadHeader(std::span<const std::uint8_t> data);

// A variable-length integer's value, marker removed (a block's track
// number); `bytes` its length. None when not one.
std::optional<std::uint64_t> ReadVint(std::span<const std::uint8_t> data, std::uint32_t& bytes);

// An unsigned integer element's value (big-endian, up to 8 bytes).
std::uint64_t Uint(std::span<const std::uint8_t> data);
// A float element's value (4 or 8 bytes); 0 otherwise.
double Float(std::span<const std::uint8_t> data);

// Whether `id` is a Segment child (a level-1 element): where a Cluster of
// unknown size ends.
bool IsTopLevel(std::uint32_t id);

void AppendId(std::vector<std::uint8_t>& out, std::uint32_t id);
// A size in eight bytes, so that it can be patched whatever it turns out to be.
void AppendSize8(std::vector<std::uint8_t>& out, std::uint64_t size);
// A size in the fewest bytes.
void AppendSize(std::vector<std::uint8_t>& out, std::uint64_t size);
// An unsigned integer element of eight bytes.
void AppendUint8(std::vector<std::uint8_t>& out, std::uint32_t id, std::uint64_t value);
// A float element of eight bytes.
void AppendFloat8(std::vector<std::uint8_t>& out, std::uint32_t id, double value);
// `value` as 8 big-endian bytes.
std::vector<std::uint8_t> Be8(std::uint64_t value);
std::vector<std::uint8_t> Float8(double value);

}  // namespace fennix::repair::ebml
