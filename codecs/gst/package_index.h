// The package data's GStreamer fields, indexed once into a small cache file
// keyed by the package lists' identity, so that a package hint after the
// first costs a file read instead of a pass over all of apt's data.
#pragma once

#include <string>
#include <vector>

#include "codecs/gst/debian_packages.h"

namespace fennix::codecs {

// The system's decoder packages, from the cache when the package lists (and
// the apt-cache that reads them) are still the ones it was made from; none,
// with `problem` saying why, when apt-cache failed or passed a limit.
std::vector<DecoderPackage> IndexedDecoderPackages(std::string* problem = nullptr);

}  // namespace fennix::codecs
