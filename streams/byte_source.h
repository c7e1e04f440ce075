// Where a header reader's bytes come from: an open file or a caller's
// buffer. Counts what is read, and how many reads it took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace fennix {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;

    // Fills all of `out` from `offset`; false when that many bytes cannot be read.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
        if (!Read(offset, out)) return false;
        m_bytesRead += out.size();
        ++m_reads;
        return true;
    }

    // The `size` bytes at `offset` when the source holds them in memory,
    // without copying; empty otherwise. Valid while the source lives.
    std::span<const std::uint8_t> Held(std::uint64_t offset, std::size_t size) {
        const std::span<const std::uint8_t> held = Hold(offset, size);
        m_bytesRead += held.size();
        return held;
    }

    // What was read: from the system for a file, from the buffer otherwise.
    virtual std::uint64_t BytesRead() const { return m_bytesRead; }
    // How many times ReadAt read.
    std::uint64_t Reads() const { return m_reads; }

private:
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    virtual std::span<const std::uint8_t> Hold(std::uint64_t, std::size_t) { return {}; }

    std::uint64_t m_bytesRead = 0;
    std::uint64_t m_reads = 0;
};

// A whole file image held in memory: a test's, a fuzzer's, or the bytes
// already read to recognise a file.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const override { return m_bytes.size(); }

private:
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset) return false;
        if (!out.empty()) std::memcpy(out.data(), m_bytes.data() + offset, out.size());
        return true;
    }
    std::span<const std::uint8_t> Hold(std::uint64_t offset, std::size_t size) override {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset) return {};
        return m_bytes.subspan(std::size_t(offset), size);
    }

    std::span<const std::uint8_t> m_bytes;
};

}  // namespace fennix
