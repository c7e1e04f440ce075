// The key-frame flags of the damaged file's own 'idx1', read forward beside
// the movie data through a small window of its own, so that an index of any
// length costs no memory. Entries that do not name the chunk found at their
// offset (a garbled index) give no flag.
#pragma once

#include <cstdint>
#include <optional>

#include "repair/input.h"

namespace fennix::repair {

class OldIndex {
public:
    // The 'idx1' data lies at `data` with `size` bytes as declared (the file
    // may end inside it); the movie list's header is at `moviAt`.
    OldIndex(Input& input, std::uint64_t data, std::uint32_t size, std::uint64_t moviAt);

    // The key flag that the index gives the chunk at `at` with `id` and `size`,
    // when an entry names exactly that chunk. Calls come in file order.
    std::optional<bool> KeyFlag(std::uint64_t at, std::uint32_t id, std::uint32_t size);

    // Whether every entry of a stream's chunk met a chunk so far, and none is
    // left past the last chunk asked for: the index fits the data.
    bool Fits();

private:
    bool Load();  // the next entry into m_entry; false at the end
    bool ChooseBase(std::uint64_t firstAt);

    struct Entry {
        std::uint32_t id = 0, flags = 0, offset = 0, size = 0;
    };
    WindowReader m_reader;
    std::uint64_t m_at;
    std::uint64_t m_end;
    std::uint64_t m_moviAt;
    std::optional<std::uint64_t> m_base;  // what entry offsets count from
    Entry m_entry;
    bool m_loaded = false;
    bool m_missed = false;  // an entry of a stream's chunk met no chunk
};

}  // namespace fennix::repair

namespace fennix::repair {

// The key-frame flags of one stream's OpenDML index ('ix##') of one RIFF
// part, read forward beside that part's movie data.
class OldPartIndex {
public:
    // The 'ix##' chunk's header lies at `at`.
    OldPartIndex(Input& input, std::uint64_t at);

    // The flag of the chunk whose header is at `at`, with `size` bytes of data.
    std::optional<bool> KeyFlag(std::uint64_t at, std::uint32_t size);

private:
    WindowReader m_reader;
    std::uint64_t m_at = 0, m_end = 0;  // the entries not read yet
    std::uint64_t m_base = 0;
    std::uint32_t m_offset = 0, m_size = 0;  // the entry read ahead
    bool m_loaded = false;
};

}  // namespace fennix::repair
