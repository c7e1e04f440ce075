#include "repair/avi_layout.h"

#include <algorithm>
#include <array>

#include "repair/riff.h"

namespace fennix::repair {
namespace {

// The reader's own bounds: a header list of at most 16 MiB, a few chunks
// between the header and the movie list.
constexpr std::uint64_t kMaxHeaderBytes = std::uint64_t(16) << 20;
constexpr int kMaxTopChunks = 1024;
constexpr int kMaxPartChunks = 16;

struct Head {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint32_t type = 0;  // a list's type, 0 for other chunks
};

bool ReadHead(Input& input, std::uint64_t at, Head& head) {
    std::array<std::uint8_t, 12> bytes{};
    if (at > input.Size() || input.Size() - at < 8) return false;
    const std::size_t n = input.Size() - at >= 12 ? 12 : 8;
    if (!input.ReadAt(at, std::span(bytes.data(), n))) return false;
    head.id = LoadU32(bytes.data());
    head.size = LoadU32(bytes.data() + 4);
    head.type = n == 12 ? LoadU32(bytes.data() + 8) : 0;
    return true;
}

std::uint64_t After(std::uint64_t at, std::uint32_t size) {
    return at + 8 + size + (size & 1);
}

// Walks the children of a list held in `bytes` (whose first byte lies at file
// offset `base`), calling `visit(id, dataOffsetInBytes, size)` for each whole one.
template <typename Visit>
void EachChild(std::span<const std::uint8_t> bytes, Visit visit) {
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        const std::uint32_t id = LoadU32(bytes.data() + at);
        const std::uint32_t size = LoadU32(bytes.data() + at + 4);
        if (size > bytes.size() - at - 8) return;
        visit(id, at + 8, size);
        at += 8 + std::size_t(size) + (size & 1);
        if (at > bytes.size()) return;
    }
}

void ReadHeaderList(std::span<const std::uint8_t> hdrl, std::uint64_t base, AviLayout& layout) {
    EachChild(hdrl, [&](std::uint32_t id, std::size_t data, std::uint32_t size) {
        if (id == kMainHeader && layout.avihData == 0 && size >= 40) layout.avihData = base + data;
        if (id != kList || size < 4) return;
        const std::uint32_t type = LoadU32(hdrl.data() + data);
        const auto inner = hdrl.subspan(data + 4, size - 4);
        const std::uint64_t innerBase = base + data + 4;
        if (type == kStreamList) {
            StreamLayout stream;
            EachChild(inner, [&](std::uint32_t cid, std::size_t cdata, std::uint32_t csize) {
                if (cid == kStreamHeader && stream.strhData == 0) {
                    stream.strhData = innerBase + cdata;
                    stream.strhBytes = csize;
                } else if (cid == kSuperIndex && stream.indxData == 0) {
                    stream.indxData = innerBase + cdata;
                    stream.indxBytes = csize;
                }
            });
            layout.streams.push_back(stream);
        } else if (type == kOdmlList) {
            EachChild(inner, [&](std::uint32_t cid, std::size_t cdata, std::uint32_t csize) {
                if (cid == kOdmlHeader && csize >= 4 && layout.dmlhData == 0)
                    layout.dmlhData = innerBase + cdata;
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

}  // namespace

bool ReadLayout(Input& input, AviLayout& layout, std::string& why) {
    layout = AviLayout{};
    Head riff;
    if (!ReadHead(input, 0, riff) || riff.id != kRiff || riff.type != kAviForm) {
        why = "it is not a RIFF AVI file";
        return false;
    }
    // A RIFF size left at zero by a writer that never finished: up to the file's end.
    const std::uint64_t riffEnd =
        riff.size < 4 ? std::max<std::uint64_t>(input.Size(), 12) : 8 + std::uint64_t(riff.size);
    PartLayout first{.riffAt = 0, .riffEnd = riffEnd};
    bool haveMovie = false, haveHeader = false;
    std::uint64_t at = 12;
    for (int n = 0; n < kMaxTopChunks && at + 8 <= riffEnd; ++n) {
        Head head;
        if (!ReadHead(input, at, head)) break;
        if (head.id == kList && head.type == kHeaderList && !haveHeader && head.size >= 4 &&
            head.size - 4 <= kMaxHeaderBytes && at + 8 + head.size <= input.Size()) {
            std::vector<std::uint8_t> bytes(head.size - 4);
            if (!input.ReadAt(at + 12, bytes)) break;
            ReadHeaderList(bytes, at + 12, layout);
            layout.hdrlEnd = at + 8 + head.size;
            haveHeader = true;
        } else if (head.id == kList && head.type == kMovieList && !haveMovie) {
            first.moviAt = at;
            first.moviEnd = MovieEnd(at, head.size, riffEnd);
            haveMovie = true;
            if (head.size < 4) break;
        } else if (head.id == kOldIndex && haveMovie) {
            layout.idx1At = at;
            layout.idx1Bytes = head.size;
            break;
        }
        at = After(at, head.size);
    }
    if (!haveHeader) {
        why = "its header list could not be read";
        return false;
    }
    if (!haveMovie) {
        why = riffEnd > input.Size() ? "the file ends before its movie data"
                                     : "its first RIFF holds no LIST 'movi'";
        return false;
    }
    layout.parts.push_back(first);

    // OpenDML parts, each a RIFF 'AVIX' right after the one before.
    at = riffEnd + (riffEnd & 1);
    while (layout.parts.size() < kMaxParts) {
        Head head;
        if (!ReadHead(input, at, head) || head.id != kRiff || head.type != kExtensionForm) break;
        PartLayout part{.riffAt = at, .riffEnd = at + 8 + std::uint64_t(head.size)};
        bool found = false;
        std::uint64_t child = at + 12;
        for (int n = 0; n < kMaxPartChunks && child + 12 <= part.riffEnd; ++n) {
            Head inner;
            if (!ReadHead(input, child, inner)) break;
            if (inner.id == kList && inner.type == kMovieList) {
                part.moviAt = child;
                part.moviEnd = MovieEnd(child, inner.size, part.riffEnd);
                found = true;
                break;
            }
            child = After(child, inner.size);
        }
        if (!found) break;
        layout.parts.push_back(part);
        at = part.riffEnd + (part.riffEnd & 1);
    }
    return true;
}

}  // namespace fennix::repair
