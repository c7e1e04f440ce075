#include "codecs/gst/container_demuxers.h"

namespace fennix::codecs {

std::string_view ContainerDemuxer(Container container) {
    switch (container) {
        case Container::kMpegTs:
            return "tsdemux";
        case Container::kMpegPs:
            return "mpegpsdemux";
        case Container::kAsf:
            return "asfdemux";
        case Container::kFlv:
            return "flvdemux";
        case Container::kOgg:
            return "oggdemux";
        case Container::kAvi:
        case Container::kMp4:
        case Container::kMatroska:
            break;
    }
    return "";
}

bool DemuxerFramesStreams(Container container) {
    return container == Container::kOgg || container == Container::kFlv;
}

std::string ContainerCaps(const StreamInfo& stream, std::string_view tableCaps) {
    std::string caps(tableCaps);
    if (!stream.track || ContainerDemuxer(stream.track->container).empty()) return caps;
    const unsigned channels =
        stream.format.kind == FormatKind::kAudio ? stream.format.audio.channels : 0;
    if (caps == "audio/x-opus" && channels <= 2) caps += ",channel-mapping-family=0";
    return caps;
}

}  // namespace fennix::codecs
