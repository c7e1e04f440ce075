#include "streams/elementary_header.h"

namespace fennix {
namespace {

// MPEG audio: 11 bits of sync, 2 of version (3: MPEG-1, 2: MPEG-2, 0:
// MPEG-2.5), 2 of layer (3: I, 2: II, 1: III), then in the third byte 4 of
// bitrate and 2 of rate index, in the fourth 2 of channel mode (3: mono).
bool MpegAudio(std::span<const std::uint8_t> b, UnitFacts& facts) {
    if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int version = (b[1] >> 3) & 3;
    const int layer = (b[1] >> 1) & 3;
    const int rateIndex = (b[2] >> 2) & 3;
    if (version == 1 || layer == 0 || rateIndex == 3 || (b[2] >> 4) == 15) return false;
    constexpr std::uint32_t kRates[] = {44100, 48000, 32000};
    facts.sampleRate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    facts.channels = (b[3] >> 6) == 3 ? 1 : 2;
    facts.layer = 4 - layer;
    return true;
}

// ADTS: 12 bits of sync, layer 0, then 2 of profile, 4 of rate index, 3 of channels.
bool Adts(std::span<const std::uint8_t> b, UnitFacts& facts) {
    if (b.size() < 7 || b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return false;
    constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
    const unsigned index = (b[2] >> 2) & 15;
    if (index >= 13) return false;
    facts.sampleRate = kRates[index];
    facts.channels = unsigned((b[2] & 1) << 2 | b[3] >> 6);
    if (facts.channels == 7) facts.channels = 8;
    return true;
}

// AC-3 and E-AC-3 sync frames: 0B 77, then the rate code (2 bits) and for
// AC-3 the coding mode whose channel count the LFE bit completes.
bool Ac3(std::span<const std::uint8_t> b, UnitFacts& facts) {
    if (b.size() < 8 || b[0] != 0x0B || b[1] != 0x77) return false;
    constexpr std::uint32_t kRates[] = {48000, 44100, 32000};
    constexpr unsigned kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
    const unsigned bsid = b[5] >> 3;
    if (bsid > 10) {  // E-AC-3: 2 bits of type, 3 of substream, 11 of size, then fscod
        const unsigned fscod = b[4] >> 6;
        if (fscod == 3) {
            constexpr std::uint32_t kHalf[] = {24000, 22050, 16000};
            const unsigned fscod2 = (b[4] >> 4) & 3;
            if (fscod2 == 3) return false;
            facts.sampleRate = kHalf[fscod2];
        } else {
            facts.sampleRate = kRates[fscod];
        }
        const unsigned acmod = (b[4] >> 1) & 7;
        facts.channels = kChannels[acmod] + (b[4] & 1);
        return true;
    }
    const unsigned fscod = b[4] >> 6;
    if (fscod == 3) return false;
    facts.sampleRate = kRates[fscod];
    const unsigned acmod = b[6] >> 5;
    // Between acmod and lfeon: 2 bits of cmixlev, surmixlev or dsurmod each where the mode has
    // them.
    int bit = 3;
    if ((acmod & 1) != 0 && acmod != 1) bit += 2;
    if ((acmod & 4) != 0) bit += 2;
    if (acmod == 2) bit += 2;
    const unsigned word = unsigned(b[6] << 8 | b[7]);
    const unsigned lfe = (word >> (15 - bit)) & 1;
    facts.channels = kChannels[acmod] + lfe;
    return true;
}

}  // namespace

UnitFacts ReadAudioUnit(std::span<const std::uint8_t> bytes) {
    UnitFacts facts;
    if (!Adts(bytes, facts) && !MpegAudio(bytes, facts)) Ac3(bytes, facts);
    return facts;
}

UnitFacts ReadVideoUnit(std::span<const std::uint8_t> bytes) {
    UnitFacts facts;
    for (std::size_t i = 0; i + 7 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xB3)
            continue;
        facts.width = std::uint32_t(bytes[i + 4] << 4 | bytes[i + 5] >> 4);
        facts.height = std::uint32_t((bytes[i + 5] & 15) << 8 | bytes[i + 6]);
        break;
    }
    return facts;
}

}  // namespace fennix
