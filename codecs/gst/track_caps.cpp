/*
 * Builds the GStreamer caps for a container track from its codec code and the facts its format
 * states. MakeTrackCaps picks the MP4 or the Matroska path; each looks the code up in constant
 * tables, and FromRule parses the rule's base text and adds the fields its flags ask for. MP4's
 * mp4a and mp4v go by the esds object type instead of the code. The result is null when there is
 * no track, no rule fits or the base text gives no caps, and a number that is 0 is left out of the
 * caps.
 */
#include "codecs/gst/track_caps.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace fennix::codecs {

namespace {

// What a rule adds to its base caps from the track.
enum Adds : unsigned {
    // Single bits, so that a rule can join several with | and FromRule can test each on its own.
    kNothing = 0,
    kCodecData = 1,  // the configuration record, as the decoder's codec_data
    kPicture = 2,    // width and height
    kSound = 4,      // rate and channels, which some decoders' templates constrain
    kOpus = 8,       // the channel mapping of Opus's header
    kDepth = 16,     // the sample entry's depth (QuickTime RLE)
    kWidth = 32,     // the sample width (TTA)
};

struct CapsRule {
    std::string_view code;  // sample entry, CodecID (a trailing '*' matches a prefix)
    std::string_view caps;  // "" where the demuxer hands on only an unknown type
    unsigned adds;
};

// qtdemux's caps by sample entry, from its fourcc tables and the GStreamer
// plugin documentation; checked against it on real files in the tests.
constexpr CapsRule kMp4Rules[] = {
    {"avc1", "video/x-h264, stream-format=avc, alignment=au", kCodecData | kPicture},
    {"avc2", "video/x-h264, stream-format=avc, alignment=au", kCodecData | kPicture},
    {"avc3", "video/x-h264, stream-format=avc3, alignment=au", kCodecData | kPicture},
    {"avc4", "video/x-h264, stream-format=avc3, alignment=au", kCodecData | kPicture},
    {"hvc1", "video/x-h265, stream-format=hvc1, alignment=au", kCodecData | kPicture},
    {"dvh1", "video/x-h265, stream-format=hvc1, alignment=au", kCodecData | kPicture},
    {"hev1", "video/x-h265, stream-format=hev1, alignment=au", kCodecData | kPicture},
    {"dvhe", "video/x-h265, stream-format=hev1, alignment=au", kCodecData | kPicture},
    {"vp08", "video/x-vp8", kPicture},
    {"vp09", "video/x-vp9", kPicture},
    {"av01", "video/x-av1, stream-format=obu-stream, alignment=tu", kPicture},
    {"jpeg", "image/jpeg, parsed=true", kPicture},
    {"mjpa", "image/jpeg, parsed=true", kPicture},
    {"mjpb", "video/x-mjpeg-b", kPicture},
    {"png ", "image/png", kPicture},
    {"mjp2", "image/x-j2c", kPicture},
    {"h263", "video/x-h263, variant=itu", kPicture},
    {"s263", "video/x-h263, variant=itu", kPicture},
    {"mp1v", "video/mpeg, mpegversion=1, systemstream=false", kPicture},
    {"mp2v", "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {"m2v1", "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {"apcn", "video/x-prores, variant=standard", kPicture},
    {"apch", "video/x-prores, variant=hq", kPicture},
    {"apcs", "video/x-prores, variant=lt", kPicture},
    {"apco", "video/x-prores, variant=proxy", kPicture},
    {"ap4h", "video/x-prores, variant=4444", kPicture},
    {"ap4x", "video/x-prores, variant=4444xq", kPicture},
    {"AVdn", "video/x-dnxhd", kPicture},
    {"cvid", "video/x-cinepak", kPicture},
    {"SVQ1", "video/x-svq, svqversion=1", kPicture},
    {"svq1", "video/x-svq, svqversion=1", kPicture},
    {"SVQ3", "video/x-svq, svqversion=3", kPicture},
    {"rle ", "video/x-rle, layout=quicktime", kPicture | kDepth},
    {"rpza", "video/x-apple-video", kPicture},
    {"smc ", "video/x-smc", kPicture},
    {"drac", "video/x-dirac", kPicture},
    {"dvc ", "video/x-dv, systemstream=false", kPicture},
    {"dvcp", "video/x-dv, systemstream=false", kPicture},
    {"dvpp", "video/x-dv, systemstream=false", kPicture},
    {"dv5n", "video/x-dv, systemstream=false", kPicture},
    {"dv5p", "video/x-dv, systemstream=false", kPicture},
    {"CFHD", "video/x-cineform", kPicture},
    {"vc-1", "video/x-wmv, wmvversion=3, format=WVC1", kPicture},
    // Uncompressed pictures, in the layouts qtdemux knows.
    {"raw ", "video/x-raw", kPicture},
    {"2vuy", "video/x-raw, format=UYVY", kPicture},
    {"yuv2", "video/x-raw", kPicture},
    {"v210", "video/x-raw, format=v210", kPicture},
    {"v308", "video/x-raw, format=v308", kPicture},
    {"r210", "video/x-raw, format=r210", kPicture},
    // Sound.
    {".mp3", "audio/mpeg, mpegversion=1, layer=3", kSound},
    {"ac-3", "audio/x-ac3, framed=true", kSound},
    {"ec-3", "audio/x-eac3, framed=true", kSound},
    {"dtsc", "audio/x-dts", kSound},
    {"dtsh", "audio/x-dts", kSound},
    {"dtsl", "audio/x-dts", kSound},
    {"Opus", "audio/x-opus", kSound | kOpus},
    {"fLaC", "audio/x-flac, framed=true", kSound},
    {"alac", "audio/x-alac", kSound},
    {"samr", "audio/AMR", kSound},
    {"sawb", "audio/AMR-WB", kSound},
    {"Qclp", "audio/qcelp", kSound},
    {"ulaw", "audio/x-mulaw", kSound},
    {"alaw", "audio/x-alaw", kSound},
    {"ima4", "audio/x-adpcm, layout=quicktime", kSound},
    {"MAC3", "audio/x-mace, maceversion=3", kSound},
    {"MAC6", "audio/x-mace, maceversion=6", kSound},
    {"twos", "audio/x-raw, layout=interleaved", kSound},
    {"sowt", "audio/x-raw, layout=interleaved", kSound},
    {"raw ", "audio/x-raw, layout=interleaved", kSound},
    {"in24", "audio/x-raw, layout=interleaved", kSound},
    {"in32", "audio/x-raw, layout=interleaved", kSound},
    {"fl32", "audio/x-raw, layout=interleaved", kSound},
    {"fl64", "audio/x-raw, layout=interleaved", kSound},
    {"lpcm", "audio/x-raw, layout=interleaved", kSound},
    // Timed text comes out as plain text.
    {"tx3g", "text/x-raw, format=utf8", kNothing},
    {"text", "text/x-raw, format=utf8", kNothing},
};

// Keyed by number because one sample entry holds many codecs: an mp4a track may be AAC (0x40),
// MPEG-1 audio (0x6B) or AC-3 (0xA5), each with caps of its own.
struct ObjectRule {
    std::uint8_t objectType;
    std::string_view caps;
    unsigned adds;
};

// mp4a and mp4v by the esds' object type, which names the codec.
constexpr ObjectRule kMp4ObjectRules[] = {
    {0x20, "video/mpeg, mpegversion=4, systemstream=false", kPicture},
    {0x60, "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {0x61, "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {0x62, "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {0x63, "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {0x64, "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {0x65, "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {0x6A, "video/mpeg, mpegversion=1, systemstream=false", kPicture},
    {0x6C, "image/jpeg, parsed=true", kPicture},
    {0x6D, "image/png", kPicture},
    {0x40, "audio/mpeg, mpegversion=4, framed=true, stream-format=raw", kSound},
    {0x66, "audio/mpeg, mpegversion=2, framed=true, stream-format=raw", kSound},
    {0x67, "audio/mpeg, mpegversion=2, framed=true, stream-format=raw", kSound},
    {0x68, "audio/mpeg, mpegversion=2, framed=true, stream-format=raw", kSound},
    {0x69, "audio/mpeg, mpegversion=1", kSound},
    {0x6B, "audio/mpeg, mpegversion=1", kSound},
    {0xA5, "audio/x-ac3, framed=true", kSound},
    {0xA6, "audio/x-eac3, framed=true", kSound},
    {0xA9, "audio/x-dts", kSound},
    {0xDD, "audio/x-vorbis", kSound},
    {0xE1, "audio/qcelp", kSound},
};

// matroskademux's caps by CodecID, from the Matroska codec registry and
// GStreamer's plugin documentation; checked against it on real files.
constexpr CapsRule kMatroskaRules[] = {
    {"V_MPEG4/ISO/AVC", "video/x-h264, stream-format=avc, alignment=au", kCodecData | kPicture},
    {"V_MPEGH/ISO/HEVC", "video/x-h265, stream-format=hvc1, alignment=au", kCodecData | kPicture},
    {"V_MPEG4/MS/V3", "video/x-msmpeg, msmpegversion=43", kPicture},
    {"V_MPEG4/ISO/*", "video/mpeg, mpegversion=4, systemstream=false", kCodecData | kPicture},
    {"V_MPEG1", "video/mpeg, mpegversion=1, systemstream=false", kPicture},
    {"V_MPEG2", "video/mpeg, mpegversion=2, systemstream=false", kPicture},
    {"V_MJPEG", "image/jpeg", kPicture},
    {"V_VP8", "video/x-vp8", kPicture},
    {"V_VP9", "video/x-vp9", kPicture},
    {"V_AV1", "video/x-av1, stream-format=obu-stream, alignment=tu", kCodecData | kPicture},
    {"V_THEORA", "video/x-theora", kPicture},
    {"V_PRORES", "video/x-prores", kPicture},
    {"V_FFV1", "video/x-ffv, ffvversion=1", kPicture},
    {"V_DIRAC", "video/x-dirac", kPicture},
    {"V_REAL/RV10", "video/x-pn-realvideo, rmversion=1", kPicture},
    {"V_REAL/RV20", "video/x-pn-realvideo, rmversion=2", kPicture},
    {"V_REAL/RV30", "video/x-pn-realvideo, rmversion=3", kPicture},
    {"V_REAL/RV40", "video/x-pn-realvideo, rmversion=4", kPicture},
    {"V_UNCOMPRESSED", "video/x-raw", kPicture},
    {"A_AAC/MPEG2/*", "audio/mpeg, mpegversion=2, framed=true, stream-format=raw",
     kCodecData | kSound},
    {"A_AAC*", "audio/mpeg, mpegversion=4, framed=true, stream-format=raw", kCodecData | kSound},
    {"A_MPEG/L1", "audio/mpeg, mpegversion=1, layer=1", kSound},
    {"A_MPEG/L2", "audio/mpeg, mpegversion=1, layer=2", kSound},
    {"A_MPEG/L3", "audio/mpeg, mpegversion=1, layer=3", kSound},
    {"A_AC3*", "audio/x-ac3, framed=true", kSound},
    {"A_EAC3", "audio/x-eac3, framed=true", kSound},
    {"A_DTS*", "audio/x-dts", kSound},
    {"A_TRUEHD", "audio/x-true-hd", kSound},
    {"A_VORBIS", "audio/x-vorbis", kSound},
    {"A_OPUS", "audio/x-opus", kSound | kOpus},
    {"A_FLAC", "audio/x-flac", kSound},
    {"A_PCM/*", "audio/x-raw, layout=interleaved", kSound},
    {"A_TTA1", "audio/x-tta", kSound | kWidth},
    {"A_WAVPACK4", "audio/x-wavpack, framed=true", kSound},
    {"A_REAL/COOK", "audio/x-pn-realaudio, raversion=8", kSound},
    {"A_REAL/ATRC", "audio/x-vnd.sony.atrac3", kSound},
    {"A_REAL/SIPR", "audio/x-sipro", kSound},
    {"S_TEXT/UTF8", "text/x-raw, format=pango-markup", kNothing},
    {"S_TEXT/ASCII", "text/x-raw, format=pango-markup", kNothing},
    {"S_TEXT/ASS", "application/x-ass", kCodecData},
    {"S_ASS", "application/x-ass", kCodecData},
    {"S_TEXT/SSA", "application/x-ssa", kCodecData},
    {"S_SSA", "application/x-ssa", kCodecData},
    {"S_TEXT/USF", "application/x-usf", kNothing},
    {"S_VOBSUB", "subpicture/x-dvd", kNothing},
    {"S_HDMV/PGS", "subpicture/x-pgs", kNothing},
    {"S_DVBSUB", "subpicture/x-dvb", kNothing},
    {"S_KATE", "subtitle/x-kate", kNothing},
};

// Returns the first rule that fits, or null. A code without a trailing star must be equal in full,
// case included. The pointer leads into the table passed in, so that table must outlive its use.
template <typename Rule>
const Rule* FindRule(std::span<const Rule> rules, std::string_view code) {
    for (const Rule& rule : rules) {
        const std::string_view want = rule.code;
        if (!want.empty() && want.back() == '*') {
            // Compares up to the star: "A_AC3*" takes both "A_AC3" and "A_AC3/BSID9". A code
            // shorter than the prefix is compared whole and so does not match.
            if (code.substr(0, want.size() - 1) == want.substr(0, want.size() - 1)) return &rule;
        } else if (code == want) {
            return &rule;
        }
    }
    return nullptr;
}

// A value of 0 counts as not known and the field is left out. Caps without a field can still
// intersect a decoder's template, while a stated width=0 would fall outside a range that starts at
// 1.
void SetInt(GstCaps* caps, const char* field, unsigned value) {
    if (value != 0) gst_caps_set_simple(caps, field, G_TYPE_INT, static_cast<gint>(value), nullptr);
}

// Opus's channel mapping, from the OpusHead of a Matroska CodecPrivate or
// the dOps box of MP4 (the same fields, after a magic in Matroska).
void SetOpusMapping(GstCaps* caps, const TrackInfo& track, unsigned channels) {
    std::span<const std::uint8_t> head(track.config);
    constexpr std::string_view kMagic = "OpusHead";
    if (head.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), head.begin()))
        head = head.subspan(kMagic.size());
    // version, channels, pre-skip (2), rate (4), gain (2), family, then for a
    // family other than 0 the stream and coupled counts.
    unsigned family = 0, streams = 1, coupled = channels == 2 ? 1 : 0;
    // The fields up to the family take 1 + 1 + 2 + 4 + 2 + 1 = 11 bytes, which puts the family at
    // offset 10. With a shorter or absent header the defaults above stand, with the channel count
    // the caller passed. Only single bytes are read, so the byte order, which differs between the
    // two containers, does not matter.
    if (head.size() >= 11) {
        channels = head[1];
        family = head[10];
        coupled = channels == 2 ? 1 : 0;
        // A 5.1 header of family 1 with 6 channels, 4 streams and 2 coupled gives stream-count=4
        // and coupled-count=2. Family 0 carries no such counts: 2 channels are one coupled stream,
        // 1 channel is one stream that is not coupled.
        if (family != 0 && head.size() >= 13) {
            streams = head[11];
            coupled = head[12];
        }
    }
    gst_caps_set_simple(caps, "channel-mapping-family", G_TYPE_INT, static_cast<gint>(family),
                        "stream-count", G_TYPE_INT, static_cast<gint>(streams), "coupled-count",
                        G_TYPE_INT, static_cast<gint>(coupled), nullptr);
    // Replaces the count that the sound step in FromRule took from the track's format; a 0 leaves
    // that one in place.
    SetInt(caps, "channels", channels);
}

// Turns one rule into caps. For an avc1 track of 1920x1080 the base text gains codec_data from the
// track's configuration, width=1920 and height=1080. The picture and sound steps also check the
// format's kind, since only the matching part of the format is meant to be read.
TrackCapsPtr FromRule(std::string_view text, unsigned adds, const StreamInfo& stream) {
    // A string_view need not end in a NUL, which the C parser relies on.
    const std::string base(text);
    TrackCapsPtr caps(gst_caps_from_string(base.c_str()));
    // Text that does not parse gives null, and caps without a structure would have nothing to add
    // fields to.
    if (!caps || gst_caps_is_empty(caps.get())) return nullptr;
    // Relies on MakeTrackCaps having checked that the track is there.
    const TrackInfo& track = *stream.track;
    const StreamFormat& format = stream.format;
    // A track without a configuration record gets no codec_data field at all, not an empty buffer.
    if ((adds & kCodecData) != 0 && !track.config.empty()) {
        // The bytes are copied, so the caps stay valid after the stream's own data is gone.
        GstBuffer* data = gst_buffer_new_memdup(track.config.data(), track.config.size());
        gst_caps_set_simple(caps.get(), "codec_data", GST_TYPE_BUFFER, data, nullptr);
        // The caps hold a reference of their own by now; without this unref the buffer would leak.
        gst_buffer_unref(data);
    }
    if ((adds & kPicture) != 0 && format.kind == FormatKind::kVideo) {
        // A negative size is raised to 0 before the cast, which would otherwise make it a huge
        // number, and SetInt then leaves the field out.
        SetInt(caps.get(), "width", static_cast<unsigned>(std::max(format.video.width, 0)));
        SetInt(caps.get(), "height", static_cast<unsigned>(std::max(format.video.height, 0)));
    }
    if ((adds & kDepth) != 0 && format.kind == FormatKind::kVideo)
        SetInt(caps.get(), "depth", format.video.bitCount);
    // For Opus this must run before the mapping step below, whose channel count from the header
    // takes precedence over the one set here.
    if ((adds & kSound) != 0 && format.kind == FormatKind::kAudio) {
        SetInt(caps.get(), "rate", format.audio.samplesPerSec);
        SetInt(caps.get(), "channels", format.audio.channels);
    }
    // The same field name as a picture's width, but here it means bits per sample, so a 16-bit TTA
    // track gets width=16. The check for sound keeps the two meanings apart.
    if ((adds & kWidth) != 0 && format.kind == FormatKind::kAudio)
        SetInt(caps.get(), "width", format.audio.bitsPerSample);
    // Not tied to the format's kind: a track not marked as sound still gets its mapping, with 0
    // passed as the channel count so that only the header can supply one.
    if ((adds & kOpus) != 0)
        SetOpusMapping(caps.get(), track,
                       format.kind == FormatKind::kAudio ? format.audio.channels : 0);
    return caps;
}

// Exact match on the four characters, padding blank included: "rle " and "raw " are found only
// with it. Null when no rule names the code.
TrackCapsPtr Mp4Caps(const StreamInfo& stream) {
    const TrackInfo& track = *stream.track;
    // mp4a and mp4v say only "MPEG-4 systems": the object type decides.
    if (track.codec == "mp4a" || track.codec == "mp4v") {
        // An object type of 0 means none was given, so the usual codec of each entry is assumed:
        // 0x40, MPEG-4 AAC, for mp4a and 0x20, MPEG-4 video, for mp4v.
        const std::uint8_t type = track.objectType != 0   ? track.objectType
                                  : track.codec == "mp4a" ? std::uint8_t{0x40}
                                                          : std::uint8_t{0x20};
        for (const ObjectRule& rule : kMp4ObjectRules)
            if (rule.objectType == type) return FromRule(rule.caps, rule.adds, stream);
        // An object type not in the table ends here; the sample entry alone would not tell the
        // codec.
        return nullptr;
    }
    // The same code means pictures in one track and sound in another ("raw ").
    const bool sound = stream.format.kind == FormatKind::kAudio;
    for (const CapsRule& rule : kMp4Rules) {
        if (rule.code != track.codec) continue;
        const bool ruleSound = (rule.adds & kSound) != 0;
        // For "raw " in a sound track, the first rule is for pictures and is skipped, and the
        // search goes on to the audio/x-raw one. Other codes take their first rule whatever the
        // track's kind, so a second code with both meanings would have to be added to this test.
        if (track.codec == "raw " && ruleSound != sound) continue;
        return FromRule(rule.caps, rule.adds, stream);
    }
    return nullptr;
}

TrackCapsPtr MatroskaCaps(const StreamInfo& stream) {
    const CapsRule* rule = FindRule(std::span<const CapsRule>(kMatroskaRules), stream.track->codec);
    return rule != nullptr ? FromRule(rule->caps, rule->adds, stream) : nullptr;
}

}  // namespace

// The entry point, and the one place that checks for a track; the functions above use it
// unchecked.
TrackCapsPtr MakeTrackCaps(const StreamInfo& stream) {
    if (!stream.track) return nullptr;
    // Whatever is not Matroska is looked up by the MP4 rules, so a new container kind needs a
    // branch of its own here.
    return stream.track->container == Container::kMatroska ? MatroskaCaps(stream) : Mp4Caps(stream);
}

}  // namespace fennix::codecs
