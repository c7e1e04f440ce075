// Which Debian package would bring a decoder or a parser: each GStreamer
// plugin package declares the caps it decodes in its Gstreamer-Decoders
// field and its elements in Gstreamer-Elements, read offline from the
// system's package data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The same, from this system's apt data, read as it streams out of apt;
// empty when there is none.
std::vector<DecoderPackage> ReadSystemDecoderPackages();

}  // namespace fennix::codecs
