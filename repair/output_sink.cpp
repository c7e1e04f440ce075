/*
 * Keeps the copy in a growing vector, refusing whole any write that does not fit.
 */
#include "repair/output_sink.h"

#include <algorithm>

namespace fennix::repair {

bool MemoryOutput::Append(std::span<const std::uint8_t> bytes) {
    // Subtracting cannot wrap, as the size never passes m_limit; a sum could overflow.
    if (bytes.size() > m_limit - m_bytes.size()) return false;
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return true;
}

bool MemoryOutput::PatchAt(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    if (at > m_bytes.size() || bytes.size() > m_bytes.size() - at) return false;
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + std::ptrdiff_t(at));
    return true;
}

}  // namespace fennix::repair
