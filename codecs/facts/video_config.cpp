/*
 * Decodes video configuration records, parameter sets and VP9 frame headers into VideoFacts. The
 * avcC and hvcC parsers read their fixed fields, then walk the listed units and pass an SPS to
 * ParseAvcSps or ParseHevcSps, shifting an error's offset to count from the record's start. The
 * SPS parsers read bits strictly in order, so even fields nobody wants must be skipped at their
 * exact length to reach the picture size and colour. A failure comes back as a FactError, and
 * fields stored before it stay in the output. AV1 and VP9 records have fixed or tagged layouts and
 * are read by byte.
 */
#include "codecs/facts/video_config.h"

#include <array>
#include <string>
#include <vector>

#include "codecs/facts/bit_reader.h"

namespace fennix::facts {

namespace {

std::optional<FactError> Fail(const char* record, const char* field, std::size_t offset) {
    return FactError{record, field, offset};
}

// 41 gives "4.1" and 30 gives "3.0".
std::string Tenths(int tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// H.264 profile names as ITU-T H.264 Annex A gives them, with the constraint
// flags that narrow Baseline and the intra profiles.
std::string AvcProfileName(int idc, unsigned constraints) {
    // Constraint flags fill the byte from the top: set0 is 0x80, set1 is 0x40 and set3 is 0x10.
    const bool set1 = (constraints & 0x40) != 0, set3 = (constraints & 0x10) != 0;
    switch (idc) {
        case 66:
            return set1 ? "Constrained Baseline" : "Baseline";
        case 77:
            return "Main";
        case 88:
            return "Extended";
        case 100:
            return "High";
        case 110:
            return set3 ? "High 10 Intra" : "High 10";
        case 122:
            return set3 ? "High 4:2:2 Intra" : "High 4:2:2";
        case 244:
            return set3 ? "High 4:4:4 Intra" : "High 4:4:4 Predictive";
        case 44:
            return "CAVLC 4:4:4";
        default:
            return {};
    }
}

// Tells whether the SPS carries chroma format, bit depths and scaling lists after its id. A
// profile wrongly in or out of this list would make the parser misread the fields that follow.
bool AvcHasChromaInfo(int idc) {
    constexpr int kHigh[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    for (const int p : kHigh)
        if (p == idc) return true;
    return false;
}

// Needs out.profile set beforehand, because level_idc 11 with set3 means 1b only in the profiles
// tested here; elsewhere it stays "1.1".
void AvcLevel(VideoFacts& out, int levelIdc, unsigned constraints) {
    out.level = levelIdc;
    // Level 1b: level_idc 11 with constraint_set3 in Baseline and Main, or 9.
    const bool oneB =
        levelIdc == 9 || (levelIdc == 11 && (constraints & 0x10) != 0 &&
                          (out.profile == 66 || out.profile == 77 || out.profile == 88));
    out.levelText = oneB ? "1b" : Tenths(levelIdc);
}

// Skips a scaling_list() of `size` coefficients.
void SkipScalingList(BitReader& bits, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && !bits.Overrun(); ++j) {
        // Once next reaches 0 the remaining coefficients repeat the last value and take no bits.
        // Starting from 8, a delta of -8 does this at once, and the loop then runs on without
        // reading.
        if (next != 0) next = (last + bits.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// The colour fields of a VUI's video_signal_type, the same in H.264 and HEVC.
void ReadSignalType(BitReader& bits, VideoFacts& out) {
    if (bits.Flag()) {  // aspect_ratio_info_present_flag
        // The value 255 means an explicit ratio follows, as two 16-bit numbers.
        if (bits.Bits(8) == 255) bits.Skip(32);
    }
    if (bits.Flag()) bits.Skip(1);  // overscan_info_present_flag, overscan_appropriate_flag
    if (!bits.Flag()) return;       // video_signal_type_present_flag
    bits.Skip(3);                   // video_format
    const bool full = bits.Flag();
    // Stays at -1 when the signal type gives a range but no colour description, so unknown is kept
    // apart from a stated code point.
    int primaries = -1, transfer = -1, matrix = -1;
    if (bits.Flag()) {
        primaries = int(bits.Bits(8));
        transfer = int(bits.Bits(8));
        matrix = int(bits.Bits(8));
    }
    // Nothing has been stored yet, so a VUI cut short leaves the earlier colour as it was.
    if (bits.Overrun()) return;
    out.colour.fullRange = full;
    // A container's own colour record, read later, overrides these.
    out.colour.primaries = primaries;
    out.colour.transfer = transfer;
    out.colour.matrix = matrix;
}

}  // namespace

std::optional<FactError> ParseAvcConfig(std::span<const std::uint8_t> b, VideoFacts& out) {
    out.codec = "h264";
    // Six bytes run through the SPS count, and the seventh is the least that can follow it. From
    // here on p stays at or below b.size(), so the subtractions below cannot wrap.
    if (b.size() < 7) return Fail("avcC", "numOfSequenceParameterSets", b.size());
    if (b[0] != 1) return Fail("avcC", "configurationVersion", 0);
    out.profile = b[1];
    out.profileName = AvcProfileName(b[1], b[2]);
    AvcLevel(out, b[3], b[2]);
    // These bytes of the record say nothing of chroma or depth, so 4:2:0 at 8 bits is assumed
    // until an SPS says otherwise.
    out.chromaFormat = 1;
    out.bitDepthLuma = out.bitDepthChroma = 8;
    const unsigned sets = b[5] & 0x1F;
    std::size_t p = 6;
    std::optional<FactError> spsError;
    bool haveSps = false;
    for (unsigned i = 0; i < sets; ++i) {
        if (b.size() - p < 2) return Fail("avcC", "sequenceParameterSetLength", p);
        const std::size_t length = std::size_t(b[p]) << 8 | b[p + 1];
        p += 2;
        if (length > b.size() - p) return Fail("avcC", "sequenceParameterSetNALUnit", p);
        // The first SPS that is not empty is parsed straight into out, replacing the values taken
        // from the record. Later sets are stepped over, but their lengths are still checked.
        if (!haveSps && length > 0) {
            haveSps = true;
            spsError = ParseAvcSps(b.subspan(p, length), out);
            // With one set the unit starts at byte 8, after six header bytes and two of length, so
            // an error at 1 in the unit is reported at 9.
            if (spsError) spsError->offset += p;
        }
        p += length;
    }
    // An SPS error is held until the walk ends, so a broken length in a later set is reported in
    // its place.
    return spsError;
}

namespace {

// The picture size less the cropped columns and rows; none when the crop
// takes the whole picture or the numbers are past any real picture.
void CroppedSize(std::uint64_t width, std::uint64_t height, std::uint64_t cropX,
                 std::uint64_t cropY, VideoFacts& out) {
    constexpr std::uint64_t kLargest = 1u << 16;
    // Limits each side to 65536 before narrowing to 32 bits, and requires the crop to be smaller
    // than the side, so the results are at least 1. When this refuses, out keeps the size it had.
    if (width > kLargest || height > kLargest || cropX >= width || cropY >= height) return;
    out.width = std::uint32_t(width - cropX);
    out.height = std::uint32_t(height - cropY);
}

}  // namespace

std::optional<FactError> ParseAvcSps(std::span<const std::uint8_t> nal, VideoFacts& out) {
    out.codec = "h264";
    if (nal.empty() || (nal[0] & 0x1F) != 7) return Fail("SPS", "nal_unit_type", 0);
    std::array<std::uint8_t, kMaxParameterSetBytes> buffer;
    // The escape bytes inside the unit have to go before reading by bits, since one left in would
    // shift the fields after it. The one-byte unit header is dropped here, which is why cut adds
    // 1.
    const std::span<const std::uint8_t> rbsp = UnescapeNal(nal.subspan(1), buffer);
    BitReader bits(rbsp);
    // Offsets name the escaped bytes after the header, near enough to find the field.
    const auto cut = [&](const char* field) { return Fail("SPS", field, 1 + bits.ByteOffset()); };
    const int profile = int(bits.Bits(8));
    const unsigned constraints = bits.Bits(8);
    const int level = int(bits.Bits(8));
    bits.Ue();  // seq_parameter_set_id
    // Profile, constraints and level are held in locals up to this point, so a unit cut this early
    // changes nothing in out but the codec.
    if (bits.Overrun()) return cut("level_idc");
    out.profile = profile;
    out.profileName = AvcProfileName(profile, constraints);
    AvcLevel(out, level, constraints);
    // Profiles without chroma fields mean 4:2:0 at 8 bits.
    int chroma = 1, luma = 8, chromaDepth = 8;
    bool separatePlanes = false;
    if (AvcHasChromaInfo(profile)) {
        chroma = int(bits.Ue());
        if (chroma > 3) return cut("chroma_format_idc");
        if (chroma == 3) separatePlanes = bits.Flag();
        luma = 8 + int(bits.Ue());
        chromaDepth = 8 + int(bits.Ue());
        if (bits.Overrun() || luma > 14 || chromaDepth > 14) return cut("bit_depth_luma_minus8");
        bits.Skip(1);       // qpprime_y_zero_transform_bypass_flag
        if (bits.Flag()) {  // seq_scaling_matrix_present_flag
            // Six 4x4 lists come first, then two 8x8 lists, or six for 4:4:4. A clear flag means
            // that list is not in the stream.
            for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i)
                if (bits.Flag()) SkipScalingList(bits, i < 6 ? 16 : 64);
        }
    }
    // Stored before the rest is read, so a failure further on still leaves profile, level, chroma
    // and depth.
    out.chromaFormat = chroma;
    out.bitDepthLuma = luma;
    out.bitDepthChroma = chromaDepth;
    bits.Ue();  // log2_max_frame_num_minus4
    const std::uint32_t pocType = bits.Ue();
    if (pocType == 0) {
        bits.Ue();
    } else if (pocType == 1) {
        // Type 1 carries a flag, two signed offsets and then a counted list of offsets. Type 2 has
        // no fields here and falls through both branches.
        bits.Skip(1);
        bits.Se();
        bits.Se();
        const std::uint32_t cycle = bits.Ue();
        // The count is a single byte's range in the standard; the limit also bounds the loop
        // below.
        if (cycle > 255) return cut("num_ref_frames_in_pic_order_cnt_cycle");
        for (std::uint32_t i = 0; i < cycle && !bits.Overrun(); ++i) bits.Se();
    }
    bits.Ue();     // max_num_ref_frames
    bits.Skip(1);  // gaps_in_frame_num_value_allowed_flag
    // Widened before the addition so that the largest coded value cannot wrap to 0.
    const std::uint64_t widthMbs = std::uint64_t{bits.Ue()} + 1;
    const std::uint64_t heightUnits = std::uint64_t{bits.Ue()} + 1;
    const bool frameMbsOnly = bits.Flag();
    if (bits.Overrun()) return cut("frame_mbs_only_flag");
    // A clear flag means the stream may hold field-coded pictures; it does not show that a given
    // picture is one.
    out.interlaced = !frameMbsOnly;
    if (!frameMbsOnly) bits.Skip(1);  // mb_adaptive_frame_field_flag
    bits.Skip(1);                     // direct_8x8_inference_flag
    // The crop offsets count in chroma samples, and in field pairs when interlaced.
    std::uint64_t crop[4] = {};
    if (bits.Flag())
        for (std::uint64_t& c : crop) c = bits.Ue();  // left, right, top, bottom
    // Monochrome and separately coded planes have no subsampled chroma, so their crop counts in
    // single luma samples.
    const bool chromaSampled = chroma != 0 && !separatePlanes;
    const std::uint64_t cropX = chromaSampled && chroma != 3 ? 2u : 1u;
    // For interlaced 4:2:0 this is 2 x 2 = 4 rows a step: 34 height units give 34 x 16 x 2 = 1088
    // rows, and a bottom crop of 2 takes off 8, leaving 1080.
    const std::uint64_t cropY = (chromaSampled && chroma == 1 ? 2u : 1u) * (frameMbsOnly ? 1u : 2u);
    const std::uint64_t width = widthMbs * 16, height = heightUnits * 16 * (frameMbsOnly ? 1 : 2);
    // Past frame_mbs_only_flag a unit that runs out is not an error; the size is left as it was
    // and what was read before is kept.
    if (!bits.Overrun())
        CroppedSize(width, height, (crop[0] + crop[1]) * cropX, (crop[2] + crop[3]) * cropY, out);
    if (bits.Flag()) ReadSignalType(bits, out);  // vui_parameters_present_flag
    return std::nullopt;
}

namespace {

std::string HevcProfileName(int idc, unsigned compatibility, int chroma, int depth) {
    // Flag 0 is the top bit of the 32, so profile p sits at bit 31 - p: profile 1 is tested at bit
    // 30.
    const auto compatible = [&](int p) { return (compatibility >> (31 - p) & 1) != 0; };
    if (idc == 1 || (idc == 0 && compatible(1))) return "Main";
    if (idc == 2 || (idc == 0 && compatible(2))) return "Main 10";
    if (idc == 3) return "Main Still Picture";
    if (idc == 4) {
        // Format range extensions: named by what the stream uses.
        const char* sampling = chroma == 0   ? "Monochrome"
                               : chroma == 2 ? "Main 4:2:2"
                               : chroma == 3 ? "Main 4:4:4"
                                             : "Main";
        // A 4:2:2 stream at 10 bits becomes "Main 4:2:2 10", one at 8 bits just "Main 4:2:2", and
        // 4:2:0 at 12 bits "Main 12".
        const std::string base = sampling;
        return depth <= 8 ? base : base + " " + std::to_string(depth);
    }
    if (idc == 9) return "Screen-Extended Main";
    return {};
}

void HevcLevel(VideoFacts& out, int levelIdc) {
    out.level = levelIdc;
    // The stored number is 30 times the level, so 153 / 3 = 51 gives "5.1". One that 3 does not
    // divide is no whole tenth and is shown raw.
    out.levelText = levelIdc % 3 == 0 ? Tenths(levelIdc / 3) : std::to_string(levelIdc);
}

// Skips profile_tier_level(1, max_sub_layers_minus1) past its general part.
void SkipSubLayers(BitReader& bits, unsigned maxSubLayersMinus1) {
    // Eight slots cover the callers' limit of 6 sub-layers, which must be checked before this
    // runs.
    std::array<bool, 8> profile{}, level{};
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        profile[i] = bits.Flag();
        level[i] = bits.Flag();
    }
    // When there are sub-layers the flag pairs are padded to eight. With 2 of them, 4 flag bits
    // are followed by 6 x 2 = 12 bits of padding.
    if (maxSubLayersMinus1 > 0)
        for (unsigned i = maxSubLayersMinus1; i < 8; ++i) bits.Skip(2);
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        // A sub-layer's profile part is 88 bits, the same fields as the general one without its
        // level.
        if (profile[i]) bits.Skip(88);
        if (level[i]) bits.Skip(8);
    }
}

void SkipHevcScalingLists(BitReader& bits) {
    for (int size = 0; size < 4; ++size) {
        // The 32x32 size has lists just for matrices 0 and 3; the smaller sizes have six.
        for (int matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
            if (!bits.Flag()) {
                bits.Ue();  // scaling_list_pred_matrix_id_delta
                continue;
            }
            // Gives 16 coefficients for 4x4 and 64 for the larger sizes, which are coded as 8x8
            // and scaled up.
            const int coefficients = std::min(64, 1 << (4 + (size << 1)));
            // The two largest sizes put a separate DC coefficient ahead of the list.
            if (size > 1) bits.Se();
            for (int i = 0; i < coefficients && !bits.Overrun(); ++i) bits.Se();
        }
    }
}

// st_ref_pic_set() as the SPS carries them; false on a set that refers
// beyond what came before.
bool SkipShortTermSets(BitReader& bits, std::uint32_t count) {
    // Holds how many pictures each set ended up with, because a predicted set's length depends on
    // the one before it. The caller must keep count within 64.
    std::array<std::uint32_t, 64> deltas{};
    for (std::uint32_t idx = 0; idx < count && !bits.Overrun(); ++idx) {
        if (idx != 0 && bits.Flag()) {  // inter_ref_pic_set_prediction_flag
            bits.Skip(1);               // delta_rps_sign
            bits.Ue();                  // abs_delta_rps_minus1
            const std::uint32_t ref = idx - 1;
            std::uint32_t used = 0;
            // Runs one past the reference set's count, as the reference picture itself is a
            // candidate: after a set of 4, five entries are read.
            for (std::uint32_t j = 0; j <= deltas[ref] && !bits.Overrun(); ++j) {
                const bool current = bits.Flag();
                // The second flag is in the stream only when the first is clear, which the short
                // circuit follows. Either one being set keeps the picture.
                if (current || bits.Flag()) ++used;
            }
            deltas[idx] = used;
            continue;
        }
        // Declarators in one declaration are evaluated left to right, so the negative count is
        // read first, as it is coded.
        const std::uint32_t negative = bits.Ue(), positive = bits.Ue();
        // The one case that returns false. Running out of bits ends the loops with true, and the
        // caller finds it in its own overrun check.
        if (negative > 16 || positive > 16) return false;
        for (std::uint32_t i = 0; i < negative + positive && !bits.Overrun(); ++i) {
            bits.Ue();
            bits.Skip(1);
        }
        deltas[idx] = negative + positive;
    }
    return true;
}

}  // namespace

std::optional<FactError> ParseHevcConfig(std::span<const std::uint8_t> b, VideoFacts& out) {
    out.codec = "hevc";
    // The fixed part is 23 bytes, the last of them the number of arrays.
    if (b.size() < 23) return Fail("hvcC", "numOfArrays", b.size());
    if (b[0] != 1) return Fail("hvcC", "configurationVersion", 0);
    // The byte packs two bits of profile space, one of tier and five of profile.
    out.profile = b[1] & 0x1F;
    out.tier = (b[1] & 0x20) != 0 ? "High" : "Main";
    const unsigned compatibility =
        unsigned(b[2]) << 24 | unsigned(b[3]) << 16 | unsigned(b[4]) << 8 | b[5];
    HevcLevel(out, b[12]);
    out.chromaFormat = b[16] & 3;
    out.bitDepthLuma = 8 + (b[17] & 7);
    out.bitDepthChroma = 8 + (b[18] & 7);
    out.profileName =
        HevcProfileName(out.profile, compatibility, out.chromaFormat, out.bitDepthLuma);
    // The SPS, for what hvcC does not hold: scan type and colour.
    const unsigned arrays = b[22];
    std::size_t p = 23;
    for (unsigned a = 0; a < arrays; ++a) {
        if (b.size() - p < 3) return Fail("hvcC", "numNalus", p);
        const unsigned type = b[p] & 0x3F;
        const unsigned count = unsigned(b[p + 1]) << 8 | b[p + 2];
        p += 3;
        for (unsigned n = 0; n < count; ++n) {
            if (b.size() - p < 2) return Fail("hvcC", "nalUnitLength", p);
            const std::size_t length = std::size_t(b[p]) << 8 | b[p + 1];
            p += 2;
            if (length > b.size() - p) return Fail("hvcC", "nalUnit", p);
            // Type 33 is the SPS, and the first unit of such an array is the one read; the others
            // are stepped over by length.
            if (type == 33 && n == 0) {
                // Parsed apart from out, so the profile, level and depth given by the record stay.
                // If it fails, nothing from it is copied and the walk ends there, with the
                // record's own fields kept.
                VideoFacts sps;
                if (std::optional<FactError> e = ParseHevcSps(b.subspan(p, length), sps)) {
                    e->offset += p;
                    return e;
                }
                out.interlaced = sps.interlaced;
                out.colour = sps.colour;
                out.width = sps.width;
                out.height = sps.height;
            }
            p += length;
        }
    }
    return std::nullopt;
}

std::optional<FactError> ParseHevcSps(std::span<const std::uint8_t> nal, VideoFacts& out) {
    out.codec = "hevc";
    // The unit header is two bytes here, with the type in bits 1 to 6 of the first: 0x42 >> 1 =
    // 33.
    if (nal.size() < 2 || (nal[0] >> 1 & 0x3F) != 33) return Fail("SPS", "nal_unit_type", 0);
    std::array<std::uint8_t, kMaxParameterSetBytes> buffer;
    const std::span<const std::uint8_t> rbsp = UnescapeNal(nal.subspan(2), buffer);
    BitReader bits(rbsp);
    const auto cut = [&](const char* field) { return Fail("SPS", field, 2 + bits.ByteOffset()); };
    bits.Skip(4);  // sps_video_parameter_set_id
    const unsigned subLayers = bits.Bits(3);
    bits.Skip(1);
    // Checked before SkipSubLayers, whose arrays rely on it.
    if (subLayers > 6) return cut("sps_max_sub_layers_minus1");
    bits.Skip(2);
    const bool highTier = bits.Flag();
    const int profile = int(bits.Bits(5));
    const unsigned compatibility = bits.Bits(32);
    // Four source flags, 43 constraint bits and one more make 48, which puts the reader at the
    // level byte.
    bits.Skip(48);  // progressive, interlaced, constraint flags
    const int level = int(bits.Bits(8));
    SkipSubLayers(bits, subLayers);
    bits.Ue();  // sps_seq_parameter_set_id
    const int chroma = int(bits.Ue());
    if (bits.Overrun()) return cut("general_level_idc");
    if (chroma > 3) return cut("chroma_format_idc");
    // The flag is coded for 4:4:4 alone, and the short circuit avoids reading it otherwise.
    const bool separatePlanes = chroma == 3 && bits.Flag();
    const std::uint64_t width = bits.Ue(), height = bits.Ue();
    // The conformance window counts in chroma samples.
    std::uint64_t window[4] = {};
    if (bits.Flag())
        for (std::uint64_t& w : window) w = bits.Ue();  // left, right, top, bottom
    const bool chromaSampled = chroma != 0 && !separatePlanes;
    const std::uint64_t unitX = chromaSampled && chroma != 3 ? 2u : 1u;
    // For 4:2:0 a coded height of 1088 with a bottom offset of 4 loses 4 x 2 = 8 rows and gives
    // 1080.
    const std::uint64_t unitY = chromaSampled && chroma == 1 ? 2u : 1u;
    const bool sized = !bits.Overrun();
    const int luma = 8 + int(bits.Ue());
    const int chromaDepth = 8 + int(bits.Ue());
    // Up to here everything is in locals, so an early failure leaves out as it was apart from the
    // codec. Later failures keep the fields stored below.
    if (bits.Overrun() || luma > 16 || chromaDepth > 16) return cut("bit_depth_luma_minus8");
    out.profile = profile;
    out.tier = highTier ? "High" : "Main";
    HevcLevel(out, level);
    out.chromaFormat = chroma;
    out.bitDepthLuma = luma;
    out.bitDepthChroma = chromaDepth;
    if (sized)
        CroppedSize(width, height, (window[0] + window[1]) * unitX, (window[2] + window[3]) * unitY,
                    out);
    out.profileName = HevcProfileName(profile, compatibility, chroma, luma);
    // Kept because the long-term reference entries further down are this many bits wide.
    const std::uint32_t pocBits = bits.Ue() + 4;
    if (pocBits > 16) return cut("log2_max_pic_order_cnt_lsb_minus4");
    const bool allLayers = bits.Flag();
    // Three numbers are coded for each sub-layer, or once for the highest if the flag is clear.
    // With subLayers at 2 that is nine numbers or three.
    for (unsigned i = allLayers ? 0 : subLayers; i <= subLayers; ++i)
        for (int k = 0; k < 3; ++k) bits.Ue();
    for (int i = 0; i < 6; ++i) bits.Ue();  // block sizes and transform depths
    // The first flag enables scaling lists and the second says they are written here; the second
    // is read only if the first is set.
    if (bits.Flag() && bits.Flag()) SkipHevcScalingLists(bits);
    bits.Skip(2);       // amp_enabled_flag, sample_adaptive_offset_enabled_flag
    if (bits.Flag()) {  // pcm_enabled_flag
        // Two 4-bit sample depths, then two block sizes and a loop filter flag.
        bits.Skip(8);
        bits.Ue();
        bits.Ue();
        bits.Skip(1);
    }
    const std::uint32_t sets = bits.Ue();
    if (bits.Overrun()) return cut("num_short_term_ref_pic_sets");
    // The size test must come first, since SkipShortTermSets has room for 64 sets.
    if (sets > 64 || !SkipShortTermSets(bits, sets)) return cut("st_ref_pic_set");
    if (bits.Flag()) {  // long_term_ref_pics_present_flag
        const std::uint32_t count = bits.Ue();
        if (count > 32) return cut("num_long_term_ref_pics_sps");
        // An entry is the picture order count's low bits plus one flag.
        for (std::uint32_t i = 0; i < count; ++i) bits.Skip(pocBits + 1);
    }
    bits.Skip(2);  // temporal mvp, strong intra smoothing
    // Unlike the H.264 parser, this one reports a unit that ends before the VUI flag; one cut
    // inside the VUI's colour fields still succeeds without them.
    if (bits.Overrun()) return cut("vui_parameters_present_flag");
    if (bits.Flag()) ReadSignalType(bits, out);
    return std::nullopt;
}

std::optional<FactError> ParseAv1Config(std::span<const std::uint8_t> b, VideoFacts& out) {
    out.codec = "av1";
    if (b.size() < 4) return Fail("av1C", "chroma_sample_position", b.size());
    // The top bit is a marker that must be set, with the version in the bits below it.
    if ((b[0] & 0x80) == 0) return Fail("av1C", "marker", 0);
    out.profile = b[1] >> 5;
    out.profileName = out.profile == 0 ? "Main" : out.profile == 1 ? "High" : "Professional";
    // Index 13 gives 2 + 13 / 4 = 5 and 13 % 4 = 1, so "5.1". From 24 up the text stays empty,
    // matching LevelTenths, which returns -1 there.
    out.level = b[1] & 0x1F;
    // seq_level_idx: 2 + idx / 4 "." idx % 4; 31 means no level constraint.
    if (out.level < 24)
        out.levelText = std::to_string(2 + out.level / 4) + "." + std::to_string(out.level % 4);
    out.tier = (b[2] & 0x80) != 0 ? "High" : "Main";
    const bool high = (b[2] & 0x40) != 0, twelve = (b[2] & 0x20) != 0;
    // The twelve-bit flag counts only in profile 2 with the high depth flag set; elsewhere high
    // depth means 10.
    out.bitDepthLuma = out.bitDepthChroma = high ? (twelve && out.profile == 2 ? 12 : 10) : 8;
    const bool mono = (b[2] & 0x10) != 0, x = (b[2] & 0x08) != 0, y = (b[2] & 0x04) != 0;
    // A third byte of 0x4C has high depth and both subsampling bits set, so it reads as 10-bit
    // 4:2:0.
    out.chromaFormat = mono ? 0 : x && y ? 1 : x ? 2 : 3;
    return std::nullopt;
}

namespace {

void Vp9Named(VideoFacts& out) {
    if (out.profile >= 0) out.profileName = "Profile " + std::to_string(out.profile);
    // A level of 0 is left without text.
    if (out.level > 0) out.levelText = Tenths(out.level);
}

// vpcC's and CodecPrivate's chroma subsampling: 0 and 1 are 4:2:0
// (vertical and colocated siting), 2 is 4:2:2, 3 is 4:4:4.
int Vp9Chroma(unsigned subsampling) {
    return subsampling <= 1 ? 1 : subsampling == 2 ? 2 : 3;
}

}  // namespace

std::optional<FactError> ParseVpcConfig(std::span<const std::uint8_t> b, VideoFacts& out) {
    out.codec = "vp9";
    if (b.size() < 12) return Fail("vpcC", "matrixCoefficients", b.size());
    if (b[0] != 1) return Fail("vpcC", "version", 0);
    // Four bytes of version and flags come before the profile.
    out.profile = b[4];
    out.level = b[5];
    // The byte packs depth in four bits, chroma in three and range in one: 0xA2 is 10 bits, chroma
    // code 1 (4:2:0) and limited range.
    out.bitDepthLuma = out.bitDepthChroma = b[6] >> 4;
    out.chromaFormat = Vp9Chroma(b[6] >> 1 & 7);
    out.colour.fullRange = (b[6] & 1) != 0;
    out.colour.primaries = b[7];
    out.colour.transfer = b[8];
    out.colour.matrix = b[9];
    Vp9Named(out);
    if (out.bitDepthLuma != 8 && out.bitDepthLuma != 10 && out.bitDepthLuma != 12) {
        // Put back to 0, the unknown value, so that ReadVideo turns to the first frame for the
        // depth.
        out.bitDepthLuma = out.bitDepthChroma = 0;
        return Fail("vpcC", "bitDepth", 6);
    }
    return std::nullopt;
}

std::optional<FactError> ParseVp9CodecPrivate(std::span<const std::uint8_t> b, VideoFacts& out) {
    out.codec = "vp9";
    std::size_t p = 0;
    while (p < b.size()) {
        if (b.size() - p < 2) return Fail("CodecPrivate", "feature length", p);
        const unsigned id = b[p], length = b[p + 1];
        // The features read here are one byte long, so another length is an error. Subtracting on
        // the left avoids overflow, as two bytes are known to remain.
        if (length != 1 || b.size() - p - 2 < length)
            return Fail("CodecPrivate", "feature value", p + 1);
        const unsigned value = b[p + 2];
        // Entries are id, length, value: 01 01 02 sets profile 2. An unknown id is stepped over,
        // and a repeated one overwrites the earlier value.
        if (id == 1) out.profile = int(value);
        if (id == 2) out.level = int(value);
        if (id == 3) out.bitDepthLuma = out.bitDepthChroma = int(value);
        if (id == 4) out.chromaFormat = Vp9Chroma(value);
        p += 2 + length;
    }
    Vp9Named(out);
    return std::nullopt;
}

namespace {

// VP9's color_space as ISO/IEC 23091-2 matrix coefficients (BT.601 as
// BT.470BG, as ffprobe names it); -1 for "unknown" and the reserved value.
int Vp9Matrix(unsigned colorSpace) {
    // Indexed by color_space: 2 (BT.709) gives 1, 5 (BT.2020) gives 9 and 7 (RGB) gives 0.
    constexpr int kMatrix[8] = {-1, 5, 1, 6, 7, 9, -1, 0};
    return kMatrix[colorSpace & 7];
}

}  // namespace

// VP9 bitstream, uncompressed header: frame_marker f(2) = 2, profile_low_bit,
// profile_high_bit, reserved_zero (profile 3), show_existing_frame,
// frame_type (0 key), show_frame, error_resilient_mode; a key frame then has
// frame_sync_code 49 83 42 and color_config: ten_or_twelve_bit (profile 2
// and 3), color_space f(3), then unless RGB (7) color_range, and for
// profiles 1 and 3 subsampling_x, subsampling_y, reserved_zero.
std::optional<FactError> ParseVp9FrameHeader(std::span<const std::uint8_t> frame, VideoFacts& out) {
    constexpr char kRecord[] = "VP9 frame header";
    out.codec = "vp9";
    BitReader bits(frame);
    if (bits.Bits(2) != 2) return Fail(kRecord, "frame_marker", 0);
    const int low = int(bits.Bits(1));
    // The low bit is coded first, so the bits 0 then 1 mean profile 2.
    const int profile = int(bits.Bits(1)) << 1 | low;
    if (profile == 3 && bits.Flag()) return Fail(kRecord, "reserved_zero", 0);
    if (bits.Overrun()) return Fail(kRecord, "profile", bits.ByteOffset());
    // Stored before the later checks because ReadVp9Frame uses the profile even when the rest
    // fails.
    out.profile = profile;
    Vp9Named(out);
    if (bits.Flag()) return std::nullopt;  // show_existing_frame
    const bool keyFrame = !bits.Flag();
    bits.Skip(2);  // show_frame, error_resilient_mode
    // Other frames are taken for their profile alone, so depth, chroma and colour stay unknown.
    if (!keyFrame) return std::nullopt;
    if (bits.Bits(8) != 0x49 || bits.Bits(8) != 0x83 || bits.Bits(8) != 0x42)
        return Fail(kRecord, "frame_sync_code", bits.Overrun() ? bits.ByteOffset() : 1);
    const int depth = profile >= 2 ? (bits.Flag() ? 12 : 10) : 8;
    const unsigned colorSpace = bits.Bits(3);
    // Profiles 0 and 2 code no subsampling bits and keep this 4:2:0 default; RGB codes no range
    // bit and keeps full range.
    bool subX = true, subY = true, fullRange = true;
    if (colorSpace != 7) {
        fullRange = bits.Flag();
        if (profile == 1 || profile == 3) {
            subX = bits.Flag();
            subY = bits.Flag();
            if (bits.Flag()) return Fail(kRecord, "reserved_zero", bits.ByteOffset());
        }
    } else if (profile == 1 || profile == 3) {
        subX = subY = false;
        if (bits.Flag()) return Fail(kRecord, "reserved_zero", bits.ByteOffset());
    } else {
        return Fail(kRecord, "color_space", 4);  // RGB needs 4:4:4, which profiles 0 and 2 lack
    }
    // Checked before depth, chroma and colour are stored, so a cut header adds nothing beyond the
    // profile.
    if (bits.Overrun()) return Fail(kRecord, "color_config", bits.ByteOffset());
    out.bitDepthLuma = out.bitDepthChroma = depth;
    // 4:4:0 (subsampled only vertically) has no chroma_format_idc.
    out.chromaFormat = subX && subY ? 1 : subX ? 2 : !subY ? 3 : -1;
    out.colour.matrix = Vp9Matrix(colorSpace);
    out.colour.fullRange = fullRange;
    return std::nullopt;
}

}  // namespace fennix::facts
