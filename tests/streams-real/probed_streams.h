// Test helper: ffprobe's compact output read back, and the names ours are
// compared with.
#pragma once

#include <map>
#include <string>

#include "codecs/knowledge/stream_naming.h"
#include "streams/media_file.h"

namespace fennix::testing {

// ffprobe's view of one stream: its fields by name, "" for one it left out.
struct Probed {
    std::map<std::string, std::string> fields;
    const std::string& operator[](const std::string& key) const {
        static const std::string none;
        const auto it = fields.find(key);
        return it != fields.end() ? it->second : none;
    }
};

// The key=value fields of one line of `-of compact`, between its bars.
inline std::map<std::string, std::string> CompactFields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t bar = line.find('|', start);
        if (bar == std::string::npos) bar = line.size();
        const std::string field = line.substr(start, bar - start);
        const std::size_t eq = field.find('=');
        if (eq != std::string::npos) fields[field.substr(0, eq)] = field.substr(eq + 1);
        start = bar + 1;
    }
    return fields;
}

// The codec the knowledge table names for the stream, "?" for none.
inline std::string CodecOf(const StreamInfo& stream) {
    const codecs::StreamNaming naming = codecs::NameStream(stream);
    return naming.entry != nullptr ? std::string(naming.entry->id) : "?";
}

// ffprobe's codec name as ours: one id for integer PCM of every width.
inline std::string ProbedCodec(const std::string& codecName) {
    return codecName.rfind("pcm_s", 0) == 0 ? "pcm" : codecName;
}

// ffprobe's codec_type as the table's type cell.
inline std::string KindOf(const std::string& codecType) {
    if (codecType == "video") return "vids";
    if (codecType == "audio") return "auds";
    if (codecType == "subtitle") return "txts";
    return codecType;
}

}  // namespace fennix::testing
