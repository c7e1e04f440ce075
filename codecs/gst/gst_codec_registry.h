// The codec registry on GStreamer: names from its RIFF library, decoders from
// its plugin registry, installs through its missing-plugin machinery.
#pragma once

#include <memory>
#include <string>

#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

// Never null: GStreamer starts at the first look-up, not here.
std::unique_ptr<CodecRegistry> CreateGstCodecRegistry();

}  // namespace fennix::codecs
