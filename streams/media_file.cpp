/*
 * Turns a file on disk or an image in memory into a ByteSource and runs both through Parse, which
 * fills the object's streams, health, refusal and byte count. Each open starts with Release, so
 * nothing from an earlier file survives a failure. The source lives only for the open; what is
 * kept is owned by the object.
 */
#include "streams/media_file.h"

#include <utility>

#include "streams/avi_first_frame.h"
#include "streams/avi_header.h"
#include "streams/container_header.h"
#include "streams/mkv_first_block.h"
#include "streams/read_only_file.h"

namespace fennix {
namespace {

// Lets the parser read a ReadOnlyFile as a ByteSource. It borrows the file, which must outlive it.
class FileSource final : public ByteSource {
public:
    explicit FileSource(ReadOnlyFile& file) : m_file(file) {}
    std::uint64_t Size() const override { return m_file.Size(); }
    std::uint64_t BytesRead() const override { return m_file.BytesRead(); }

private:
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return m_file.ReadAt(offset, out);
    }
    std::span<const std::uint8_t> Hold(std::uint64_t offset, std::size_t size) override {
        return m_file.Held(offset, size);
    }

    ReadOnlyFile& m_file;
};

}  // namespace

MediaFile::~MediaFile() {
    Release();
}

ReadStatus MediaFile::Open(const std::filesystem::path& path) {
    return Open(FileLocation{path});
}

ReadStatus MediaFile::Open(const FileLocation& where) {
    Release();
    ReadOnlyFile file;
    if (const Result<void> opened = file.Open(where); !opened) {
        // The offset stays unset, so Text gives the message alone.
        m_refusal.check = opened.Message();
        return ReadStatus::kCannotOpen;
    }
    FileSource source(file);
    return Parse(source);
}

ReadStatus MediaFile::OpenBytes(std::span<const std::uint8_t> bytes) {
    Release();
    MemorySource source(bytes);
    return Parse(source);
}

ReadStatus MediaFile::Parse(ByteSource& source) {
    MediaHeader header;
    const ReadStatus status = ParseMediaHeader(source, header);
    // First frames are looked up only once the header is good, while the source is still there,
    // and before BytesRead is taken so their reads count.
    if (status == ReadStatus::kOk && header.health.container == Container::kAvi)
        KeepFirstVideoFrame(source, header.streams);
    if (status == ReadStatus::kOk && header.health.container == Container::kMatroska)
        KeepFirstMatroskaFrames(source, header.streams);
    m_streams = std::move(header.streams);
    m_health = header.health;
    m_refusal = std::move(header.refusal);
    m_bytesRead = source.BytesRead();
    m_open = status == ReadStatus::kOk;
    return status;
}

// The pointer is into m_streams, so the next open or Release invalidates it.
const StreamInfo* MediaFile::GetStream(std::size_t index) const {
    return m_open && index < m_streams.size() ? &m_streams[index] : nullptr;
}

void MediaFile::Release() {
    m_open = false;
    m_streams.clear();
    m_health = FileHealth{};
    m_refusal = ReadRefusal{};
    m_bytesRead = 0;
}

// Tests whether an offset is present, not its value, so offset 0 still prints "at byte 0".
std::string ReadRefusal::Text() const {
    return offset ? check + " at byte " + std::to_string(*offset) : check;
}

}  // namespace fennix
