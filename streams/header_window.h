// Reads a container's header through one window of kReadWindowBytes, and no
// more in all than a budget: what lies near the last read comes from memory,
// a jump far off reads only what it asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "streams/avi_header.h"

namespace fennix {

// The most an MP4 or Matroska header walk reads; real headers read a few
// hundred kilobytes at most, however large their tables.
inline constexpr std::uint64_t kMaxHeaderReadBytes = 8u << 20;

class HeaderWindow {
public:
    HeaderWindow(ByteSource& source, std::uint64_t budget = kMaxHeaderReadBytes);

    std::uint64_t Size() const { return m_source.Size(); }

    // Fills all of `out` from `offset`. Bytes not in the window are read
    // with the window refilled from `offset` up to `limit` (clipped to the
    // file's end and the window's size), so a walk inside an element passes
    // that element's end and a far jump passes offset + out.size(). False
    // when the bytes lie past the file's end, the budget would be passed, or
    // the read fails.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out, std::uint64_t limit);

    bool OverBudget() const { return m_overBudget; }
    // Whether a read inside the file failed, which no size check foresees.
    bool Failed() const { return m_failed; }

private:
    ByteSource& m_source;
    std::uint64_t m_budget;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_start = 0;
    std::size_t m_size = 0;
    bool m_overBudget = false;
    bool m_failed = false;
};

// Big-endian loads, as ISO base media and EBML store their numbers.
inline std::uint16_t LoadBe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline std::uint32_t LoadBe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}
inline std::uint64_t LoadBe64(const std::uint8_t* p) {
    return std::uint64_t(LoadBe32(p)) << 32 | LoadBe32(p + 4);
}

}  // namespace fennix
