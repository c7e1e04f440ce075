/*
 * Turns the raw payload of a format chunk into typed fields, keeping the bytes beside them.
 * ParseStreamFormat caps the payload, then picks the video or audio parser by stream type, but
 * only once the size covers that record's fixed part. The kind it sets is therefore also a promise
 * about the length of `bytes`. Extra relies on that promise when it slices off what follows the
 * fixed record.
 */
#include "streams/stream_format.h"

#include <algorithm>
#include <utility>

#include "streams/riff_codes.h"

// BITMAPINFOHEADER (40 bytes)       WAVEFORMATEX (14, 16 or 18 bytes)
//    0 biSize                          0 wFormatTag
//    4 biWidth                         2 nChannels
//    8 biHeight                        4 nSamplesPerSec
//   12 biPlanes                        8 nAvgBytesPerSec
//   14 biBitCount                     12 nBlockAlign
//   16 biCompression                  14 wBitsPerSample  (absent in the 14-byte form)
//   20 biSizeImage                    16 cbSize          (absent in 14 and 16)
//   24 resolution, colours            18 cbSize bytes; for WAVE_FORMAT_EXTENSIBLE:
//                                        18 wValidBitsPerSample, 20 dwChannelMask,
//                                        24 SubFormat GUID (16 bytes)

namespace fennix {
namespace {

using riff::kAudioType;
using riff::kStandardGuidTail;
using riff::kVideoType;
constexpr std::uint16_t kExtensibleTag = 0xFFFE;

constexpr std::size_t kBitmapInfoBytes = 40;
constexpr std::size_t kWaveFormatBytes = 14;
constexpr std::size_t kPcmWaveFormatBytes = 16;
constexpr std::size_t kWaveFormatExBytes = 18;
// 2 bytes of valid bits, 4 of channel mask and 16 of GUID; after the 18-byte record they end at
// byte 40.
constexpr std::size_t kExtensionBytes = 22;

// Callers check the size first.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return riff::LoadU16(b.data() + at);
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return riff::LoadU32(b.data() + at);
}

VideoFormat ParseBitmapInfo(std::span<const std::uint8_t> b) {
    VideoFormat v;
    // The cast keeps the bit pattern, so a stored height of 0xFFFFFE20 below comes out as -480.
    v.width = std::int32_t(U32(b, 4));
    v.height = std::int32_t(U32(b, 8));
    v.planes = U16(b, 12);
    v.bitCount = U16(b, 14);
    v.compression = U32(b, 16);
    v.imageSize = U32(b, 20);
    return v;
}

// `b` holds at least the 14-byte WAVEFORMAT.
AudioFormat ParseWaveFormat(std::span<const std::uint8_t> b) {
    AudioFormat a;
    a.formatTag = U16(b, 0);
    a.channels = U16(b, 2);
    a.samplesPerSec = U32(b, 4);
    a.avgBytesPerSec = U32(b, 8);
    a.blockAlign = U16(b, 12);
    // A 14-byte form leaves bitsPerSample at 0, and one shorter than 18 bytes leaves cbSize unset,
    // which is not the same as a stored 0.
    if (b.size() >= kPcmWaveFormatBytes) a.bitsPerSample = U16(b, 14);
    if (b.size() >= kWaveFormatExBytes) a.cbSize = U16(b, 16);
    // The extension counts only when cbSize claims it and the chunk holds it.
    if (a.formatTag == kExtensibleTag && a.cbSize.value_or(0) >= kExtensionBytes &&
        b.size() >= kWaveFormatExBytes + kExtensionBytes) {
        AudioFormat::Extensible e;
        e.validBitsPerSample = U16(b, 18);
        e.channelMask = U32(b, 20);
        const std::span<const std::uint8_t> guid = b.subspan(24, e.subFormat.size());
        std::copy(guid.begin(), guid.end(), e.subFormat.begin());
        const std::uint32_t data1 = U32(b, 24);
        // A tag has 16 bits, so a larger first field, such as a FourCC, is no tag even on the
        // standard base. With that base, the stored bytes 01 00 00 00 give tag 1; otherwise
        // subFormatTag stays unset and only the raw GUID is kept.
        if (data1 <= 0xFFFF &&
            std::equal(kStandardGuidTail.begin(), kStandardGuidTail.end(), guid.begin() + 4))
            e.subFormatTag = std::uint16_t(data1);
        a.extensible = e;
    }
    return a;
}

}  // namespace

StreamFormat ParseStreamFormat(std::uint32_t fccType, std::vector<std::uint8_t> bytes,
                               std::uint32_t declaredSize) {
    StreamFormat f;
    f.declaredSize = declaredSize;
    // Only the kept bytes are cut; declaredSize still tells the chunk's full size.
    if (bytes.size() > kMaxFormatBytes) bytes.resize(kMaxFormatBytes);
    f.bytes = std::move(bytes);
    // Taken after the move, so it views the bytes that f now owns.
    const std::span<const std::uint8_t> kept(f.bytes);
    if (fccType == kVideoType) {
        // Returning here leaves kUnknown, so no kVideo format ever comes from here with fewer than
        // 40 bytes.
        if (kept.size() < kBitmapInfoBytes) return f;
        f.kind = FormatKind::kVideo;
        f.video = ParseBitmapInfo(kept);
    } else if (fccType == kAudioType) {
        if (kept.size() < kWaveFormatBytes) return f;
        f.kind = FormatKind::kAudio;
        f.audio = ParseWaveFormat(kept);
    } else {
        f.kind = FormatKind::kOther;
    }
    return f;
}

// The span points into `bytes`, so it lasts only as long as that vector is neither changed nor
// destroyed.
std::span<const std::uint8_t> StreamFormat::Extra() const {
    const std::span<const std::uint8_t> all(bytes);
    // kVideo is set only for 40 bytes or more, so the start is in range; exactly 40 gives an empty
    // span.
    if (kind == FormatKind::kVideo) return all.subspan(kBitmapInfoBytes);
    // cbSize is set only when 18 bytes were present, so testing it also guards the subspan below.
    if (kind == FormatKind::kAudio && audio.cbSize) {
        const std::span<const std::uint8_t> rest = all.subspan(kWaveFormatExBytes);
        // A cbSize beyond the data is clipped: a 30-byte payload claiming 20 yields the 12 bytes
        // it has, and one claiming 2 yields 2.
        return rest.first(std::min<std::size_t>(rest.size(), *audio.cbSize));
    }
    return {};
}

}  // namespace fennix
