// The codec registry on Windows: names and decoders from the system's own
// registries, Video for Windows and the Audio Compression Manager, and the
// decoders of Media Foundation.
#pragma once

#include <memory>
#include <string>

#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

// Never null; without Media Foundation its Notice says so.
std::unique_ptr<CodecRegistry> CreateWin32CodecRegistry();

}  // namespace fennix::codecs
