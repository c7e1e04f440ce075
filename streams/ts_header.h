// The MPEG transport stream reader (188-byte packets, and the 192-byte
// packets of M2TS/MTS with their 4-byte timestamp prefix): finds the packet
// sync, follows the PAT to each program's PMT, reads each elementary
// stream's type and descriptors and the first bytes of its first unit, and
// takes the duration from the first PCR and the last, in a window at the end.
#pragma once

#include <cstdint>
#include <span>

#include "streams/avi_header.h"

namespace fennix {

// Whether `head` (the file's first bytes, up to some hundred) shows packet
// sync: 0x47 every 188 or 192 bytes from within the first packet.
bool LooksLikeMpegTs(std::span<const std::uint8_t> head);

// kOk with one stream per elementary stream of the programs' maps (a file
// with no PMT in the first kHeadScanBytes opens with none and
// health.programMapMissing); kRefused with the check and its offset when no
// sync is found or a table does not hold together.
ReadStatus ParseMpegTsHeader(ByteSource& source, MediaHeader& header);

}  // namespace fennix
