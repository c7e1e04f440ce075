/*
 * Stores a folder's entry names end to end in character chunks, with one 32-bit reference per
 * entry in m_index. Sort reorders only the references, so an index given to Name, Kind or SetKind
 * may mean another entry afterwards. Views from Name point into the chunks and end with Clear.
 */
#include "lister/folder_names.h"

#include <algorithm>

namespace fennix::lister {

namespace {

constexpr unsigned kOffsetBits = 16;
constexpr std::size_t kChunkChars = std::size_t(1) << kOffsetBits;
constexpr std::size_t kFirstChunkChars = 512;
constexpr std::size_t kMaxChunks = std::size_t(1) << (32 - kOffsetBits);

// Compares two zero-terminated names as their strings compare.
bool Before(const NameChar* a, const NameChar* b) {
    using Traits = std::char_traits<NameChar>;
    while (*a != 0 && Traits::eq(*a, *b)) ++a, ++b;
    // Where one name ends first, its zero is compared, so ab sorts before abc.
    return Traits::lt(*a, *b);
}

}  // namespace

bool FolderNames::Add(NameView name, EntryKind kind) {
    // One more for the kind in front and one for the closing zero: a name of 5 takes 7.
    const std::size_t need = name.size() + 2;
    if (need > kChunkChars) return false;
    if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().size < need) {
        if (m_chunks.size() == kMaxChunks) return false;
        const std::size_t last = m_chunks.empty() ? 0 : m_chunks.back().capacity;
        Chunk chunk;
        chunk.capacity = std::clamp(last * 2, kFirstChunkChars, kChunkChars);
        chunk.chars.reset(new NameChar[chunk.capacity]);
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = m_chunks.back();
    NameChar* at = chunk.chars.get() + chunk.size;
    at[0] = NameChar(kind);
    std::copy(name.begin(), name.end(), at + 1);
    at[need - 1] = 0;
    // Chunk number in the high 16 bits, offset in the low ones: offset 10 in the third chunk gives
    // 2 * 65536 + 10 = 131082.
    m_index.push_back(std::uint32_t((m_chunks.size() - 1) << kOffsetBits | chunk.size));
    chunk.size += need;
    return true;
}

void FolderNames::Sort() {
    std::sort(m_index.begin(), m_index.end(),
              [this](std::uint32_t a, std::uint32_t b) { return Before(At(a) + 1, At(b) + 1); });
}

void FolderNames::Clear() {
    // Swapping with an empty vector also frees the storage that clear() would keep.
    std::vector<Chunk>().swap(m_chunks);
    std::vector<std::uint32_t>().swap(m_index);
}

const NameChar* FolderNames::At(std::uint32_t ref) const {
    return m_chunks[ref >> kOffsetBits].chars.get() + (ref & (kChunkChars - 1));
}

NameView FolderNames::Name(std::size_t i) const {
    return NameView(At(m_index[i]) + 1);
}

EntryKind FolderNames::Kind(std::size_t i) const {
    return EntryKind(At(m_index[i])[0]);
}

void FolderNames::SetKind(std::size_t i, EntryKind kind) {
    const std::uint32_t ref = m_index[i];
    m_chunks[ref >> kOffsetBits].chars[ref & (kChunkChars - 1)] = NameChar(kind);
}

}  // namespace fennix::lister
