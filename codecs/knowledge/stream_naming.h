// A stream's codec named from our own knowledge alone: the same answer on
// every platform, with no codec library loaded.
#pragma once

#include <string>

#include "codecs/knowledge/codec_knowledge.h"
#include "streams/media_file.h"

namespace fennix::codecs {

struct StreamNaming {
    const CodecEntry* entry = nullptr;  // null when the table lacks the format's code
    std::string name;                   // "" when the table lacks it
    std::string handlerName;            // the handler's codec where it names another one
    bool reversed = false;              // the format code is stored back to front
};

StreamNaming NameStream(const StreamInfo& stream);

}  // namespace fennix::codecs
