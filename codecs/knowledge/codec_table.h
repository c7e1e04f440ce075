// The table made from the knowledge file; codec_knowledge.cpp indexes it.
#pragma once

#include <span>

#include "codecs/knowledge/codec_knowledge.h"

namespace fennix::codecs {

extern const std::span<const CodecEntry> kCodecTable;
extern const std::span<const CodeRecord> kCodeTable;

}  // namespace fennix::codecs
