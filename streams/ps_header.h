// The MPEG program stream reader (.mpg .mpeg, DVD's .vob and .vro): walks
// the packs from the start, reads the system header and the program stream
// map where present and the first packet of each stream (and sub-stream of
// private stream 1), and takes the duration from the first SCR and the
// last, in a window at the end.
#pragma once

#include <cstdint>
#include <span>

#include "streams/avi_header.h"

namespace fennix {

// Whether `head` opens with a pack header: 00 00 01 BA in the MPEG-1 or MPEG-2 form.
bool LooksLikeMpegPs(std::span<const std::uint8_t> head);

// kOk with one stream per stream id (and sub-stream) seen in the first
// packs; kRefused with the check and its offset when a pack header or the
// map does not hold together.
ReadStatus ParseMpegPsHeader(ByteSource& source, MediaHeader& header);

}  // namespace fennix
