#include "repair/nal_units.h"

#include <algorithm>

#include "repair/exp_golomb.h"

namespace fennix::repair {
namespace {

// Without parameter sets in the configuration (they come in the stream), any id.
bool Known(const NalFormat& f, std::uint32_t id) {
    return f.pictureParameterSets.empty() ||
           std::find(f.pictureParameterSets.begin(), f.pictureParameterSets.end(), id) !=
               f.pictureParameterSets.end();
}

// The id a picture parameter set's payload begins with.
bool ParameterSetId(std::span<const std::uint8_t> payload, std::uint32_t& id) {
    ExpGolombBits bits(payload);
    return bits.Ue(id);
}

// first_mb_in_slice, slice_type and pic_parameter_set_id, as an H.264 slice begins.
NalKind H264Slice(const NalFormat& f, std::span<const std::uint8_t> payload, bool key) {
    ExpGolombBits bits(payload);
    std::uint32_t firstMb = 0, sliceType = 0, pps = 0;
    if (!bits.Ue(firstMb) || !bits.Ue(sliceType) || !bits.Ue(pps) || sliceType > 9 ||
        !Known(f, pps))
        return {};
    // An IDR picture holds only I and SI slices.
    if (key && sliceType % 5 != 2 && sliceType % 5 != 4) return {};
    return {firstMb == 0 ? NalRole::kStartsPicture : NalRole::kContinues, true, key};
}

NalKind H264(const NalFormat& f, std::span<const std::uint8_t> h) {
    if (h.empty() || (h[0] & 0x80) != 0) return {};
    const int type = h[0] & 0x1F, ref = (h[0] >> 5) & 3;
    const auto payload = h.subspan(1);
    switch (type) {
        case 1:
            return H264Slice(f, payload, false);
        case 5:
            return ref != 0 ? H264Slice(f, payload, true) : NalKind{};
        case 6:  // SEI, access unit delimiter: never references
        case 9:
            return ref == 0 ? NalKind{NalRole::kStartsPicture} : NalKind{};
        case 7:  // sequence and picture parameter sets: always references
        case 8:
        case 13:
        case 15:
            return ref != 0 ? NalKind{NalRole::kStartsPicture} : NalKind{};
        case 10:  // end of sequence, of stream, filler
        case 11:
        case 12:
            return ref == 0 ? NalKind{NalRole::kContinues} : NalKind{};
        case 14:  // a prefix unit, before its slice
            return {NalRole::kStartsPicture};
        case 19:  // an auxiliary slice, after the primary picture
        case 20:
            return {NalRole::kContinues};
        default:
            return {};  // data partitions, reserved and unspecified types
    }
}

NalKind Hevc(const NalFormat& f, std::span<const std::uint8_t> h) {
    if (h.size() < 2 || (h[0] & 0x80) != 0) return {};
    const int type = (h[0] >> 1) & 0x3F;
    const int layer = (h[0] & 1) << 5 | h[1] >> 3;
    const int temporalPlus1 = h[1] & 7;
    if (layer != 0 || temporalPlus1 == 0) return {};
    const bool vcl = type <= 9 || (type >= 16 && type <= 21);
    if (vcl) {
        const bool irap = type >= 16;
        if (irap && temporalPlus1 != 1) return {};
        ExpGolombBits bits(h.subspan(2));
        int first = 0, noOutput = 0;
        std::uint32_t pps = 0;
        if (!bits.Bit(first) || (irap && !bits.Bit(noOutput)) || !bits.Ue(pps) || pps > 63 ||
            !Known(f, pps))
            return {};
        return {first != 0 ? NalRole::kStartsPicture : NalRole::kContinues, true, irap};
    }
    switch (type) {
        case 32:  // parameter sets: of the lowest sub-layer
        case 33:
        case 34:
            return temporalPlus1 == 1 ? NalKind{NalRole::kStartsPicture} : NalKind{};
        case 35:  // access unit delimiter, prefix SEI
        case 39:
            return {NalRole::kStartsPicture};
        case 36:  // end of sequence, of bitstream
        case 37:
            return temporalPlus1 == 1 ? NalKind{NalRole::kContinues} : NalKind{};
        case 38:  // filler, suffix SEI
        case 40:
            return {NalRole::kContinues};
        default:
            return {};
    }
}

// The picture parameter set ids of the units in one array of an hvcC, or
// the PPS list of an avcC: 16-bit lengths, then the unit.
bool ReadSets(std::span<const std::uint8_t> c, std::size_t& at, std::size_t count,
              std::size_t header, bool collect, std::vector<std::uint32_t>& ids) {
    for (std::size_t i = 0; i < count; ++i) {
        if (at + 2 > c.size()) return false;
        const std::size_t n = std::size_t(c[at]) << 8 | c[at + 1];
        at += 2;
        if (n < header || n > c.size() - at) return false;
        std::uint32_t id = 0;
        if (collect) {
            if (!ParameterSetId(c.subspan(at + header, n - header), id)) return false;
            ids.push_back(id);
        }
        at += n;
    }
    return true;
}

}  // namespace

std::string ReadNalFormat(NalCodec codec, std::span<const std::uint8_t> c, NalFormat& f) {
    f.codec = codec;
    f.pictureParameterSets.clear();
    std::size_t at = 0;
    if (codec == NalCodec::kH264) {
        if (c.size() < 7 || c[0] != 1) return "its avcC is not version 1";
        const int lengthBytes = (c[4] & 3) + 1;
        if (lengthBytes == 3)
            return "its avcC gives NAL units 3-byte lengths, which H.264 never uses";
        f.lengthBytes = lengthBytes;
        at = 5;
        const std::size_t sps = c[at++] & 0x1F;
        if (!ReadSets(c, at, sps, 1, false, f.pictureParameterSets))
            return "its avcC's sequence parameter sets are cut";
        const std::size_t pps = at < c.size() ? c[at++] : 0;
        if (!ReadSets(c, at, pps, 1, true, f.pictureParameterSets))
            return "its avcC's picture parameter sets are cut";
    } else {
        if (c.size() < 23 || c[0] != 1) return "its hvcC is not version 1";
        const int lengthBytes = (c[21] & 3) + 1;
        if (lengthBytes == 3)
            return "its hvcC gives NAL units 3-byte lengths, which HEVC never uses";
        f.lengthBytes = lengthBytes;
        const std::size_t arrays = c[22];
        at = 23;
        for (std::size_t a = 0; a < arrays; ++a) {
            if (at + 3 > c.size()) return "its hvcC's parameter sets are cut";
            const int type = c[at] & 0x3F;
            const std::size_t count = std::size_t(c[at + 1]) << 8 | c[at + 2];
            at += 3;
            if (!ReadSets(c, at, count, 2, type == 34, f.pictureParameterSets))
                return "its hvcC's parameter sets are cut";
        }
    }
    return {};
}

NalKind ClassifyNal(const NalFormat& format, std::span<const std::uint8_t> head) {
    return format.codec == NalCodec::kH264 ? H264(format, head) : Hevc(format, head);
}

}  // namespace fennix::repair
