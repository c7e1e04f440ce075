// The one rule of what fennix-repair mends, which the Stream details box
// follows to offer "Repair a copy..." and the program to choose its repair.
#pragma once

#include "streams/file_health.h"

namespace fennix::repair {

// Whether the health, as the reader found it, shows damage that the repair
// mends: a cut or index-less AVI file; a Matroska file cut short, without
// Cues, or of unknown size; an MP4 file cut after its movie header (inside
// its media data or its fragments).
bool Mendable(const FileHealth& health);

}  // namespace fennix::repair
