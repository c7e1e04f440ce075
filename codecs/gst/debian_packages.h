// Which Debian package would bring a decoder or a parser: each GStreamer
// plugin package declares the caps it decodes in its Gstreamer-Decoders
// field and its elements in Gstreamer-Elements, read offline from the
// system's package data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/gst/helper_process.h"

namespace fennix::codecs {

struct DecoderPackage {
    std::string package;
    std::string decoderCaps;            // the field's text: caps, structures split by "; "
    std::vector<std::string> elements;  // the Gstreamer-Elements names

    friend bool operator==(const DecoderPackage&, const DecoderPackage&) = default;
};

// Reads deb822 stanzas a line at a time, so that the whole package data
// never has to be held at once; keeps the stanzas with either field.
class DecoderPackageParser {
public:
    void Line(std::string_view line);
    std::vector<DecoderPackage> Finish();

private:
    void EndStanza();

    std::vector<DecoderPackage> m_out;
    std::vector<std::string> m_seen;
    std::string m_package, m_decoders, m_elements;
    std::string* m_current = nullptr;  // the field a continuation line extends
};

// The packages with a Gstreamer-Decoders or Gstreamer-Elements field in
// `records` (as `apt-cache dumpavail` prints them), in their order, each once.
std::vector<DecoderPackage> ParseDecoderPackages(std::string_view records);

struct SystemDecoderPackages {
    std::vector<DecoderPackage> packages;
    std::string problem;  // why the package data could not be read whole, "" when it was
};

// The same, from this system's apt data, read as it streams out of apt
// within `limits`; no packages when apt-cache is missing, fails or passes a
// limit (and then `problem` says which).
SystemDecoderPackages ReadSystemDecoderPackages(const HelperLimits& limits = {});

}  // namespace fennix::codecs
