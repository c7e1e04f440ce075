// The Ogg reader (.ogg .ogv .oga .opus .spx): the first page of each logical
// stream, whose first packet identifies it (Vorbis, Opus, FLAC, Theora,
// Speex, Skeleton), and the last page of each in a window at the end, whose
// granule position gives the duration.
#pragma once

#include <cstdint>
#include <span>

#include "streams/avi_header.h"

namespace fennix {

// Whether `head` opens with an Ogg page: "OggS", version 0.
bool LooksLikeOgg(std::span<const std::uint8_t> head);

// kOk with one stream per logical stream whose first page opens the file;
// kRefused with the check and its offset when a page does not hold together.
ReadStatus ParseOggHeader(ByteSource& source, MediaHeader& header);

}  // namespace fennix
