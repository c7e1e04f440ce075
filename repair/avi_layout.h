// Where the parts of an AVI file lie: the header fields that the repair sets,
// each RIFF part's movie list, the old indexes. Only chunk headers and the
// header list are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repair/input.h"
#include "result/result.h"
#include "streams/byte_source.h"

namespace fennix::repair {

// The repair's input as the reader core reads it.
class InputSource final : public ByteSource {
public:
    explicit InputSource(Input& input) : m_input(input) {}
    std::uint64_t Size() const override { return m_input.Size(); }

private:
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return m_input.ReadAt(offset, out);
    }
    Input& m_input;
};

struct StreamLayout {
    std::uint64_t strhData = 0;   // offset of the 'strh' data
    std::uint32_t strhBytes = 0;  // its size
    std::uint64_t indxData = 0;   // offset of the 'indx' data; 0 when the stream has none
    std::uint32_t indxBytes = 0;
};

// One RIFF part: the first RIFF 'AVI ' or an OpenDML RIFF 'AVIX'.
struct PartLayout {
    std::uint64_t riffAt = 0;
    std::uint64_t riffEnd = 0;  // as declared: may lie past the end of the file
    std::uint64_t moviAt = 0;   // the LIST 'movi' header
    std::uint64_t moviEnd = 0;  // as declared, clipped to the RIFF's end
    std::uint64_t DataAt() const { return moviAt + 12; }
};

struct AviLayout {
    std::uint64_t avihData = 0;  // 0 when 'avih' is missing or short
    std::uint64_t dmlhData = 0;  // the OpenDML total frame count; 0 when there is none
    std::uint64_t hdrlEnd = 0;
    std::vector<StreamLayout> streams;  // one per 'strl', in order
    std::vector<PartLayout> parts;      // the first one always, with its movie list
    std::uint64_t idx1At = 0;           // the 'idx1' chunk header; 0 when there is none
    std::uint32_t idx1Bytes = 0;        // its declared size
};

// The most RIFF parts followed; a 1 TiB file has about a thousand.
inline constexpr std::size_t kMaxParts = 4096;

// Reads the layout of the AVI file in `input`, whose header the reader has
// accepted. A failure says why it cannot be repaired: no movie list in the
// first RIFF, or the file ends before its data.
Result<void> ReadLayout(Input& input, AviLayout& layout);

}  // namespace fennix::repair
