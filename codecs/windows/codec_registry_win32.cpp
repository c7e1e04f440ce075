// Windows: the system's codec registries, linked in (they are part of the
// system, so nothing is loaded that is not there anyway).
#include "codecs/windows/win32_codec_registry.h"

namespace fennix::codecs {

Result<std::unique_ptr<CodecRegistry>> CreateSystemCodecRegistry() {
    return CreateWin32CodecRegistry();
}

}  // namespace fennix::codecs
