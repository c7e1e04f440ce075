// Matroska writers may leave a video track's CodecPrivate out (VP9 from
// ffmpeg has none), so that what the codec facts need is only in its frames'
// own headers. This keeps the head of each such track's first frame: the
// first block of the first Cluster, only where the header's first read
// already holds it, so that listing a file reads no more than before.
#pragma once

#include <vector>

#include "streams/media_file.h"

namespace fennix {

class ByteSource;

// Sets StreamInfo::firstFrame of each video track without a CodecPrivate
// whose block comes among the first Cluster's held children.
void KeepFirstMatroskaFrames(ByteSource& source, std::vector<StreamInfo>& streams);

}  // namespace fennix
