#include "streams/container_header.h"

#include <algorithm>
#include <array>

#include "streams/mkv_header.h"
#include "streams/mp4_header.h"

namespace fennix {
namespace {

// Serves the bytes already read to recognise the file from memory, so the
// reader that follows reads them once in all.
class RecognisedSource final : public ByteSource {
public:
    RecognisedSource(ByteSource& source, std::span<const std::uint8_t> head)
        : m_source(source), m_head(head) {}
    std::uint64_t Size() const override { return m_source.Size(); }

private:
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return m_head.ReadAt(offset, out) || m_source.ReadAt(offset, out);
    }
    std::span<const std::uint8_t> Hold(std::uint64_t offset, std::size_t size) override {
        return m_source.Held(offset, size);
    }

    ByteSource& m_source;
    MemorySource m_head;
};

}  // namespace

ReadStatus ParseMediaHeader(ByteSource& source, MediaHeader& header) {
    // As many bytes as the RIFF header, which the AVI reader takes first.
    std::array<std::uint8_t, 12> bytes{};
    const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes.size(), source.Size()));
    const std::span<const std::uint8_t> head(bytes.data(),
                                             source.ReadAt(0, std::span(bytes).first(n)) ? n : 0);
    RecognisedSource recognised(source, head);
    if (LooksLikeMatroska(head)) return ParseMatroskaHeader(recognised, header);
    if (LooksLikeMp4(head, source.Size())) return ParseMp4Header(recognised, header);
    return ParseAviHeader(recognised, header);
}

}  // namespace fennix
