// Fixed-size records written in order and read back in order: the entries of
// an index that must follow the data it describes. The first ones stay in
// memory; past that they go to a scratch file, so memory stays the same
// whatever the file's length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

namespace fennix::repair {

// Opens an empty scratch file for reading and writing, or returns nullptr.
using ScratchOpener = std::function<std::FILE*()>;

class RecordSpool {
public:
    // Holds up to `memoryBytes` of records in memory.
    RecordSpool(std::size_t recordBytes, std::size_t memoryBytes, ScratchOpener opener)
        : m_recordBytes(recordBytes),
          m_memoryBytes(std::max(memoryBytes, recordBytes)),
          m_opener(std::move(opener)) {}
    ~RecordSpool();
    RecordSpool(const RecordSpool&) = delete;
    RecordSpool& operator=(const RecordSpool&) = delete;

    // False when the scratch file cannot be written.
    bool Add(std::span<const std::uint8_t> record);
    std::uint64_t Count() const { return m_count; }

    // Hands the records out in order, whole records in each block; false when
    // `take` returns false or the scratch file cannot be read.
    bool ForEach(const std::function<bool(std::span<const std::uint8_t>)>& take);

    void Clear();

private:
    bool Spill();

    std::size_t m_recordBytes;
    std::size_t m_memoryBytes;
    ScratchOpener m_opener;
    std::vector<std::uint8_t> m_memory;
    std::FILE* m_scratch = nullptr;
    bool m_noScratch = false;  // none could be opened: memory it is
    std::uint64_t m_count = 0;
    std::uint64_t m_spilled = 0;  // bytes in the scratch file
};

}  // namespace fennix::repair
