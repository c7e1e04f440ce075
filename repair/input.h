// Where the repair reads the damaged file from: an open file, or bytes in
// memory for the tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "streams/read_only_file.h"

namespace fennix::repair {

class Input {
public:
    virtual ~Input() = default;
    virtual std::uint64_t Size() const = 0;
    // Fills all of `out` from `offset`; false when that many bytes cannot be read.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class MemoryInput final : public Input {
public:
    explicit MemoryInput(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> m_bytes;
};

class FileInput final : public Input {
public:
    explicit FileInput(ReadOnlyFile& file) : m_file(file) {}
    std::uint64_t Size() const override { return m_file.Size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return m_file.ReadAt(offset, out);
    }

private:
    ReadOnlyFile& m_file;
};

// Reads forward through a window of the input, so that the many small chunk
// headers of the movie data cost one large read per window, and the chunks'
// data is handed on straight from it.
class WindowReader {
public:
    static constexpr std::size_t kDefaultWindow = std::size_t(4) << 20;

    explicit WindowReader(Input& input, std::size_t window = kDefaultWindow)
        : m_input(input), m_capacity(window) {}

    std::uint64_t Size() const { return m_input.Size(); }

    // Up to `most` bytes from `at` (fewer at the end of the window or the
    // file, never none unless `at` is at the end or the read fails); the view
    // lasts until the next call.
    std::span<const std::uint8_t> View(std::uint64_t at, std::size_t most);

    // Fills all of `out` from `at`; false past the end of the file or on a failed read.
    bool Read(std::uint64_t at, std::span<std::uint8_t> out);

    // Whether a read inside the file failed (not merely its end).
    bool Failed() const { return m_failed; }

private:
    bool Fill(std::uint64_t at);

    Input& m_input;
    std::size_t m_capacity;
    std::unique_ptr<std::uint8_t[]> m_window;
    std::uint64_t m_start = 0;
    std::size_t m_size = 0;
    bool m_failed = false;
};

}  // namespace fennix::repair
