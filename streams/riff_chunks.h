// RIFF chunks through the reader core: a chunk's header at the top level,
// and the chunks of a list, for the header reader and the repair's layout.
#pragma once

#include <algorithm>
#include <cstdint>

#include "streams/header_reader.h"
#include "streams/riff_codes.h"

namespace fennix::riff {

struct ChunkHead {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint32_t type = 0;  // a list's or a RIFF's type; 0 when the file ends first
};

// Reads the chunk header at `at` and, when the file holds them, the four
// bytes after it. Only those 12 bytes are read. False when the file ends first
// or the read fails.
inline bool ReadChunkHead(HeaderReader& reader, std::uint64_t at, ChunkHead& head) {
    const std::uint64_t fileSize = reader.FileSize();
    if (at > fileSize || fileSize - at < kChunkHeaderBytes) return false;
    Cursor c = reader.At(at, std::min<std::uint64_t>(fileSize, at + kListHeaderBytes));
    head.type = 0;
    return c.Le32(head.id) && c.Le32(head.size) && (c.Remaining() < 4 || c.Le32(head.type));
}

// Where the chunk after one of `size` bytes at `at` starts: past its pad byte.
constexpr std::uint64_t After(std::uint64_t at, std::uint32_t size) {
    return at + kChunkHeaderBytes + size + (size & 1);
}

// Visits each whole chunk of the list data in [from, end) as a Node (its id
// as the type) until one overruns the list, which ends the walk quietly.
template <typename Visit>
void EachChunk(HeaderReader& reader, std::uint64_t from, std::uint64_t end, Visit&& visit) {
    const auto head = [&](std::uint64_t at, Node& chunk) {
        Cursor c = reader.At(at, end);
        std::uint32_t size = 0;
        if (!c.Le32(chunk.type) || !c.Le32(size) || size > c.Remaining())
            return ReadStatus::kRefused;
        chunk.at = at;
        chunk.data = at + kChunkHeaderBytes;
        chunk.end = chunk.data + size;
        chunk.next = std::min(After(at, size), end);
        return ReadStatus::kOk;
    };
    const auto each = [&](const Node& chunk) {
        visit(chunk);
        return ReadStatus::kOk;
    };
    EachChild(reader, from, end, kChunkHeaderBytes, ChildLimit{}, "", head, each);
}

}  // namespace fennix::riff
