// The code that names a stream's format: the video compression's bytes, or
// the audio format tag as 0xHHHH.
#pragma once

#include <string>

#include "streams/stream_format.h"

namespace fennix::codecs {

// Video: the compression's raw bytes (up to four, ending at the first zero
// byte), like the table's handler text; audio: "0x" and four upper-case hex
// digits; "" when the format is unknown.
std::string FormatCode(const StreamFormat& format);

}  // namespace fennix::codecs
