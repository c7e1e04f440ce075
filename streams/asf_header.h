// The ASF reader (.asf .wmv .wma): the Header Object and its children (File
// Properties, Stream Properties with their BITMAPINFOHEADER or WAVEFORMATEX,
// the Header Extension's Extended Stream Properties, language list and
// metadata: each stream's language and name),
// then the Data Object's header, stepped over, and whether an index follows.
#pragma once

#include <cstdint>
#include <span>

#include "streams/avi_header.h"

namespace fennix {

// Whether `head` (at least 16 bytes) opens with the Header Object's GUID.
bool LooksLikeAsf(std::span<const std::uint8_t> head);

// kOk with one stream per Stream Properties Object, its format record kept
// as AVI's is; kCutShort when the file ends inside the Header Object;
// kRefused with the check and its offset when an object does not fit.
ReadStatus ParseAsfHeader(ByteSource& source, MediaHeader& header);

}  // namespace fennix
