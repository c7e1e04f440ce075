// The codec registry on GStreamer: names from its RIFF library, decoders from
// its plugin registry, installs through its missing-plugin machinery.
#pragma once

#include <memory>
#include <string>

#include "codecs/codec_registry.h"

namespace fennix::codecs {

// Initialises GStreamer on first use (not here). nullptr only when the
// library cannot start at all; `error` says why.
std::unique_ptr<CodecRegistry> CreateGstCodecRegistry(std::string& error);

}  // namespace fennix::codecs
