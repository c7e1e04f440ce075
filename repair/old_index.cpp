/*
 * Finds key-frame flags by walking two ordered lists side by side: the index entries, read one at
 * a time, and the chunks the caller asks about. An entry lying past the chunk asked for stays
 * loaded for a later call, while earlier or equal ones are consumed. Calls must therefore come in
 * ascending file order.
 */
#include "repair/old_index.h"

#include <algorithm>
#include <array>

#include "streams/riff_codes.h"

namespace fennix::repair {

using namespace riff;

namespace {

constexpr std::uint32_t kKeyFrameFlag = 0x10;
constexpr std::size_t kWindow = 64u << 10;

}  // namespace

OldIndex::OldIndex(Input& input, std::uint64_t data, std::uint32_t size, std::uint64_t moviAt)
    : m_reader(input, kWindow),
      m_at(data),
      m_end(std::min(data + size, input.Size())),
      m_moviAt(moviAt) {}

// Returns at once while an entry is still held; clearing m_loaded is what consumes it. A tail
// under 16 bytes ends the index.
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
    // The 'movi' code lies 8 bytes into the list: with the list at 1000, a first chunk at 1012 has
    // offset 4 from the code, or 1012 from the file's start.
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
        // Reached by entries passed over and by those differing in id or size; only a stream's
        // count against Fits.
        if (StreamNumber(m_entry.id) >= 0) m_missed = true;
        if (entryAt == at) return std::nullopt;
    }
    return std::nullopt;
}

// Consumes the entries left, so it belongs after the last KeyFlag call.
bool OldIndex::Fits() {
    if (m_missed) return false;
    while (Load()) {
        m_loaded = false;
        if (StreamNumber(m_entry.id) >= 0) return false;
    }
    return true;
}

}  // namespace fennix::repair

namespace fennix::repair {

OldPartIndex::OldPartIndex(Input& input, std::uint64_t at) : m_reader(input, 4096) {
    std::array<std::uint8_t, 32> head{};
    // On an early return m_at and m_end stay 0, so KeyFlag finds no entries.
    if (!m_reader.Read(at, head)) return;
    // Two longs an entry, an index of chunks.
    if ((LoadU32(head.data()) & 0xFFFF) != SuffixCode("ix") || head[8] != 2 || head[11] != 1)
        return;
    const std::uint64_t declared = at + 8 + LoadU32(head.data() + 4);
    const std::uint64_t used = at + 32 + std::uint64_t(LoadU32(head.data() + 12)) * 8;
    m_base = LoadU64(head.data() + 20);
    m_at = at + 32;
    m_end = std::min({declared, used, input.Size()});
}

std::optional<bool> OldPartIndex::KeyFlag(std::uint64_t at, std::uint32_t size) {
    // These entries point at a chunk's data, past its 8-byte header.
    const std::uint64_t data = at + 8;
    for (;;) {
        if (!m_loaded) {
            std::array<std::uint8_t, 8> e{};
            if (m_end < m_at || m_end - m_at < 8 || !m_reader.Read(m_at, e)) return std::nullopt;
            m_at += 8;
            m_offset = LoadU32(e.data());
            m_size = LoadU32(e.data() + 4);
            m_loaded = true;
        }
        const std::uint64_t entryAt = m_base + m_offset;
        if (entryAt > data) return std::nullopt;
        m_loaded = false;
        // The size's top bit marks a frame that is not key: 0x80000400 means 1024 bytes, not key.
        if (entryAt == data && (m_size & 0x7FFFFFFFu) == size) return (m_size & 0x80000000u) == 0;
        if (entryAt == data) return std::nullopt;
    }
}

}  // namespace fennix::repair
