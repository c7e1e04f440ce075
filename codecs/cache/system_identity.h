// What the codec answers of this system depend on, as key texts for the
// caches, computed from files' sizes and times alone: no codec library and
// no package tool is started for them.
#pragma once

#include <string>

namespace fennix::codecs {

// apt's package lists (where every package's fields come from) and the
// apt-cache that reads them.
std::string PackageDataKey();

// GStreamer's registry file, its plugin folders and the variables that
// move them, the package data, and this program and its codec module.
std::string CodecRegistryKey(const std::string& module);

}  // namespace fennix::codecs
