// Which package to offer for a chain that is missing here, judged by what
// each package's elements take: a package is offered only when one of its
// elements that is not here would complete the chain, never one whose
// elements are all here already.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/gst/debian_packages.h"

namespace fennix::codecs {

// Whether the element named is in the plugin registry in use.
using ElementPresent = std::function<bool(const std::string&)>;

// The package that holds `element`, when the element is not here; "".
std::string PackageForElement(const std::vector<DecoderPackage>& packages,
                              const ElementPresent& present, std::string_view element);

// The package that would bring a decoder taking `caps`, the official plugin
// sets first; then `parser`'s package too, when that decoder does not take
// the caps as they are and the parser is not here. Packages naming a
// `broken` element (blank-separated) are passed over. "" when none would.
std::string PackageForDecoder(const std::vector<DecoderPackage>& packages,
                              const ElementPresent& present, const GstCaps* caps,
                              std::string_view parser, std::string_view broken);

}  // namespace fennix::codecs
