// AVI writers often leave an H.264 or HEVC stream's parameter sets out of
// its format chunk and send them at the head of its first frame. This keeps
// that head for the codec facts, read within a small bound: the first
// video chunk of 'movi', never beyond, and only where the header's first
// read already holds it, so that listing a file reads no more than before.
#pragma once

#include <vector>

#include "streams/media_file.h"

namespace fennix {

class ByteSource;

// The most of a first frame kept: parameter sets are a few dozen bytes.
inline constexpr std::size_t kMaxFirstFrameBytes = 4u << 10;

// Sets StreamInfo::firstFrame of the video stream that owns the first video
// chunk of 'movi', when that stream's format chunk carries no extra data.
void KeepFirstVideoFrame(ByteSource& source, std::vector<StreamInfo>& streams);

}  // namespace fennix
