/*
 * Serves header reads from the cheapest place that has the bytes: the block the source already
 * holds, then one reusable window, then a fresh read of the source. ReadFromSource copies bytes
 * out and reads ahead, while View lends them in place. Both share the window and the budget, so
 * either call may move the window the other filled.
 */
#include "streams/header_window.h"

#include <algorithm>

#include "streams/read_only_file.h"

namespace fennix {

HeaderWindow::HeaderWindow(ByteSource& source, std::uint64_t budget)
    : m_source(source), m_budget(budget) {}

bool HeaderWindow::ReadFromSource(std::uint64_t offset, std::span<std::uint8_t> out,
                                  std::uint64_t limit) {
    if (!m_sourceKnown) {
        m_sourceKnown = true;
        m_fileSize = m_source.Size();
        m_held =
            m_source.Held(0, std::size_t(std::min<std::uint64_t>(m_fileSize, kFirstBlockBytes)));
    }
    const std::uint64_t size = m_fileSize;
    // Written as a subtraction so a huge offset cannot wrap; it also keeps offset + out.size()
    // below from overflowing.
    if (offset > size || out.size() > size - offset) return false;
    if (offset < m_held.size() && out.size() <= m_held.size() - offset) {
        std::copy_n(m_held.begin() + std::ptrdiff_t(offset), out.size(), out.begin());
        return true;
    }
    if (const auto held = m_source.Held(offset, out.size()); held.size() == out.size()) {
        std::copy(held.begin(), held.end(), out.begin());
        return true;
    }
    while (!out.empty()) {
        if (offset >= m_start && offset - m_start < m_size) {
            const std::size_t at = std::size_t(offset - m_start);
            const std::size_t n = std::min(out.size(), m_size - at);
            std::copy_n(m_window.begin() + std::ptrdiff_t(at), n, out.begin());
            offset += n;
            out = out.subspan(n);
            continue;
        }
        // With offset 1000, 8 bytes asked and limit 5000, this reads 4000 bytes, if the file is
        // that long.
        std::uint64_t want = std::max<std::uint64_t>(limit, offset + out.size());
        want = std::min({want, size, offset + kReadWindowBytes}) - offset;
        if (want < out.size()) want = out.size();  // larger than the window: read it whole
        // Testing want first keeps the subtraction from wrapping. BytesRead is the source's own
        // total, so reads made outside this window count too.
        if (want > m_budget || m_source.BytesRead() > m_budget - want) {
            m_overBudget = true;
            return false;
        }
        if (want > kReadWindowBytes) {
            if (m_source.ReadAt(offset, out)) return true;
            return Fail(offset);
        }
        if (m_window.size() < kReadWindowBytes) m_window.resize(kReadWindowBytes);
        m_start = offset;
        m_size = std::size_t(want);
        if (!m_source.ReadAt(offset, std::span(m_window.data(), m_size))) {
            // The buffer may be partly overwritten, so an empty window stops later reads from
            // matching it.
            m_size = 0;
            return Fail(offset);
        }
    }
    return true;
}

std::span<const std::uint8_t> HeaderWindow::View(std::uint64_t offset, std::size_t n) {
    const std::uint64_t size = m_source.Size();
    if (n == 0 || n > kReadWindowBytes || offset > size || n > size - offset) return {};
    if (const auto held = m_source.Held(offset, n); held.size() == n) return held;
    // A partial overlap is a miss: with bytes 0 to 99 in the window, View(90, 20) refills from 90.
    const bool inWindow =
        offset >= m_start && offset - m_start <= m_size && m_size - (offset - m_start) >= n;
    if (!inWindow) {
        if (n > m_budget || m_source.BytesRead() > m_budget - n) {
            m_overBudget = true;
            return {};
        }
        if (m_window.size() < kReadWindowBytes) m_window.resize(kReadWindowBytes);
        m_start = offset;
        m_size = n;
        if (!m_source.ReadAt(offset, std::span(m_window.data(), n))) {
            m_size = 0;
            Fail(offset);
            return {};
        }
    }
    return std::span<const std::uint8_t>(m_window).subspan(std::size_t(offset - m_start), n);
}

// Keeps the first failure's offset; later ones leave it alone.
bool HeaderWindow::Fail(std::uint64_t offset) {
    if (!m_failed) m_failedAt = offset;
    m_failed = true;
    return false;
}

}  // namespace fennix
