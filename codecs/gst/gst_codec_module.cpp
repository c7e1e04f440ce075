// The module that carries the GStreamer registry (see codec_module.h).
#include <string>

#include "codecs/gst/gst_codec_registry.h"
#include "codecs/registry/codec_module.h"

extern "C" __attribute__((visibility("default"))) fennix::codecs::CodecRegistry*
fennix_codecs_create_registry() {
    return fennix::codecs::CreateGstCodecRegistry().release();
}
