// Builds AVI file images for tests: RIFF chunk trees, and whole files with
// chosen streams, extra chunks and sizes that do not hold together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fennix::fixtures {

using Bytes = std::vector<std::uint8_t>;

// The first four bytes of `code` as a little-endian code, zero-filled.
std::uint32_t FourCc(std::string_view code);

// A RIFF chunk: a leaf with `data`, or (when `listType` is set) a RIFF or
// LIST chunk whose data is the list type followed by `children`.
struct Chunk {
    std::string id;
    std::optional<std::string> listType;
    Bytes data;
    std::vector<Chunk> children;
    std::optional<std::uint32_t> declaredSize;  // written in place of the true size
};

Chunk Leaf(std::string_view id, Bytes data);
Chunk Junk(std::size_t bytes);
Chunk List(std::string_view type, std::vector<Chunk> children);
Chunk Riff(std::string_view form, std::vector<Chunk> children);

// The chunk as it lies in a file, with a pad byte after odd-sized data.
Bytes Serialize(const Chunk& chunk);

struct StreamSpec {
    std::uint32_t type = FourCc("vids");
    std::uint32_t handler = FourCc("DIVX");
    std::uint32_t scale = 1;
    std::uint32_t rate = 25;
    std::uint32_t length = 0;
    std::size_t headerBytes = 56;  // bytes of 'strh' written: fewer cut it, 0 leaves it out
    std::vector<Chunk> extras;     // chunks of the 'strl' after 'strh'
};

struct AviSpec {
    std::vector<StreamSpec> streams;
    std::vector<Chunk> beforeHeader;  // RIFF chunks ahead of LIST 'hdrl'
    std::vector<Chunk> inHeader;      // 'hdrl' chunks between 'avih' and the first 'strl'
    std::size_t movieBytes = 64;      // payload of the LIST 'movi', in '00dc' chunks
};

struct AviImage {
    Bytes bytes;
    std::size_t headerEnd = 0;   // offset just past LIST 'hdrl'
    std::size_t movieStart = 0;  // offset of LIST 'movi'
};

// A whole AVI file: RIFF 'AVI ' with hdrl (avih, strl per stream), movi and idx1.
AviImage BuildAvi(const AviSpec& spec);

// A 'strl' list for `stream`, as BuildAvi writes it.
Chunk StreamList(const StreamSpec& stream);

// `count` streams, alternating 'vids' and 'auds', with distinct values.
std::vector<StreamSpec> NumberedStreams(std::size_t count);

// The sample that `make-sample-avi` writes: a DIVX video and a PCM audio stream.
AviImage SampleAvi();

// Writes `bytes` to `path`, replacing it; false on failure.
bool WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

}  // namespace fennix::fixtures
