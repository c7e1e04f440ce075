// Builds AVI file images for tests: RIFF chunk trees, and whole files with
// chosen streams, extra chunks and sizes that do not hold together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "streams/riff_codes.h"

namespace fennix::fixtures {

using Bytes = std::vector<std::uint8_t>;

using riff::FourCc;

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

// One stream of a built file: its 'strh' values and the chunks after it.
// Written with designated initialisers, so that a swapped rate and scale
// cannot compile: {.type = FourCc("auds"), .scale = 1, .rate = 44100}.
struct StreamSpec {
    std::uint32_t type = FourCc("vids");
    std::uint32_t handler = FourCc("DIVX");
    std::uint32_t scale = 1;
    std::uint32_t rate = 25;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint32_t quality = 0xFFFFFFFF;
    std::uint32_t sampleSize = 0;
    std::int16_t frame[4] = {};    // left, top, right, bottom
    std::size_t headerBytes = 56;  // bytes of 'strh' written: fewer cut it, 0 leaves it out
    std::vector<Chunk> extras;     // chunks of the 'strl' after 'strh': strf, strn, indx...
};

// The main header, 'avih'.
struct MainHeaderSpec {
    std::uint32_t microSecPerFrame = 40000;
    std::uint32_t totalFrames = 0;
    std::optional<std::uint32_t> streams;  // the claimed count; the number of streams when unset
    std::uint32_t width = 320;
    std::uint32_t height = 240;
    std::size_t bytes = 56;  // bytes of 'avih' written: fewer cut it, 0 leaves it out
};

struct AviSpec {
    std::vector<StreamSpec> streams;
    MainHeaderSpec mainHeader;
    std::vector<Chunk> beforeHeader;  // RIFF chunks ahead of LIST 'hdrl'
    std::vector<Chunk> inHeader;      // 'hdrl' chunks between 'avih' and the first 'strl'
    std::vector<Chunk> afterHeader;   // RIFF chunks between LIST 'hdrl' and LIST 'movi'
    std::size_t movieBytes = 64;      // payload of the LIST 'movi', in '00dc' chunks
    bool index = true;                // an 'idx1' after 'movi'
    std::size_t extensions = 0;       // OpenDML RIFF 'AVIX' parts after the first RIFF
};

struct AviImage {
    Bytes bytes;
    std::size_t headerEnd = 0;   // offset just past LIST 'hdrl'
    std::size_t movieStart = 0;  // offset of LIST 'movi'
};

// BITMAPINFOHEADER, the 'strf' of a video stream (40 bytes).
struct BitmapSpec {
    std::uint32_t compression = FourCc("DIVX");
    std::int32_t width = 320;
    std::int32_t height = 240;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t imageSize = 0;
};
Bytes BitmapInfo(const BitmapSpec& bitmap);

// WAVEFORMATEX, the 'strf' of an audio stream: 14, 16 or 18 bytes, then
// `extra`. The extensible form is WaveFormat with 22 bytes of WaveExtension.
struct WaveSpec {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSec = 44100;
    std::uint32_t avgBytesPerSec = 176400;
    std::uint16_t blockAlign = 4;
    std::uint16_t bitsPerSample = 16;
    std::size_t bytes = 18;               // 14, 16 or 18
    std::optional<std::uint16_t> cbSize;  // written as extra.size() when unset
    Bytes extra;
};
Bytes WaveFormat(const WaveSpec& wave);

// The 22 bytes that follow WAVEFORMATEX for WAVE_FORMAT_EXTENSIBLE (0xFFFE).
// `subFormat` is the GUID as stored; StandardSubFormat(tag) gives the
// {tag-0000-0010-8000-00AA00389B71} one.
struct WaveExtensionSpec {
    std::uint16_t validBitsPerSample = 16;
    std::uint32_t channelMask = 3;
    std::array<std::uint8_t, 16> subFormat{};
};
Bytes WaveExtension(const WaveExtensionSpec& extension);
std::array<std::uint8_t, 16> StandardSubFormat(std::uint16_t tag);

// `text` and its terminating zero, as a 'strn' holds it.
Bytes CString(std::string_view text);

// A whole AVI file: RIFF 'AVI ' with hdrl (avih, strl per stream), movi and
// idx1, then the 'AVIX' parts.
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
