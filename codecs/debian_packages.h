// Which Debian package would bring a decoder: each GStreamer plugin package
// declares the caps it decodes in its Gstreamer-Decoders field, read offline
// from the system's package data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fennix::codecs {

struct DecoderPackage {
    std::string package;
    std::string decoderCaps;  // the field's text: caps, structures split by "; "
};

// The packages with a Gstreamer-Decoders field in `records` (deb822 stanzas,
// as `apt-cache dumpavail` prints them), in their order, each once.
std::vector<DecoderPackage> ParseDecoderPackages(std::string_view records);

// The same, from this system's apt data; empty when there is none.
std::vector<DecoderPackage> ReadSystemDecoderPackages();

}  // namespace fennix::codecs
