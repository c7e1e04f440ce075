#include "codecs/knowledge/track_codec.h"

namespace fennix::codecs {

namespace {

// MPEG-TS/PS: the stream type and the sub-code that names the codec, then
// the stream type alone; FLV: the codec id under its kind; Ogg: the name.
const CodecEntry* FindOtherContainerCode(const StreamInfo& stream) {
    const TrackInfo& track = *stream.track;
    switch (track.container) {
        case Container::kMpegTs:
        case Container::kMpegPs: {
            if (!track.subCode.empty()) {
                const std::string key = track.codec.substr(0, 4) + "/" + track.subCode;
                if (const CodecEntry* entry = FindContainerCode(CodeSpace::kMpegStreamType, key))
                    return entry;
            }
            return FindContainerCode(CodeSpace::kMpegStreamType, track.codec);
        }
        case Container::kFlv:
            return FindContainerCode(CodeSpace::kFlvCodec,
                                     (stream.fccType == 0x73647561 ? "a" : "v") + track.codec);
        case Container::kOgg:
            return FindContainerCode(CodeSpace::kOggCodec, track.codec);
        default:
            return nullptr;
    }
}

}  // namespace

CodeMatch IdentifyTrack(const StreamInfo& stream) {
    const TrackInfo& track = *stream.track;
    if (track.wrapsAviFormat) return IdentifyFormat(stream.format);
    CodeMatch match;
    if (const CodecEntry* entry = FindOtherContainerCode(stream)) {
        match.entry = entry;
        return match;
    }
    if (track.container == Container::kMatroska) {
        match.entry = FindMatroskaCodec(track.codec);
        return match;
    }
    match.entry = FindMp4SampleEntry(track.codec);
    // A sample entry unknown as such may still be a FourCC that AVI uses.
    if (match.entry == nullptr && track.codec.size() == 4 && track.objectType == 0) {
        const auto b = [&](std::size_t i) { return std::uint32_t(std::uint8_t(track.codec[i])); };
        match = FindFourCc(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
        if (match && match.entry->kind == MediaKind::kSubtitle) match = {};
        return match;
    }
    // QuickTime's "raw " is RGB in a picture track, PCM in a sound track.
    if (track.codec == "raw " && stream.format.kind == FormatKind::kVideo)
        match.entry = FindById("rawvideo");
    // mp4a and mp4v say only "MPEG-4 systems": the object type names the codec.
    if (track.objectType != 0 &&
        (match.entry == nullptr || track.codec == "mp4a" || track.codec == "mp4v")) {
        if (const CodecEntry* refined = FindMp4ObjectType(track.objectType)) match.entry = refined;
    }
    return match;
}

}  // namespace fennix::codecs
