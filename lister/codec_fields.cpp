/*
 * Turns the codec registry's answers into the extra columns and JSON members of a long listing.
 * DescribeStreams asks the registry once per stream, and its vector then feeds LongRowFields and
 * LongJsonMembers, which pair answer i with table row i. A row past the end of the answers is
 * passed on with a null info, so both results keep one item per row.
 */
#include "lister/codec_fields.h"

#include "codecs/format_code.h"
#include "lister/list_format.h"

namespace fennix::lister {

std::string DecoderField(const codecs::CodecInfo& info) {
    // Known() is asked too, so an unidentified codec is never reported as needing no decoder.
    if (info.Known() && !info.needsDecoder) return "none needed";
    if (!info.decoders.empty()) return info.decoders.front().element;
    return info.package.empty() ? "missing" : "missing " + info.package;
}

std::string LongLineFields(const AviStreamInfo& stream, const codecs::CodecInfo* info) {
    std::string out = "\t";
    out += EscapeCode(codecs::FormatCode(stream.format));
    out += '\t';
    // Name and decoder stay empty but keep their tab: the code H264 gives tab, H264, tab, tab,
    // three tabs as in a full line.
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
    // An unidentified codec counts as needing a decoder, in step with DecoderField.
    out += !info->Known() || info->needsDecoder ? "true" : "false";
    out += ", \"package\": ";
    out += info->package.empty() ? "null" : JsonString(info->package);
    out += '}';
    return out;
}

std::vector<codecs::CodecInfo> DescribeStreams(const AviFile& file, const StreamTable& table,
                                               codecs::CodecRegistry* registry) {
    std::vector<codecs::CodecInfo> out;
    if (registry == nullptr || !table.opened) return out;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const AviStreamInfo* stream = file.GetStream(i);
        // Stopping here keeps answer i on row i; skipping the stream would shift the later answers
        // up by one row.
        if (stream == nullptr) break;
        out.push_back(registry->Describe(*stream));
    }
    return out;
}

std::vector<std::string> LongRowFields(const AviFile& file, const StreamTable& table,
                                       const std::vector<codecs::CodecInfo>& infos) {
    std::vector<std::string> out;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const AviStreamInfo* stream = table.opened ? file.GetStream(i) : nullptr;
        out.push_back(stream == nullptr
                          ? "\t\t\t"
                          : LongLineFields(*stream, i < infos.size() ? &infos[i] : nullptr));
    }
    return out;
}

std::vector<std::string> LongJsonMembers(const StreamTable& table,
                                         const std::vector<codecs::CodecInfo>& infos) {
    std::vector<std::string> out;
    for (size_t i = 0; i < table.rows.size(); ++i)
        out.push_back(CodecJsonMember(i < infos.size() ? &infos[i] : nullptr));
    return out;
}

}  // namespace fennix::lister
