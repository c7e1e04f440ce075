/*
 * Fills AudioFacts from the configuration records of AAC, AC-3, E-AC-3 and Opus: codec, channel
 * count and layout, with the sample rate for AAC and Opus and the profile name for AAC. ParseEsds
 * unwraps MP4's descriptors and passes the inner bytes to ParseAudioSpecificConfig, while the
 * other parsers read their record directly. A failure comes back as a FactError with the record,
 * the field and a byte offset, and `out` may by then hold some facts, such as the codec. A nullopt
 * means no error, not that the facts are complete.
 */
#include "codecs/facts/audio_config.h"

#include <string>

#include "codecs/facts/bit_reader.h"
#include "streams/mpeg4_audio_config.h"

namespace fennix::facts {

namespace {

std::optional<FactError> Fail(const char* record, const char* field, std::size_t offset) {
    return FactError{record, field, offset};
}

// AAC audio object types. SBR and PS are extensions that wrap a core type, so they end up as the
// flags sbr and ps rather than in objectType.
constexpr int kAacLc = 2, kSbr = 5, kPs = 29;

// channelConfiguration's layouts (ISO/IEC 14496-3, 1.6.3.5).
int AacChannels(unsigned configuration) {
    // Indexed by channelConfiguration: 7 gives 8 channels, 11 gives 7, 13 gives 24. A 0 means the
    // configuration names no count, and 15 has no entry, hence the bound below.
    constexpr int kCounts[] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8};
    return configuration < 15 ? kCounts[configuration] : 0;
}

void NameAac(AudioFacts& out) {
    // PS goes first because the paths that set ps set sbr as well; the other order would call an
    // HE-AACv2 stream "HE-AAC".
    if (out.ps) {
        out.profileName = "HE-AACv2";
    } else if (out.sbr) {
        out.profileName = "HE-AAC";
    } else {
        switch (out.objectType) {
            case 1:
                out.profileName = "Main";
                break;
            case kAacLc:
                out.profileName = "LC";
                break;
            case 3:
                out.profileName = "SSR";
                break;
            case 4:
                out.profileName = "LTP";
                break;
            case 23:
                out.profileName = "LD";
                break;
            case 39:
                out.profileName = "ELD";
                break;
            default:
                // Clears the name so that a reused `out` does not keep an earlier profile.
                out.profileName.clear();
        }
    }
}

}  // namespace

std::string LayoutOfChannels(int channels) {
    switch (channels) {
        case 1:
            return "mono";
        case 2:
            return "stereo";
        case 3:
            return "3.0";
        case 4:
            return "4.0";
        case 5:
            return "5.0";
        case 6:
            return "5.1";
        case 7:
            return "6.1";
        case 8:
            return "7.1";
        default:
            return {};
    }
}

