// One folder's entries for the walk: every name in one arena, so a folder of
// a million entries costs its names' bytes and a few bytes each, not a
// string apiece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace fennix::lister {

using NameChar = std::filesystem::path::value_type;
using NameView = std::basic_string_view<NameChar>;

// What the folder says an entry is, links not followed.
enum class EntryKind : std::uint8_t { kFolder, kRegular, kLink, kOther, kUnknown };

class FolderNames {
public:
    // False when the name does not fit (longer than any file system allows,
    // or past the arena's 4 Gi characters).
    bool Add(NameView name, EntryKind kind);
    // Bytewise order of the names.
    void Sort();
    // Forgets every name and gives the memory back.
    void Clear();

    std::size_t Count() const { return m_index.size(); }
    NameView Name(std::size_t i) const;
    EntryKind Kind(std::size_t i) const;
    // Where the folder did not say, the walk finds out and keeps the answer.
    void SetKind(std::size_t i, EntryKind kind);

private:
    const NameChar* At(std::uint32_t ref) const;

    // An entry is its kind, its name and a terminating zero, in chunks that
    // grow from small (most folders are) to kChunkChars; a name is referred
    // to by chunk and offset in 32 bits.
    struct Chunk {
        std::unique_ptr<NameChar[]> chars;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    std::vector<Chunk> m_chunks;
    std::vector<std::uint32_t> m_index;
};

}  // namespace fennix::lister
