// What an MP4 or Matroska track says of itself beyond the five columns: the
// container's own codes, the track's language and name, and its codec
// configuration, for the details box and the codec answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fennix {

// Which reader read the file; recognised by its first bytes, never its name.
enum class Container {
    kAvi,
    kMp4,       // ISO base media and QuickTime: .mp4 .m4v .m4a .mov .3gp
    kMatroska,  // Matroska and WebM
    kMpegTs,    // MPEG transport stream: .ts .m2ts .mts (188- or 192-byte packets)
    kMpegPs,    // MPEG program stream: .mpg .mpeg .vob .vro
    kAsf,       // Advanced Systems Format: .asf .wmv .wma
    kFlv,       // .flv
    kOgg,       // .ogg .ogv .oga .opus .spx
};

// "avi", "mp4", "matroska", "mpegts", "mpegps", "asf", "flv" or "ogg", as the lister's JSON and
// census name them.
inline const char* ContainerName(Container container) {
    switch (container) {
        case Container::kMp4:
            return "mp4";
        case Container::kMatroska:
            return "matroska";
        case Container::kMpegTs:
            return "mpegts";
        case Container::kMpegPs:
            return "mpegps";
        case Container::kAsf:
            return "asf";
        case Container::kFlv:
            return "flv";
        case Container::kOgg:
            return "ogg";
        case Container::kAvi:
            break;
    }
    return "avi";
}

// "MP4", "Matroska", "MPEG-TS", "MPEG-PS", "ASF", "FLV" or "Ogg", as a refusal
// names the container; "AVI" for the rest.
inline const char* ContainerTitle(Container container) {
    switch (container) {
        case Container::kMp4:
            return "MP4";
        case Container::kMatroska:
            return "Matroska";
        case Container::kMpegTs:
            return "MPEG-TS";
        case Container::kMpegPs:
            return "MPEG-PS";
        case Container::kAsf:
            return "ASF";
        case Container::kFlv:
            return "FLV";
        case Container::kOgg:
            return "Ogg";
        case Container::kAvi:
            break;
    }
    return "AVI";
}

// The most of a track's codec configuration kept; real ones are a few hundred bytes.
inline constexpr std::size_t kMaxCodecConfigBytes = 64u << 10;

// The most of the kept boxes of one track, all together; real ones are tens
// of bytes each.
inline constexpr std::size_t kMaxKeptBoxBytes = 64u << 10;

// A box kept as stored, for what reads colour, HDR and Dolby Vision
// configuration: its type and its data after the header.
struct KeptBox {
    std::string type;  // "colr", "mdcv", "clli", "dvcC", "btrt", "pasp", ...; "Colour"
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const KeptBox&, const KeptBox&) = default;
};

struct TrackInfo {
    Container container = Container::kMp4;
    // Matroska's V_MS/VFW/FOURCC and A_MS/ACM: the format is the AVI record
    // that CodecPrivate holds, not one made from the track's fields.
    bool wrapsAviFormat = false;
    // The type cell for a kind that is neither video, audio nor subtitles:
    // MP4's handler type ("meta", "tmcd"), Matroska's TrackType number ("3").
    // Empty for those three kinds, whose cells say vids, auds and txts.
    std::string typeCode;
    // The codec as the container stores it: MP4's sample entry type ("avc1",
    // "mp4a"), Matroska's CodecID ("V_MPEG4/ISO/AVC"), or the FourCC inside
    // V_MS/VFW/FOURCC. The handler cell shows it.
    std::string codec;
    // MP4 only: the esds' object type indication (0x40 AAC, 0x6B MP3...) and,
    // for AAC, the audio object type of its decoder specific info; 0 when absent.
    std::uint8_t objectType = 0;
    std::uint8_t audioObjectType = 0;
    // The configuration box's type ("avcC", "hvcC", "esds", "dOps"...),
    // "CodecPrivate", or "Annex B" (MPEG-TS and PS: the head of a video
    // stream's first unit), and its payload, at most kMaxCodecConfigBytes.
    std::string configType;
    std::vector<std::uint8_t> config;
    // ISO 639-2 ("eng") or BCP 47 ("en-GB") as stored; "" when absent or undetermined.
    std::string language;
    // MPEG-TS and PS: what names the codec where the stream type leaves it
    // open: a registration ("AC-3", "Opus", the program's "HDMV"), a
    // descriptor tag ("0x6A"), an MPEG audio layer ("L2"); "" when none.
    std::string subCode;
    std::uint64_t trackId = 0;  // tkhd's track_ID, Matroska's TrackNumber
    // The bitrate the container declares, in bit/s: MP4's 'btrt' or the esds'
    // avgBitrate, Matroska's BPS tag for the track; 0 when absent.
    std::uint64_t declaredBitrate = 0;
    // MP4: the sample entry's children beside the configuration box (colr,
    // mdcv, clli, dvcC, dvvC, dvwC, btrt, pasp, fiel, another codec's
    // configuration); Matroska: Video/Colour whole as "Colour", and each
    // BlockAdditionMapping's extra data under its type ("dvcC", "dvvC").
    // In the order stored, at most kMaxKeptBoxBytes of data in all.
    std::vector<KeptBox> keptBoxes;
    // The coded picture size: the visual sample entry's width and height,
    // Matroska's PixelWidth and PixelHeight; 0 for other tracks.
    std::uint32_t codedWidth = 0, codedHeight = 0;
};

}  // namespace fennix
