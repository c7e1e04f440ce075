#include "streams/mkv_first_block.h"

#include <algorithm>

#include "streams/avi_first_frame.h"
#include "streams/byte_source.h"
#include "streams/read_only_file.h"
#include "streams/riff_codes.h"

namespace fennix {

namespace {

// Elements as the header reader names them (streams/mkv_header.cpp): an ID of
// 1 to 4 bytes with its marker, a size of 1 to 8 bytes without (all ones:
// unknown). A block: the track number (a size-like number), a 16-bit
// timestamp, a flags byte whose bits 1-2 say the lacing, then the frame.
constexpr std::uint32_t kEbml = 0x1A45DFA3, kSegment = 0x18538067, kCluster = 0x1F43B675,
                        kBlockGroup = 0xA0, kBlock = 0xA1, kSimpleBlock = 0xA3;
// Elements walked before the first Cluster and inside it before giving up.
constexpr int kMaxElements = 64;

struct Element {
    std::uint32_t id = 0;
    std::uint64_t data = 0;  // where its data starts
    std::uint64_t size = 0;
    bool unknownSize = false;
};

// A number of 1 to 8 bytes whose leading zeros give its width; `keepMarker`
// for IDs. False when the bytes are not held or the first is zero.
bool HeldNumber(ByteSource& source, std::uint64_t at, bool keepMarker, std::uint64_t& value,
                int& width, bool* allOnes = nullptr) {
    const std::span<const std::uint8_t> first = source.Held(at, 1);
    if (first.empty() || first[0] == 0) return false;
    width = 1;
    while ((first[0] & (0x80 >> (width - 1))) == 0) ++width;
    if (keepMarker && width > 4) return false;
    const std::span<const std::uint8_t> b = source.Held(at, std::size_t(width));
    if (b.size() != std::size_t(width)) return false;
    const std::uint8_t mask = std::uint8_t(0xFF >> width);
    value = keepMarker ? b[0] : b[0] & mask;
    bool ones = (b[0] & mask) == mask;
    for (int i = 1; i < width; ++i) {
        value = value << 8 | b[std::size_t(i)];
        ones = ones && b[std::size_t(i)] == 0xFF;
    }
    if (allOnes != nullptr) *allOnes = ones;
    return true;
}

bool HeldElement(ByteSource& source, std::uint64_t at, Element& e) {
    std::uint64_t id = 0;
    int idWidth = 0, sizeWidth = 0;
    bool unknown = false;
    if (!HeldNumber(source, at, true, id, idWidth)) return false;
    if (!HeldNumber(source, at + std::uint64_t(idWidth), false, e.size, sizeWidth, &unknown))
        return false;
    e.id = std::uint32_t(id);
    e.data = at + std::uint64_t(idWidth + sizeWidth);
    e.unknownSize = unknown;
    return true;
}

// The video track numbered `number` that still wants its first frame.
StreamInfo* Wanting(std::vector<StreamInfo>& streams, std::uint64_t number) {
    for (StreamInfo& s : streams)
        if (s.fccType == riff::kVideoType && s.track && s.track->trackId == number &&
            s.track->config.empty() && s.firstFrame.empty())
            return &s;
    return nullptr;
}

// Keeps the frame of the block at [at, end) when its track wants it. Laced
// blocks hold several frames behind a table; writers lace sound, not video.
void KeepBlock(ByteSource& source, std::uint64_t at, std::uint64_t end,
               std::vector<StreamInfo>& streams) {
    std::uint64_t number = 0;
    int width = 0;
    if (!HeldNumber(source, at, false, number, width)) return;
    const std::uint64_t frame = at + std::uint64_t(width) + 3;
    const std::span<const std::uint8_t> flags = source.Held(frame - 1, 1);
    if (flags.empty() || (flags[0] & 0x06) != 0 || frame >= end) return;
    StreamInfo* stream = Wanting(streams, number);
    if (stream == nullptr) return;
    const std::size_t want = std::size_t(std::min<std::uint64_t>(end - frame, kMaxFirstFrameBytes));
    std::span<const std::uint8_t> held = source.Held(frame, want);
    if (held.empty() && frame < kFirstBlockBytes)
        held =
            source.Held(frame, std::min<std::size_t>(want, std::size_t(kFirstBlockBytes - frame)));
    stream->firstFrame.assign(held.begin(), held.end());
}

}  // namespace

void KeepFirstMatroskaFrames(ByteSource& source, std::vector<StreamInfo>& streams) {
    const auto wanted = [&streams] {
        return std::any_of(streams.begin(), streams.end(), [](const StreamInfo& s) {
            return s.fccType == riff::kVideoType && s.track && s.track->config.empty() &&
                   s.firstFrame.empty();
        });
    };
    if (!wanted()) return;
    Element e;
    if (!HeldElement(source, 0, e) || e.id != kEbml || e.unknownSize) return;
    std::uint64_t at = e.data + e.size;
    if (!HeldElement(source, at, e) || e.id != kSegment) return;
    at = e.data;
    for (int n = 0; n < kMaxElements && HeldElement(source, at, e); ++n) {
        if (e.id == kCluster) break;
        if (e.unknownSize) return;
        at = e.data + e.size;
    }
    if (e.id != kCluster) return;
    // A Cluster of unknown size (a live recording) holds blocks all the same.
    const std::uint64_t clusterEnd = e.unknownSize ? source.Size() : e.data + e.size;
    at = e.data;
    for (int n = 0; n < kMaxElements && at < clusterEnd && wanted() && HeldElement(source, at, e);
         ++n) {
        if (e.unknownSize || e.data > clusterEnd || e.size > clusterEnd - e.data) return;
        const std::uint64_t end = e.data + e.size;
        if (e.id == kSimpleBlock) KeepBlock(source, e.data, end, streams);
        if (e.id == kBlockGroup) {
            Element child;
            for (std::uint64_t inner = e.data;
                 inner < end && HeldElement(source, inner, child) && !child.unknownSize &&
                 child.data <= end && child.size <= end - child.data;
                 inner = child.data + child.size)
                if (child.id == kBlock)
                    KeepBlock(source, child.data, child.data + child.size, streams);
        }
        at = end;
    }
}

}  // namespace fennix
