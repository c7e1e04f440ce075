#include "streams/avi_first_frame.h"

#include <algorithm>

#include "streams/avi_header.h"
#include "streams/read_only_file.h"
#include "streams/riff_codes.h"

namespace fennix {

namespace {

// RIFF header, then chunks: 4 id, 4 size (little-endian), data, a pad byte
// after an odd size. LIST: 4 id, 4 size, 4 type, children.
constexpr std::uint64_t kRiffHeader = 12;
// Chunks walked at the top level and inside 'movi' before giving up.
constexpr int kMaxChunks = 64;

struct Chunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint32_t listType = 0;  // for LIST, else 0
};

// A chunk header held in memory at `at`; nothing is read from the file.
bool HeldChunk(ByteSource& source, std::uint64_t at, Chunk& chunk) {
    const std::span<const std::uint8_t> head = source.Held(at, 12);
    if (head.size() < 12) return false;
    chunk.id = riff::LoadU32(head.data());
    chunk.size = riff::LoadU32(head.data() + 4);
    chunk.listType = chunk.id == riff::FourCc("LIST") ? riff::LoadU32(head.data() + 8) : 0;
    return true;
}

std::uint64_t Next(std::uint64_t at, const Chunk& chunk) {
    return at + 8 + chunk.size + (chunk.size & 1);
}

// "00dc" / "01db": the two digits of a stream's number, then the kind.
bool VideoChunk(std::uint32_t id, std::size_t& stream) {
    const auto byte = [id](int i) { return char(id >> (8 * i) & 0xFF); };
    if (byte(0) < '0' || byte(0) > '9' || byte(1) < '0' || byte(1) > '9') return false;
    if (byte(2) != 'd' || (byte(3) != 'c' && byte(3) != 'b')) return false;
    stream = std::size_t(byte(0) - '0') * 10 + std::size_t(byte(1) - '0');
    return true;
}

}  // namespace

void KeepFirstVideoFrame(ByteSource& source, std::vector<StreamInfo>& streams) {
    const bool wanted = std::any_of(streams.begin(), streams.end(), [](const StreamInfo& s) {
        return s.fccType == riff::kVideoType && s.format.Extra().empty();
    });
    if (!wanted) return;
    std::uint64_t at = kRiffHeader;
    Chunk chunk;
    for (int n = 0; n < kMaxChunks && HeldChunk(source, at, chunk); ++n, at = Next(at, chunk)) {
        if (chunk.listType != riff::FourCc("movi")) continue;
        const std::uint64_t end = at + 8 + chunk.size;
        std::uint64_t inner = at + 12;
        for (int k = 0; k < kMaxChunks && inner + 8 <= end && HeldChunk(source, inner, chunk);
             ++k) {
            if (chunk.listType == riff::FourCc("rec ")) {
                inner += 12;  // a record list: its chunks follow its header
                continue;
            }
            std::size_t index = 0;
            if (VideoChunk(chunk.id, index)) {
                if (index >= streams.size() || streams[index].fccType != riff::kVideoType ||
                    !streams[index].format.Extra().empty())
                    return;
                // As much of the frame as the first read holds, up to the bound.
                const std::size_t want = std::min<std::size_t>(chunk.size, kMaxFirstFrameBytes);
                const std::uint64_t data = inner + 8;
                std::span<const std::uint8_t> held = source.Held(data, want);
                if (held.empty() && data < kFirstBlockBytes)
                    held = source.Held(
                        data, std::min<std::size_t>(want, std::size_t(kFirstBlockBytes - data)));
                streams[index].firstFrame.assign(held.begin(), held.end());
                return;
            }
            inner = Next(inner, chunk);
        }
        return;
    }
}

}  // namespace fennix