std::optional<FactError> ParseAudioSpecificConfig(std::span<const std::uint8_t> b,
                                                  AudioFacts& out) {
    out.codec = "aac";
    BitReader bits(b);
    const AacConfigHead head = ReadAacConfigHead(bits);
    out.objectType = head.objectType;
    out.sampleRate = head.sampleRate;
    const unsigned configuration = head.channelConfiguration;
    if (bits.Overrun()) return Fail("AudioSpecificConfig", "channelConfiguration", 1);
    out.channels = AacChannels(configuration);
    // Configuration 13 has to be named here, since LayoutOfChannels has no word for 24 channels
    // and would return "".
    out.layout = configuration == 7 || configuration == 12 ? "7.1"
                 : configuration == 11                     ? "6.1"
                 : configuration == 13                     ? "22.2"
                                                           : LayoutOfChannels(out.channels);
    if (out.objectType == kSbr || out.objectType == kPs) {
        // Explicit, hierarchical signalling: the extension's rate, then the core's type.
        out.sbr = true;
        // Taken before objectType is overwritten with the core's type below; after that, 29 could
        // no longer be told from 5.
        out.ps = out.objectType == kPs;
        out.explicitSignalling = true;
        const int rate = AacSampleRate(bits);
        out.objectType = AacObjectType(bits);
        if (bits.Overrun()) return Fail("AudioSpecificConfig", "extensionSamplingFrequency", 1);
        // The extension's rate is the one that is played: a 24000 Hz core with SBR commonly gives
        // 48000. A rate of 0 leaves the head's rate standing.
        if (rate != 0) out.sampleRate = rate;
        if (out.ps && out.channels == 1) {
            out.channels = 2;  // parametric stereo makes two channels of one
            out.layout = "stereo";
        }
        NameAac(out);
        return std::nullopt;
    }
    // These object types share the short core config skipped here, which must be passed bit by bit
    // to land on the sync word. Other types go straight to naming.
    if (out.objectType == kAacLc || out.objectType == 1 || out.objectType == 4) {
        bits.Skip(1);                    // frameLengthFlag
        if (bits.Flag()) bits.Skip(14);  // dependsOnCoreCoder, coreCoderDelay
        bits.Skip(1);                    // extensionFlag
        // The element that follows has a variable length, so the sync word cannot be looked for at
        // this position. Channels stay 0, as AacChannels(0) gave.
        if (configuration == 0) {
            // A program_config_element: the channels come from the sample entry.
            NameAac(out);
            return std::nullopt;
        }
        // Backward-compatible signalling of SBR and PS after the core's config.
        if (bits.BitsLeft() >= 16 && bits.Bits(11) == 0x2B7) {
            // The 16 bits asked for above cover the 11-bit sync word and a 5-bit type. Bytes 56 E5
            // 98 read as 0x2B7, type 5, flag 1 and rate index 3, which is 48000 Hz.
            if (AacObjectType(bits) == kSbr && bits.Flag()) {
                out.sbr = true;
                out.explicitSignalling = true;
                const int rate = AacSampleRate(bits);
                if (rate != 0) out.sampleRate = rate;
                // A second sync word of 11 bits and its one-bit flag, hence 12. PS is looked for
                // only once SBR has been found.
                if (bits.BitsLeft() >= 12 && bits.Bits(11) == 0x548 && bits.Flag()) {
                    out.ps = true;
                    if (out.channels == 1) {
                        out.channels = 2;
                        out.layout = "stereo";
                    }
                }
            }
            if (bits.Overrun()) return Fail("AudioSpecificConfig", "syncExtensionType", 2);
        }
    }
    NameAac(out);
    return std::nullopt;
}

std::optional<FactError> ParseEsds(std::span<const std::uint8_t> b, AudioFacts& out) {
    EsdsFields esds;
    std::size_t p = 0;
    switch (ReadEsdsFields(b, esds, p)) {
        case EsdsEnd::kNoEsDescriptor:
            return Fail("esds", "ES_Descriptor", p);
        case EsdsEnd::kNoDecoderConfig:
            return Fail("esds", "DecoderConfigDescriptor", p);
        // Missing specific info is no error yet: a codec other than AAC does not need it, and for
        // AAC the size test below decides.
        case EsdsEnd::kNoSpecificInfo:
        case EsdsEnd::kWhole:
            break;
    }
    // Another codec's esds is a success that leaves `out` untouched, codec included.
    if (!IsAacObjectType(esds.objectType)) return std::nullopt;
    // Object type, rate index and channel configuration take at least 5 + 4 + 4 = 13 bits, so two
    // bytes are the minimum.
    if (esds.specificInfo.size() < 2) return Fail("esds", "DecoderSpecificInfo", p);
    std::optional<FactError> error = ParseAudioSpecificConfig(esds.specificInfo, out);
    // The inner parser counts from its own first byte; adding p turns that into an offset in the
    // esds payload the caller passed.
    if (error) error->offset += p;
    return error;
}

