/*
 * Answers from fixed rules, without calling GStreamer or keeping state. ContainerDemuxer's empty
 * name also steers ContainerCaps, which then hands the table's caps back unchanged. Naming a
 * demuxer for another container would therefore open its streams to the rewriting too.
 */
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
    const Container container = stream.track->container;
    if (container == Container::kMpegTs || container == Container::kMpegPs) {
        // Elementary streams, unparsed, as tsdemux and mpegpsdemux name them.
        const std::string_view media = std::string_view(caps).substr(0, caps.find(','));
        if (media == "video/mpeg") caps += ",systemstream=false";
        if (media == "video/x-h264" || media == "video/x-h265")
            caps += ",stream-format=byte-stream";
        // The whole text must match, so caps with a further field stay as they are; the plain ones
        // become "audio/mpeg,mpegversion=4,stream-format=adts".
        if (caps == "audio/mpeg,mpegversion=4") caps += ",stream-format=adts";
    }
    // mpegpsdemux names the AC-3 and DTS sub-streams of DVD's private
    // stream 1 as its own, which only some decoders take.
    if (container == Container::kMpegPs && stream.track->subCode == "AC-3")
        return "audio/x-private1-ac3";
    // As with AC-3 above, the new type replaces the table's caps whole, fields included.
    if (container == Container::kMpegPs && stream.track->subCode == "DTS")
        return "audio/x-private1-dts";
    const unsigned channels =
        stream.format.kind == FormatKind::kAudio ? stream.format.audio.channels : 0;
    // A channel count of 0 passes as well, so Opus whose format gives no count is treated like
    // mono or stereo.
    if (caps == "audio/x-opus" && channels <= 2) caps += ",channel-mapping-family=0";
    return caps;
}

}  // namespace fennix::codecs
