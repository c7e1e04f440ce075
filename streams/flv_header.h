// The FLV reader: the file header, the first audio and the first video tag
// (their codec ids, enhanced FLV's FourCC, AAC's AudioSpecificConfig) and
// the onMetaData script tag's duration, frame rate and picture size.
#pragma once

#include <cstdint>
#include <span>

#include "streams/avi_header.h"

namespace fennix {

// Whether `head` opens with "FLV", version 1.
bool LooksLikeFlv(std::span<const std::uint8_t> head);

// At most this many tags are looked at for the first audio and video ones.
inline constexpr int kMaxFlvTags = 512;

// kOk with a stream per first audio and first video tag found; kRefused with
// the check and its offset when the header or a tag does not hold together.
ReadStatus ParseFlvHeader(ByteSource& source, MediaHeader& header);

}  // namespace fennix
