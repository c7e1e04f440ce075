/*
 * Serves reads of the input from memory or through a single buffer. Read loops over View, View
 * calls Fill when the position lies outside the window, and Fill replaces the whole window, which
 * is why an earlier view does not outlast it.
 */
#include "repair/input.h"

#include <algorithm>
#include <cstring>

namespace fennix::repair {

bool MemoryInput::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Subtracting from the size, once the offset is known to be inside, avoids a sum that could
    // wrap around.
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), m_bytes.data() + offset, out.size());
    return true;
}

bool WindowReader::Fill(std::uint64_t at) {
    if (!m_window) m_window = std::make_unique<std::uint8_t[]>(m_capacity);
    const std::uint64_t size = m_input.Size();
    m_start = at;
    m_size = at >= size ? 0 : std::size_t(std::min<std::uint64_t>(m_capacity, size - at));
    if (m_size == 0) return false;
    if (!m_input.ReadAt(at, std::span(m_window.get(), m_size))) {
        // An empty window makes the next View read again rather than hand out stale bytes;
        // m_failed stays set.
        m_size = 0;
        m_failed = true;
        return false;
    }
    return true;
}

std::span<const std::uint8_t> WindowReader::View(std::uint64_t at, std::size_t most) {
    if (at < m_start || at - m_start >= m_size) {
        if (!Fill(at)) return {};
    }
    const std::size_t from = std::size_t(at - m_start);
    return {m_window.get() + from, std::min(most, m_size - from)};
}

bool WindowReader::Read(std::uint64_t at, std::span<std::uint8_t> out) {
    // A range wider than the window takes several turns, so `out` may be partly filled when this
    // returns false.
    while (!out.empty()) {
        const std::span<const std::uint8_t> got = View(at, out.size());
        if (got.empty()) return false;
        std::memcpy(out.data(), got.data(), got.size());
        out = out.subspan(got.size());
        at += got.size();
    }
    return true;
}

}  // namespace fennix::repair
