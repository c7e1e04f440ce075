/*
 * Collects fixed-size records in a memory buffer and moves them to a scratch file whenever there
 * is no room left for one more. Spilled bytes are therefore older than those in memory, and
 * ForEach restores the order of adding by reading the file first and the buffer second.
 */
#include "repair/record_spool.h"

#include <algorithm>

namespace fennix::repair {

RecordSpool::~RecordSpool() {
    if (m_scratch != nullptr) (void)std::fclose(m_scratch);
}

bool RecordSpool::Spill() {
    if (m_scratch == nullptr && !m_noScratch) {
        m_scratch = m_opener ? m_opener() : nullptr;
        // A failed open is remembered, so later calls do not try again and the buffer grows past
        // its limit instead.
        m_noScratch = m_scratch == nullptr;
    }
    if (m_scratch == nullptr) return true;  // held in memory after all
    if (std::fwrite(m_memory.data(), 1, m_memory.size(), m_scratch) != m_memory.size())
        return false;
    m_spilled += m_memory.size();
    m_memory.clear();
    return true;
}

bool RecordSpool::Add(std::span<const std::uint8_t> record) {
    if (m_memory.capacity() == 0) m_memory.reserve(std::min(m_memoryBytes, m_recordBytes * 1024));
    m_memory.insert(m_memory.end(), record.begin(), record.end());
    ++m_count;
    // Tests room for the next record: with 16-byte records and a 64-byte limit, the fourth Add
    // spills, since 64 + 16 exceeds 64.
    return m_memory.size() + m_recordBytes <= m_memoryBytes || Spill();
}

bool RecordSpool::ForEach(const std::function<bool(std::span<const std::uint8_t>)>& take) {
    if (m_spilled > 0) {
        if (std::fflush(m_scratch) != 0 || std::fseek(m_scratch, 0, SEEK_SET) != 0) return false;
        // Read back in small blocks: the memory held does not grow once records spill.
        constexpr std::size_t kReadBlock = std::size_t(64) << 10;
        // Rounded down to whole records, so that none is split between two calls of take.
        std::vector<std::uint8_t> block(
            std::max<std::size_t>(1, std::min(m_memoryBytes, kReadBlock) / m_recordBytes) *
            m_recordBytes);
        for (std::uint64_t left = m_spilled; left > 0;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, block.size()));
            if (std::fread(block.data(), 1, n, m_scratch) != n) return false;
            if (!take(std::span(block).first(n))) return false;
            left -= n;
        }
        // Back to the end, where a later Spill must append.
        if (std::fseek(m_scratch, 0, SEEK_END) != 0) return false;
    }
    return m_memory.empty() || take(m_memory);
}

void RecordSpool::Clear() {
    m_memory.clear();
    m_count = 0;
    m_spilled = 0;
    if (m_scratch != nullptr) {
        (void)std::fclose(m_scratch);
        m_scratch = nullptr;
    }
}

}  // namespace fennix::repair
