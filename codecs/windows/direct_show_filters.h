// DirectShow's registered filters that take a stream in. Codec packs
// register their decoders as filters, and classic players build their graphs
// from them, so a stream that only a filter decodes still plays here.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <vector>

#include "codecs/knowledge/codec_knowledge.h"
#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

// The filters (not those marked "do not use") with an input pin registered
// for `kind`'s major type (video or audio) and one of `subtypes` exactly, and an output pin:
// highest merit first, each once, named by its friendly name, from "DirectShow" and its file. COM
// must be entered on the calling thread.
std::vector<Decoder> DirectShowDecoders(MediaKind kind, const std::vector<GUID>& subtypes);

}  // namespace fennix::codecs
