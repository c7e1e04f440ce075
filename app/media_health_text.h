// The health sentences of an MP4 or Matroska file, as the details box and
// the empty table's tooltip say them; needs no display.
#pragma once

#include <string>
#include <vector>

#include "streams/file_health.h"

namespace fennix::details {

// How whole the file is and whether players can seek in it; empty for AVI,
// whose sentences are HealthLines' own.
std::vector<std::string> MediaHealthLines(const FileHealth& health);

}  // namespace fennix::details
