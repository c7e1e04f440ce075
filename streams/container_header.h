// Picks the header reader by the file's first bytes, never its name: AVI,
// ISO base media / QuickTime, Matroska / WebM, ASF, FLV, Ogg, MPEG program
// or transport stream. Anything else goes to the AVI reader, whose refusal
// it gets.
#pragma once

#include "streams/byte_source.h"
#include "streams/media_file.h"

namespace fennix {

// Reads the header of `source` with the reader its first bytes choose, as
// ParseAviHeader does; header.health.container says which reader read it.
ReadStatus ParseMediaHeader(ByteSource& source, MediaHeader& header);

}  // namespace fennix
