// The codec registry on GStreamer: names from its RIFF library, decoders from
// its plugin registry, installs through its missing-plugin machinery.
#pragma once

#include <memory>
#include <string>

#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

// Never null, and `error` is left empty: GStreamer starts at the first
// look-up, not here.
std::unique_ptr<CodecRegistry> CreateGstCodecRegistry(std::string& error);

}  // namespace fennix::codecs
