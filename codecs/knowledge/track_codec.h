// The codec of an MP4 or Matroska track, from its container's own codes:
// the sample entry (refined by the esds' object type) or the CodecID.
#pragma once

#include "codecs/knowledge/codec_knowledge.h"
#include "streams/media_file.h"

namespace fennix::codecs {

// The knowledge table's answer for `stream`, which carries a track; a
// Matroska track that wraps an AVI format (V_MS/VFW/FOURCC, A_MS/ACM) is
// named by that format. An empty match when the table lacks the code.
CodeMatch IdentifyTrack(const StreamInfo& stream);

}  // namespace fennix::codecs
