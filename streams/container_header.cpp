#include "streams/container_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "streams/asf_header.h"
#include "streams/avi_header.h"
#include "streams/flv_header.h"
#include "streams/mkv_header.h"
#include "streams/mp4_header.h"
#include "streams/ogg_header.h"
#include "streams/ps_header.h"
#include "streams/ts_header.h"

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

// The containers told by more than 12 bytes: a transport stream's sync
// shows only over a few packets. `head` holds the file's first bytes as far
// as they were read.
std::optional<ReadStatus> OtherContainer(ByteSource& source, std::span<const std::uint8_t> head,
                                         MediaHeader& header) {
    RecognisedSource recognised(source, head);
    if (LooksLikeAsf(head)) return ParseAsfHeader(recognised, header);
    if (LooksLikeFlv(head)) return ParseFlvHeader(recognised, header);
    if (LooksLikeOgg(head)) return ParseOggHeader(recognised, header);
    if (LooksLikeMpegPs(head)) return ParseMpegPsHeader(recognised, header);
    if (LooksLikeMpegTs(head)) return ParseMpegTsHeader(recognised, header);
    return std::nullopt;
}

}  // namespace

ReadStatus ParseMediaHeader(ByteSource& source, MediaHeader& header) {
    // As many bytes as the RIFF header, which the AVI reader takes first;
    // more only for the containers that need them to be told, and each byte
    // read once.
    std::array<std::uint8_t, 1024> bytes{};
    constexpr std::size_t kRiffHeaderBytes = 12;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(kRiffHeaderBytes, source.Size()));
    std::span<const std::uint8_t> head(bytes.data(),
                                       source.ReadAt(0, std::span(bytes).first(n)) ? n : 0);
    {
        RecognisedSource recognised(source, head);
        if (LooksLikeMatroska(head)) return ParseMatroskaHeader(recognised, header);
        if (LooksLikeMp4(head, source.Size())) return ParseMp4Header(recognised, header);
    }
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 && head.size() == kRiffHeaderBytes) {
        const std::size_t more =
            std::size_t(std::min<std::uint64_t>(bytes.size(), source.Size())) - head.size();
        if (source.ReadAt(head.size(), std::span(bytes).subspan(head.size(), more)))
            head = std::span<const std::uint8_t>(bytes.data(), head.size() + more);
        if (const auto parse = OtherContainer(source, head, header)) return *parse;
    }
    RecognisedSource recognised(source, head);
    return ParseAviHeader(recognised, header);
}

}  // namespace fennix
