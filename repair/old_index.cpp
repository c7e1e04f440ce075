#include "repair/old_index.h"

#include <algorithm>
#include <array>

#include "repair/riff.h"

namespace fennix::repair {
namespace {

constexpr std::uint32_t kKeyFrameFlag = 0x10;
constexpr std::size_t kWindow = 64u << 10;

}  // namespace

OldIndex::OldIndex(Input& input, std::uint64_t data, std::uint32_t size, std::uint64_t moviAt)
    : m_reader(input, kWindow),
      m_at(data),
      m_end(std::min(data + size, input.Size())),
      m_moviAt(moviAt) {}

bool OldIndex::Load() {
    if (m_loaded) return true;
    std::array<std::uint8_t, 16> bytes{};
    if (m_end < m_at || m_end - m_at < 16 || !m_reader.Read(m_at, bytes)) return false;
    m_at += 16;
    m_entry = {LoadU32(bytes.data()), LoadU32(bytes.data() + 4), LoadU32(bytes.data() + 8),
               LoadU32(bytes.data() + 12)};
    m_loaded = true;
    return true;
}

// Writers count offsets from the 'movi' code or from the file's start; the
// first entry that names a chunk tells which.
bool OldIndex::ChooseBase(std::uint64_t firstAt) {
    const std::uint64_t relative = m_moviAt + 8;
    if (relative + m_entry.offset == firstAt)
        m_base = relative;
    else if (m_entry.offset == firstAt)
        m_base = 0;
    else if (m_entry.offset < firstAt)
        m_base = relative;
    else
        m_base = 0;
    return true;
}

std::optional<bool> OldIndex::KeyFlag(std::uint64_t at, std::uint32_t id, std::uint32_t size) {
    while (Load()) {
        if (!m_base) ChooseBase(at);
        const std::uint64_t entryAt = *m_base + m_entry.offset;
        if (entryAt > at) return std::nullopt;
        m_loaded = false;
        if (entryAt == at && m_entry.id == id && m_entry.size == size)
            return (m_entry.flags & kKeyFrameFlag) != 0;
        if (StreamNumber(m_entry.id) >= 0) m_missed = true;
        if (entryAt == at) return std::nullopt;
    }
    return std::nullopt;
}

bool OldIndex::Fits() {
    if (m_missed) return false;
    while (Load()) {
        m_loaded = false;
        if (StreamNumber(m_entry.id) >= 0) return false;
    }
    return true;
}

}  // namespace fennix::repair
