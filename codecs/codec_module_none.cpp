// Platforms whose codec registries are not wired in yet.
#include "codecs/codec_registry.h"

namespace fennix::codecs {

std::unique_ptr<CodecRegistry> CreateSystemCodecRegistry(std::string& error) {
    error = "codec names are not available on this platform";
    return nullptr;
}

}  // namespace fennix::codecs
