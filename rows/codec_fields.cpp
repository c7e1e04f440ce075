#include "rows/codec_fields.h"

#include <cstdio>

#include "codecs/format_code.h"
#include "rows/list_format.h"

namespace fennix::lister {

std::string DecoderField(const codecs::CodecInfo& info) {
    if (info.Known() && !info.needsDecoder) return "none needed";
    if (!info.decoders.empty()) return info.decoders.front().element;
    return info.package.empty() ? "missing" : "missing " + info.package;
}

std::string LongLineFields(const AviStreamInfo& stream, const codecs::CodecInfo* info) {
    std::string out = "\t";
    out += EscapeCode(codecs::FormatCode(stream.format));
    out += '\t';
    if (info == nullptr) return out + "\t";
    out += EscapeFileName(info->name);
    out += '\t';
    out += EscapeFileName(DecoderField(*info));
    return out;
}

std::string CodecJsonMember(const codecs::CodecInfo* info) {
    if (info == nullptr) return "\"codec\": null";
    std::string out = "\"codec\": {\"name\": ";
    out += info->Known() ? JsonString(info->name) : "null";
    out += ", \"decoders\": [";
    for (size_t i = 0; i < info->decoders.size(); ++i) {
        if (i > 0) out += ", ";
        out += JsonString(info->decoders[i].element);
    }
    out += "], \"needs_decoder\": ";
    out += !info->Known() || info->needsDecoder ? "true" : "false";
    out += ", \"package\": ";
    out += info->package.empty() ? "null" : JsonString(info->package);
    out += '}';
    return out;
}

std::vector<codecs::CodecInfo> DescribeStreams(const std::vector<AviStreamInfo>& streams,
                                               codecs::CodecRegistry* registry) {
    std::vector<codecs::CodecInfo> out;
    if (registry == nullptr) return out;
    for (const AviStreamInfo& stream : streams) out.push_back(registry->Describe(stream));
    return out;
}

codecs::CodecRegistry* LazyCodecRegistry::Get() {
    if (!m_tried) {
        m_tried = true;
        std::string error;
        m_registry = codecs::CreateSystemCodecRegistry(error);
        if (!m_registry)
            std::fprintf(stderr, "fennix-list: codec names are not available: %s\n",
                         EscapeFileName(error).c_str());
        else if (!error.empty())
            std::fprintf(stderr, "fennix-list: %s\n", EscapeFileName(error).c_str());
    }
    return m_registry.get();
}

}  // namespace fennix::lister
