// The caps an MP4/QuickTime or Matroska track leaves its container's demuxer
// with, made from the track's own codes and configuration as that demuxer
// makes them: the form its decoders take, or none where the demuxer hands on
// nothing a decoder could take. Tracks that wrap an AVI format record
// (V_MS/VFW/FOURCC, A_MS/ACM) go through the AVI path instead.
#pragma once

#include <gst/gst.h>

#include <memory>

#include "streams/media_file.h"

namespace fennix::codecs {

struct TrackCapsDeleter {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using TrackCapsPtr = std::unique_ptr<GstCaps, TrackCapsDeleter>;

// The demuxer's caps for `stream`, which carries a track; null where the
// demuxer gives none a decoder could take (an unknown code, or one it hands
// on only as "unknown"). Every field a track's caps carry is set here.
TrackCapsPtr MakeTrackCaps(const StreamInfo& stream);

}  // namespace fennix::codecs
