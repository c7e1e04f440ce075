/*
 * Tells whether a video frame can be decoded without the ones before it. RuleFor chooses a rule
 * from the stream's codec code, and IsKeyFrame applies that rule to the start of a frame's data.
 * For H.264, EachNal splits the data into units and a callback stops at the slice that settles the
 * answer; for MPEG-4 Part 2, a byte search finds the first frame header. The remaining rules
 * answer true without looking at the data.
 */
#include "repair/key_frames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "repair/exp_golomb.h"
#include "streams/riff_codes.h"

namespace fennix::repair {

using namespace riff;

namespace {

// The code in upper case, so that "xvid" and "XVID" match alike.
std::uint32_t Upper(std::uint32_t code) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // The unsigned byte keeps toupper's argument in its valid range; a negative char would be
        // undefined behaviour.
        const auto c = std::uint8_t(code >> (8 * i));
        out |= std::uint32_t(std::toupper(c)) << (8 * i);
    }
    return out;
}

template <std::size_t N>
bool OneOf(std::uint32_t code, const std::array<std::uint32_t, N>& codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// RuleFor looks these tables up with a code that went through Upper, so a lower-case entry would
// never match.
constexpr std::array kH264Codes = {FourCc("H264"), FourCc("X264"), FourCc("AVC1"),
                                   FourCc("DAVC"), FourCc("VSSH"), FourCc("AVCB")};
constexpr std::array kMpeg4Codes = {FourCc("DIVX"), FourCc("DX50"), FourCc("XVID"), FourCc("FMP4"),
                                    FourCc("MP4V"), FourCc("3IV2"), FourCc("M4S2"), FourCc("MP4S"),
                                    FourCc("XVIX"), FourCc("DXGM"), FourCc("BLZ0"), FourCc("UMP4")};
// Codecs whose every frame stands alone.
constexpr std::array kIntraCodes = {
    FourCc("MJPG"), FourCc("AVRN"), FourCc("LJPG"), FourCc("JPGL"), FourCc("DMB1"), FourCc("MJPA"),
    FourCc("JPEG"), FourCc("YUY2"), FourCc("UYVY"), FourCc("YUYV"), FourCc("YVYU"), FourCc("I420"),
    FourCc("IYUV"), FourCc("YV12"), FourCc("NV12"), FourCc("Y800"), FourCc("Y8  "), FourCc("GREY"),
    FourCc("RGB "), FourCc("DIB "), FourCc("RAW "), FourCc("V210"), FourCc("HFYU"), FourCc("FFVH"),
    FourCc("FFV1"), FourCc("ULRG"), FourCc("ULRA"), FourCc("ULY0"), FourCc("ULY2"), FourCc("ULY4"),
    FourCc("ULH0"), FourCc("ULH2"), FourCc("LAGS"), FourCc("DVSD"), FourCc("DV25"), FourCc("DV50"),
    FourCc("CDVC"), FourCc("DVHD"), FourCc("MPNG"), FourCc("PNG1"), FourCc("APCH"), FourCc("APCN"),
    FourCc("APCS"), FourCc("APCO"), FourCc("AVDN"), FourCc("MAGY"), FourCc("CLLC"), FourCc("ZLIB"),
    FourCc("MSZH"), FourCc("LOCO"), FourCc("CUVC"), FourCc("R210"), FourCc("B48R")};

// Calls `visit(nal)` with each NAL unit's bytes (header first) until it
// returns true; Annex B start codes, or 4-byte lengths where there are none.
template <typename Visit>
void EachNal(std::span<const std::uint8_t> d, Visit visit) {
    const auto startCode = [&](std::size_t i) {
        return i + 3 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1;
    };
    std::size_t i = 0;
    // Only zeros are skipped: 00 00 00 01 is met as a start code at index 1, while a length such
    // as 00 00 00 05 stops at the 5 and goes on to the loop for lengths.
    while (i + 3 <= d.size() && !startCode(i)) {
        if (d[i] != 0) break;
        ++i;
    }
    if (startCode(i)) {
        while (i < d.size()) {
            // In 00 00 01 67 AA 00 00 00 01 68 the first unit begins at 3, the next start code is
            // found at 6 and the zero at 5 is trimmed, leaving 67 AA. The last unit keeps its
            // trailing zeros.
            std::size_t begin = i + 3, end = begin;
            while (end < d.size() && !startCode(end)) ++end;
            // A zero before a start code belongs to the next one's four-byte form.
            std::size_t last = end;
            while (last > begin && d[last - 1] == 0 && end < d.size()) --last;
            if (begin < d.size() && visit(d.subspan(begin, last - begin))) return;
            i = end;
        }
        return;
    }
    for (std::size_t at = 0; at + 5 <= d.size();) {
        const std::uint32_t n = std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
                                std::uint32_t(d[at + 2]) << 8 | d[at + 3];
        if (n == 0) return;
        // A unit that runs past the data is still visited, cut to what is there, and the walk then
        // ends: a length of 500 with 100 bytes left gives 100. The start of a slice is enough for
        // the test.
        const std::size_t len = std::min<std::size_t>(n, d.size() - at - 4);
        if (visit(d.subspan(at + 4, len))) return;
        if (n > d.size() - at - 4) return;
        at += 4 + std::size_t(n);
    }
}

bool IsH264KeyFrame(std::span<const std::uint8_t> data) {
    bool key = false, sawSps = false;
    EachNal(data, [&](std::span<const std::uint8_t> nal) {
        // The low five bits are the unit type: 0x67 is 7, a sequence parameter set, 0x65 is 5, an
        // IDR slice, and 0x41 is 1, any other slice.
        const int type = nal[0] & 0x1F;
        if (type == 7) sawSps = true;
        if (type == 5) {
            key = true;
            return true;
        }
        if (type == 1) {
            // The first slice decides: an I slice that follows the parameter sets.
            ExpGolombBits bits(nal.subspan(1));
            std::uint32_t firstMb = 0, sliceType = 0;
            key = sawSps && bits.Ue(firstMb) && bits.Ue(sliceType) &&
                  (sliceType % 5 == 2 || sliceType % 5 == 4);
            return true;
        }
        // Other units, such as picture parameter sets, decide nothing, so the walk goes on.
        return false;
    });
    return key;
}

bool IsMpeg4KeyFrame(std::span<const std::uint8_t> d) {
    // The bound leaves room for the byte after the start code, whose top two bits hold the coding
    // type: 0x10 gives 0, a key frame, and 0x50 gives 1, a predicted one. Only the first such
    // header counts, and data with none is not a key frame.
    for (std::size_t i = 0; i + 4 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xB6)
            return (d[i + 4] >> 6) == 0;  // vop_coding_type 0: an I-VOP
    }
    return false;
}

}  // namespace

