// MPEG-4 Systems' esds payload (ES_Descriptor, DecoderConfigDescriptor,
// DecoderSpecificInfo) and the head of AAC's AudioSpecificConfig: what the
// MP4 reader shows in the table and the stream facts read further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "streams/bit_reader.h"
#include "streams/byte_order.h"

namespace fennix {

struct EsdsFields {
    std::uint8_t objectType = 0;  // the DecoderConfigDescriptor's
    std::uint32_t averageBitrate = 0;
    std::span<const std::uint8_t> specificInfo;  // the DecoderSpecificInfo's payload
};

// How far the walk got: the descriptor that is missing or too short, or all.
enum class EsdsEnd { kNoEsDescriptor, kNoDecoderConfig, kNoSpecificInfo, kWhole };

// `b` is the esds box's data, its version and flags first. `at` ends where
// the walk stopped, the offset an error names.
inline EsdsEnd ReadEsdsFields(std::span<const std::uint8_t> b, EsdsFields& out, std::size_t& at) {
    std::size_t& p = at;
    p = 4;  // version and flags
    // A descriptor's tag, then its length in up to four bytes of 7 bits each.
    const auto descriptor = [&](std::uint8_t tag, std::size_t& length) {
        if (p >= b.size() || b[p] != tag) return false;
        ++p;
        length = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= b.size()) return false;
            const std::uint8_t c = b[p++];
            length = length << 7 | (c & 0x7F);
            if ((c & 0x80) == 0) break;
        }
        return length <= b.size() - p;
    };
    std::size_t length = 0;
    if (!descriptor(0x03, length) || length < 3) return EsdsEnd::kNoEsDescriptor;
    const std::uint8_t flags = b[p + 2];
    p += 3;
    if ((flags & 0x80) != 0) p += 2;                                      // dependsOn_ES_ID
    if ((flags & 0x40) != 0 && p < b.size()) p += 1 + std::size_t(b[p]);  // URL
    if ((flags & 0x20) != 0) p += 2;                                      // OCR_ES_Id
    // 1 object type, 1 stream type, 3 buffer size, 4 maximum and 4 average bitrate.
    if (!descriptor(0x04, length) || length < 13) return EsdsEnd::kNoDecoderConfig;
    out.objectType = b[p];
    out.averageBitrate = LoadBe32(b.data() + p + 9);
    p += 13;
    if (!descriptor(0x05, length) || length < 1) return EsdsEnd::kNoSpecificInfo;
    out.specificInfo = b.subspan(p, length);
    return EsdsEnd::kWhole;
}

// MPEG-4 audio (0x40) and MPEG-2 AAC's three profiles (0x66 to 0x68).
constexpr bool IsAacObjectType(std::uint8_t objectType) {
    return objectType == 0x40 || (objectType >= 0x66 && objectType <= 0x68);
}

// 5 bits (31: 6 more follow).
inline int AacObjectType(BitReader& bits) {
    const int type = int(bits.Bits(5));
    return type == 31 ? 32 + int(bits.Bits(6)) : type;
}

// 4 bits of sampling frequency index (15: 24 bits of rate follow); 0 for a
// reserved index.
inline int AacSampleRate(BitReader& bits) {
    constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                              22050, 16000, 12000, 11025, 8000,  7350};
    const unsigned index = bits.Bits(4);
    if (index == 15) return int(bits.Bits(24));
    return index < 13 ? kRates[index] : 0;
}

struct AacConfigHead {
    int objectType = 0;
    int sampleRate = 0;
    unsigned channelConfiguration = 0;
};

// AudioSpecificConfig's first fields; `bits` stands after them, with
// Overrun() set when the record ends inside them.
inline AacConfigHead ReadAacConfigHead(BitReader& bits) {
    AacConfigHead head;
    head.objectType = AacObjectType(bits);
    head.sampleRate = AacSampleRate(bits);
    head.channelConfiguration = bits.Bits(4);
    return head;
}

}  // namespace fennix
