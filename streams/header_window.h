// Reads a container's header through one window of kReadWindowBytes, and no
// more in all than a budget: what lies near the last read comes from memory,
// a jump far off reads only what it asks for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "streams/byte_order.h"
#include "streams/byte_source.h"

namespace fennix {

// How much one read takes at most, past what the source holds in memory
// already (a file's first block). Parts that lie closer together are read in
// one read, since a read costs as much as copying some ten kilobytes; what
// lies farther off (the megabytes of index space a writer may reserve, media
// data) is never read.
inline constexpr std::size_t kReadWindowBytes = 64u << 10;

// The most a header walk reads; real headers read a few hundred kilobytes at
// most, however large their tables.
inline constexpr std::uint64_t kMaxHeaderReadBytes = 8u << 20;

class HeaderWindow {
public:
    HeaderWindow(ByteSource& source, std::uint64_t budget = kMaxHeaderReadBytes);

    std::uint64_t Size() const { return m_source.Size(); }

    // Fills all of `out` from `offset`. Bytes the source holds in memory come
    // from there; others not in the window are read with the window refilled
    // from `offset` up to `limit` (clipped to the file's end and the window's
    // size), so a walk inside an element passes that element's end and a far
    // jump passes offset + out.size(). False when the bytes lie past the
    // file's end, the budget would be passed, or the read fails.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out, std::uint64_t limit) {
        // Here, where the walk's small reads inline: most of them lie in the held block.
        if (offset < m_held.size() && out.size() <= m_held.size() - offset) {
            std::copy_n(m_held.begin() + std::ptrdiff_t(offset), out.size(), out.begin());
            return true;
        }
        return ReadFromSource(offset, out, limit);
    }

    // The `n` bytes from `offset` (at most kReadWindowBytes) where they lie
    // in memory: the source's, or the window refilled from `offset`, so a
    // window's worth is seen without copying it out. Valid until the next
    // read. Empty when Read would fail.
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t n);

    bool OverBudget() const { return m_overBudget; }
    // Whether a read inside the file failed, which no size check foresees.
    bool Failed() const { return m_failed; }
    // Where the first failed read started.
    std::uint64_t FailedAt() const { return m_failedAt; }
    std::uint64_t Budget() const { return m_budget; }

private:
    bool ReadFromSource(std::uint64_t offset, std::span<std::uint8_t> out, std::uint64_t limit);
    bool Fail(std::uint64_t offset);

    ByteSource& m_source;
    std::uint64_t m_budget;
    // The file's size and the first bytes the source holds, asked once: a
    // header walk reads a few bytes at a time, most of them from there.
    bool m_sourceKnown = false;
    std::uint64_t m_fileSize = 0;
    std::span<const std::uint8_t> m_held;
    std::vector<std::uint8_t> m_window;  // kReadWindowBytes once first needed
    std::uint64_t m_start = 0;
    std::size_t m_size = 0;
    bool m_overBudget = false;
    bool m_failed = false;
    std::uint64_t m_failedAt = 0;
};

}  // namespace fennix
