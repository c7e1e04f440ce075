/*
 * Turns what the codec registry knows about streams into list output, as tab-separated fields or a
 * JSON member. LazyCodecRegistry creates the registry on first use, DescribeStreams asks it about
 * the streams, and the formatters take one description each. A null description is valid and
 * yields empty fields or a JSON null.
 */
#include "rows/codec_fields.h"

#include <cstdio>

#include "codecs/lookup/format_code.h"
#include "rows/list_format.h"
#include "translation/translate.h"

namespace fennix::lister {

// The order of the tests decides. A known codec that needs no decoder says so even when no search
// was made, an unsearched one stays blank, and a package problem hides the package name.
std::string DecoderField(const codecs::CodecInfo& info) {
    if (info.Known() && !info.needsDecoder) return "none needed";
    if (!info.searched) return "";
    if (!info.decoders.empty()) return info.decoders.front().element;
    if (!info.packageProblem.empty()) return "missing (package data not available)";
    return info.package.empty() ? "missing" : "missing " + info.package;
}

// Both paths write three tabs, so the columns stay aligned when info is null.
std::string LongLineFields(const StreamInfo& stream, const codecs::CodecInfo* info) {
    std::string out = "\t";
    // An MP4 or Matroska track's format is its container's codec code.
    out += EscapeCode(stream.track ? stream.track->codec : codecs::FormatCode(stream.format));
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
    out += ", \"decoders\": ";
    // null means that no search was made, while [] means that a search found nothing.
    if (info->searched) {
        out += '[';
        for (size_t i = 0; i < info->decoders.size(); ++i) {
            if (i > 0) out += ", ";
            out += JsonString(info->decoders[i].element);
        }
        out += ']';
    } else {
        out += "null";
    }
    out += ", \"needs_decoder\": ";
    // An unknown codec counts as needing a decoder.
    out += !info->Known() || info->needsDecoder ? "true" : "false";
    out += ", \"package\": ";
    out += info->package.empty() ? "null" : JsonString(info->package);
    out += ", \"plays_here\": ";
    out += !info->searched ? "null" : info->Playable() ? "true" : "false";
    out += ", \"id\": ";
    out += info->codecId.empty() ? "null" : JsonString(info->codecId);
    out += '}';
    return out;
}

// One entry per stream in the same order, so indexes match; with no registry the result is empty,
// and callers must not index it.
std::vector<codecs::CodecInfo> DescribeStreams(const std::vector<StreamInfo>& streams,
                                               codecs::CodecRegistry* registry) {
    std::vector<codecs::CodecInfo> out;
    if (registry == nullptr) return out;
    for (const StreamInfo& stream : streams) out.push_back(registry->Describe(stream));
    return out;
}

codecs::CodecRegistry* LazyCodecRegistry::Get() {
    // Set before the attempt, so a failure is reported once and not retried; later calls return
    // null.
    if (!m_tried) {
        m_tried = true;
        Result<std::unique_ptr<codecs::CodecRegistry>> made = codecs::CreateSystemCodecRegistry();
        if (made) m_registry = std::move(*made);
        if (!m_registry)
            std::fprintf(stderr, "fennix-list: %s\n",
                         translation::TrFormat("codec names are not available: {1}",
                                               {EscapeFileName(made.Message())})
                             .c_str());
        else if (const std::string notice = m_registry->Notice(); !notice.empty())
            std::fprintf(stderr, "fennix-list: %s\n", EscapeFileName(notice).c_str());
    }
    return m_registry.get();
}

// Prints at most once. A successful search does not set m_reported, so a later failure can still
// be told.
void LazyCodecRegistry::ReportProblem() {
    if (m_reported || !m_registry) return;
    const Result<void> search = m_registry->DecoderSearch();
    if (search) return;
    m_reported = true;
    std::fprintf(
        stderr, "fennix-list: %s\n",
        translation::TrFormat("decoders are not available: {1}", {EscapeFileName(search.Message())})
            .c_str());
}

}  // namespace fennix::lister
