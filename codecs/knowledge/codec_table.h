// The table made from the knowledge file; codec_knowledge.cpp indexes it.
// Its texts lie in one block and the table holds offsets into it, so that a
// program that never asks for a codec pays nothing for the table at load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/knowledge/codec_knowledge.h"

namespace fennix::codecs {

// kTableText[at, at + size).
struct PackedText {
    std::uint32_t at, size;
};

struct PackedEntry {
    PackedText id;
    MediaKind kind;
    bool uncompressed;
    PackedText name, gstCaps, gstParser, gstBroken, mfSubtype, storeExtension;
};

struct PackedCode {
    CodeSpace space;
    PackedText value;
    std::uint16_t entry;
    PackedText label;
};

extern const char kTableText[];
extern const PackedEntry kPackedEntries[];
extern const std::size_t kPackedEntryCount;
extern const PackedCode kPackedCodes[];
extern const std::size_t kPackedCodeCount;

}  // namespace fennix::codecs