namespace {

// acmod's full-bandwidth channels (ETSI TS 102 366, table 4.3).
constexpr int kAcmodChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};

}  // namespace

std::optional<FactError> ParseDac3(std::span<const std::uint8_t> b, AudioFacts& out) {
    out.codec = "ac3";
    if (b.size() < 3) return Fail("dac3", "acmod", b.size());
    BitReader bits(b);
    // Passes fscod, bsid and bsmod to reach acmod.
    bits.Skip(2 + 5 + 3);
    const unsigned acmod = bits.Bits(3);
    const bool lfe = bits.Flag();
    // Three bits cannot index past the eight entries. An acmod of 7 with the LFE flag gives 5 + 1
    // = 6, "5.1".
    out.channels = kAcmodChannels[acmod] + (lfe ? 1 : 0);
    out.layout = LayoutOfChannels(out.channels);
    return std::nullopt;
}

std::optional<FactError> ParseDec3(std::span<const std::uint8_t> b, AudioFacts& out) {
    out.codec = "eac3";
    BitReader bits(b);
    bits.Skip(13);  // data_rate
    // The count is stored less one, so 0 means one independent substream and 7 means eight.
    const unsigned substreams = bits.Bits(3) + 1;
    int channels = 0;
    for (unsigned i = 0; i < substreams; ++i) {
        bits.Skip(2 + 5 + 1 + 1 + 3);  // fscod, bsid, reserved, asvc, bsmod
        const unsigned acmod = bits.Bits(3);
        const bool lfe = bits.Flag();
        bits.Skip(3);
        const unsigned dependents = bits.Bits(4);
        if (bits.Overrun()) return Fail("dec3", "num_dep_sub", bits.ByteOffset());
        int more = 0;
        if (dependents > 0) {
            // chan_loc: pairs and singles the dependent substreams add.
            const unsigned locations = bits.Bits(9);
            // Index 0 belongs to the highest of the nine bits. With locations 0x080, k = 1 matches
            // and adds 2, so a 5.1 substream comes to 8 channels, "7.1".
            constexpr int kWidth[] = {2, 2, 1, 1, 2, 2, 2, 1, 1};
            for (int k = 0; k < 9; ++k)
                if ((locations >> (8 - k) & 1) != 0) more += kWidth[k];
        } else {
            bits.Skip(1);
        }
        // The first independent substream alone decides the count. Later ones are still read,
        // because the extension after the loop starts where they end.
        if (i == 0) channels = kAcmodChannels[acmod] + (lfe ? 1 : 0) + more;
    }
    // Catches a record that ends within the last substream's final field. Channels and layout are
    // written after this, so a failed parse leaves them as they were.
    if (bits.Overrun()) return Fail("dec3", "chan_loc", bits.ByteOffset());
    out.channels = channels;
    out.layout = LayoutOfChannels(channels);
    // The Atmos extension: 7 reserved bits, flag_ec3_extension_type_a, complexity_index.
    if (bits.BitsLeft() >= 16) {
        bits.Skip(7);
        out.joc = bits.Flag();
    }
    return std::nullopt;
}

std::optional<FactError> ParseOpusHeader(std::span<const std::uint8_t> b, AudioFacts& out) {
    out.codec = "opus";
    std::size_t p = 0;
    const bool head = b.size() >= 8 && std::string(b.begin(), b.begin() + 8) == "OpusHead";
    if (head) p = 8;
    // Eleven bytes run from the version through the mapping family, so the shortest OpusHead is 8
    // + 11 = 19 bytes.
    if (b.size() < p + 11)
        return Fail(head ? "OpusHead" : "dOps", "ChannelMappingFamily", b.size());
    out.channels = b[p + 1];
    out.layout = LayoutOfChannels(out.channels);
    // Opus decodes at 48 kHz; the rate in the record merely tells what the input was before
    // encoding.
    out.sampleRate = 48000;
    return std::nullopt;
}

}  // namespace fennix::facts
