#include "codecs/knowledge/stream_naming.h"

#include "codecs/knowledge/track_codec.h"
#include "streams/riff_codes.h"

namespace fennix::codecs {

namespace {

unsigned BitsOf(const StreamFormat& format) {
    if (format.kind == FormatKind::kVideo) return format.video.bitCount;
    if (format.kind == FormatKind::kAudio) return format.audio.bitsPerSample;
    return 0;
}

}  // namespace

StreamNaming NameStream(const StreamInfo& stream) {
    StreamNaming out;
    const StreamFormat& format = stream.format;
    // An MP4 or Matroska track is named by its container's own codes.
    const CodeMatch match = stream.track ? IdentifyTrack(stream) : IdentifyFormat(format);
    if (match) {
        out.entry = match.entry;
        out.name = DisplayName(match, BitsOf(format));
        out.reversed = match.reversed;
    }
    // Some writers fill the handler with another code than the frames use.
    if (!stream.track && stream.fccType == riff::kVideoType && format.kind == FormatKind::kVideo &&
        stream.fccHandler != 0 && stream.fccHandler != format.video.compression) {
        const CodeMatch handler = FindFourCc(stream.fccHandler);
        if (handler && (handler.entry != match.entry || handler.label != match.label))
            out.handlerName = DisplayName(handler, BitsOf(format));
    }
    return out;
}

}  // namespace fennix::codecs
