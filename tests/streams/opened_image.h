// Test helper: a built image opened as the dialog and the lister open a
// file, what it shows, and a disk that fails part way.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "streams/byte_source.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

namespace fennix {

inline void PrintTo(const StreamRow& r, std::ostream* os) {
    *os << '{' << r.type << '|' << r.handler << '|' << r.rate << '|' << r.scale << '|' << r.length
        << '}';
}

namespace images {

inline std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

struct Opened {
    ReadStatus status;
    StreamTable table;
    FileHealth health;
    std::uint64_t bytesRead;
    std::vector<StreamInfo> streams;
};

inline Opened OpenImage(const std::vector<std::uint8_t>& bytes) {
    MediaFile file;
    const ReadStatus status = file.OpenBytes(bytes);
    Opened opened{status, BuildStreamTable(file), file.Health(), file.BytesRead(), {}};
    for (std::size_t i = 0; i < file.StreamCount(); ++i)
        opened.streams.push_back(*file.GetStream(i));
    return opened;
}

// A disk that fails every read reaching `badFrom`.
class FailingSource final : public ByteSource {
public:
    FailingSource(const std::vector<std::uint8_t>& bytes, std::uint64_t badFrom)
        : m_bytes(bytes), m_bad(badFrom) {}
    std::uint64_t Size() const override { return m_bytes.size(); }

private:
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset + out.size() > m_bad) return false;
        return MemorySource(m_bytes).ReadAt(offset, out);
    }
    const std::vector<std::uint8_t>& m_bytes;
    std::uint64_t m_bad;
};

// A source that holds nothing in memory, as a file past its first block:
// every byte the reader takes is a read.
class UnheldSource final : public ByteSource {
public:
    explicit UnheldSource(ByteSource& inner) : m_inner(inner) {}
    std::uint64_t Size() const override { return m_inner.Size(); }

private:
    bool Read(std::uint64_t at, std::span<std::uint8_t> out) override {
        return m_inner.ReadAt(at, out);
    }
    ByteSource& m_inner;
};

}  // namespace images
}  // namespace fennix