KeyFrameRule RuleFor(const StreamInfo& stream) {
    if (stream.fccType != riff::kVideoType) return KeyFrameRule::kEvery;
    // The format's compression is what the frames use; the handler often misleads.
    const std::uint32_t compression = stream.format.kind == FormatKind::kVideo
                                          ? stream.format.video.compression
                                          : Upper(stream.fccHandler);
    if (compression == 0 || compression == 3) return KeyFrameRule::kEvery;  // BI_RGB, BI_BITFIELDS
    const std::uint32_t code = Upper(compression);
    if (OneOf(code, kH264Codes)) return KeyFrameRule::kH264;
    if (OneOf(code, kMpeg4Codes)) return KeyFrameRule::kMpeg4Part2;
    if (OneOf(code, kIntraCodes)) return KeyFrameRule::kEvery;
    // IsKeyFrame answers true for this rule too, so a caller must look at the rule itself to tell
    // a known key frame from an assumed one.
    return KeyFrameRule::kUnknown;
}

bool IsKeyFrame(KeyFrameRule rule, std::span<const std::uint8_t> data) {
    switch (rule) {
        case KeyFrameRule::kH264:
            // Taking the minimum is needed because first() must not ask for more than the span
            // holds. A slice that starts beyond the probe is not seen, and the frame then counts
            // as no key frame.
            return IsH264KeyFrame(data.first(std::min(data.size(), kKeyFrameProbeBytes)));
        case KeyFrameRule::kMpeg4Part2:
            return IsMpeg4KeyFrame(data.first(std::min(data.size(), kKeyFrameProbeBytes)));
        case KeyFrameRule::kHevc:  // found while the units are walked, never by this test
        case KeyFrameRule::kEvery:
        case KeyFrameRule::kUnknown:
            break;
    }
    return true;
}

}  // namespace fennix::repair
