// What a stream's format chunk ('strf') says, as the reader decodes it. The
// codec layer names the compression from these fields and the raw bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fennix {

// BITMAPINFOHEADER, the 'strf' of a "vids" stream.
struct VideoFormat {
    std::uint32_t compression = 0;  // biCompression: a FourCC, or 0 (BI_RGB) and friends
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: a top-down image
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t imageSize = 0;

    friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

// WAVEFORMATEX, the 'strf' of an "auds" stream, with the WAVE_FORMAT_EXTENSIBLE tail.
struct AudioFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::optional<std::uint16_t> cbSize;  // absent in the 14- and 16-byte forms

    // Set only for formatTag 0xFFFE with a whole extension.
    struct Extensible {
        std::uint16_t validBitsPerSample = 0;
        std::uint32_t channelMask = 0;
        std::array<std::uint8_t, 16> subFormat{};  // the GUID's bytes as stored
        // The tag the GUID carries when it has the standard base
        // {XXXXXXXX-0000-0010-8000-00AA00389B71}.
        std::optional<std::uint16_t> subFormatTag;

        friend bool operator==(const Extensible&, const Extensible&) = default;
    };
    std::optional<Extensible> extensible;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

enum class FormatKind {
    kUnknown,  // no 'strf', or one too short for its stream type
    kVideo,
    kAudio,
    kOther,  // a 'strf' of another stream type ("iavs", "txts", "mids"...): raw bytes only
};

struct StreamFormat {
    FormatKind kind = FormatKind::kUnknown;
    VideoFormat video;               // meaningful for kVideo
    AudioFormat audio;               // meaningful for kAudio
    std::uint32_t declaredSize = 0;  // the chunk's own size field; 0 when there is no 'strf'
    // The 'strf' payload as read, for the codec layer: all of it, unless the
    // chunk is larger than kMaxFormatBytes, when only its first bytes are kept.
    std::vector<std::uint8_t> bytes;

    // What follows the fixed record, as codec libraries take it: for video the
    // bytes past the 40-byte BITMAPINFOHEADER, for audio the cbSize bytes past
    // the 18-byte WAVEFORMATEX (clipped to `bytes`); empty for other kinds.
    std::span<const std::uint8_t> Extra() const;
};

// The most of a 'strf' kept; real ones are a few hundred bytes at most.
inline constexpr std::uint32_t kMaxFormatBytes = 64u << 10;

// Decodes the 'strf' payload `bytes` of a stream of type `fccType` ("vids",
// "auds" or other), keeping at most kMaxFormatBytes of it; `declaredSize` is
// the chunk's size field. A payload too short for its type gives kUnknown,
// with its bytes kept.
StreamFormat ParseStreamFormat(std::uint32_t fccType, std::vector<std::uint8_t> bytes,
                               std::uint32_t declaredSize);

}  // namespace fennix
