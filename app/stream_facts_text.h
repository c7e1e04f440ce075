// The Stream details box's lines from a stream's facts (profile and level,
// chroma, scan type, colour, HDR, mastering and light levels; sound profile
// and layout), its bit depth, and a file's verdict on a chosen device.
// Built without any display so that they are tested on their own.
#pragma once

#include <string>
#include <vector>

#include "app/stream_details_text.h"
#include "codecs/devices/device_catalog.h"
#include "streams/file_health.h"
#include "streams/media_file.h"

namespace fennix::details {

// The "Bit depth" figure: the coded stream's depth where its configuration
// says it ("10 bits"), an AVI format chunk's own for uncompressed pictures,
// otherwise "unknown" (never a container's 24-bit depth field).
std::string BitDepthText(const StreamInfo& stream);

// The facts' lines for the stream's kind; none when nothing is known.
std::vector<DetailLine> FactsLines(const StreamInfo& stream);

// The decoders that take the format but not this stream's profile, in words.
std::vector<DetailLine> ExcludedDecoderLines(const codecs::CodecInfo* info);

// "Plays directly on Roku 4K streaming players." or "Does not play directly
// on ...:" followed by one line per reason, its words and then its code.
std::vector<std::string> DeviceLines(const std::vector<StreamInfo>& streams,
                                     const FileHealth& health,
                                     const devices::DeviceProfile& device);

}  // namespace fennix::details
