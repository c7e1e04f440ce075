// What GStreamer needs of the MPEG-TS/PS, ASF, FLV and Ogg containers
// beyond a stream's decoder: the demuxer that reads each, and whether it
// hands on whole frames, so that decoders take them without a parser.
#pragma once

#include <string>
#include <string_view>

#include "streams/media_file.h"

#include "streams/track_info.h"

namespace fennix::codecs {

// tsdemux, mpegpsdemux, asfdemux, flvdemux or oggdemux; "" for AVI, MP4 and
// Matroska, whose readers the decoder search already takes as present.
std::string_view ContainerDemuxer(Container container);

// Ogg's and FLV's demuxers hand on one frame a buffer, in the form the
// decoders take; the transport and program streams' hand on bytes that
// their parsers frame.
bool DemuxerFramesStreams(Container container);

// The caps the container's demuxer gives `stream`, from the decoder caps
// `tableCaps` that the knowledge table lists: MPEG video with
// systemstream=false, H.264 and HEVC as byte-stream and AAC as ADTS from
// the transport and program streams; a DVD's AC-3 and DTS as private
// stream 1's own types; Opus of one or two channels as channel mapping
// family 0, which its decoder asks for.
std::string ContainerCaps(const StreamInfo& stream, std::string_view tableCaps);

}  // namespace fennix::codecs
