/*
 * Tallies stream formats, containers and findings over many files and renders the totals as
 * tab-separated text or as one JSON object. Add reduces each stream to a FormatKey, which both
 * merges equal formats in the map and supplies the kind and code that are printed. Two flags, once
 * set by Add or AddFindings, stay set and switch on the long columns and, in the text, the
 * findings line. Text and Json change nothing and walk the same ordered map, so both give the
 * formats in the same order.
 */
#include "lister/collection_summary.h"

#include <cstdio>
#include <set>

#include "rows/codec_fields.h"
#include "rows/list_format.h"
#include "streams/riff_codes.h"

namespace fennix::lister {

namespace {

// A stream with a track returns early with code left at 0 and is told apart by its container's
// text; other streams leave containerCode empty.
FormatKey KeyOf(const StreamInfo& stream) {
    const StreamFormat& format = stream.format;
    FormatKey key{format.kind, 0};
    if (stream.track) {
        key.containerCode = stream.track->codec;
        // Subtitles carry no format record, yet are no unknown kind.
        if (stream.fccType == riff::FourCc("txts")) {
            key.kind = FormatKind::kOther;
            key.subtitle = true;
        }
        return key;
    }
    if (format.kind == FormatKind::kVideo) key.code = format.video.compression;
    if (format.kind == FormatKind::kAudio) key.code = format.audio.formatTag;
    return key;
}

const char* KindName(const FormatKey& key) {
    // Tested before the kind, since KeyOf files subtitles under kOther and the switch would call
    // them other.
    if (key.subtitle) return "subtitle";
    switch (key.kind) {
        case FormatKind::kVideo:
            return "video";
        case FormatKind::kAudio:
            return "audio";
        case FormatKind::kOther:
            return "other";
        case FormatKind::kUnknown:
            break;
    }
    return "unknown";
}

}  // namespace

void CollectionSummary::Add(const FileListing& listing,
                            const std::vector<codecs::CodecInfo>* codecs) {
    // Set before the check for refused files, so a run in which no file opens still prints the
    // long header.
    m_long = m_long || codecs != nullptr;
    if (!listing.table.opened) {
        ++m_refused;
        return;
    }
    ++m_listed;
    ++m_containers[listing.health.container];
    if (listing.health.cutShort) ++m_cutShort;
    // The formats already met in this file: three streams with one key raise count.streams by 3
    // but count.files by 1.
    std::set<FormatKey> seen;
    for (size_t i = 0; i < listing.streams.size(); ++i) {
        FormatKey key = KeyOf(listing.streams[i]);
        const codecs::CodecInfo* info =
            codecs != nullptr && i < codecs->size() ? &(*codecs)[i] : nullptr;
        // The name is part of the key, so it has to be set before the lookup below; one tag with
        // two codec names then gives two rows.
        if (info != nullptr) key.name = info->name;
        FormatCount& count = m_formats[key];
        if (info != nullptr && !count.codec) count.codec = *info;
        ++count.streams;
        if (seen.insert(key).second) ++count.files;
    }
}

void CollectionSummary::AddFindings(const std::vector<Finding>& findings) {
    // Set even for an empty list, so a check that finds nothing still prints its line, with 0
    // files.
    m_checked = true;
    if (!findings.empty()) ++m_filesWithFindings;
    // The map keeps views, not copies, so the text behind finding.code must outlive the summary.
    for (const Finding& finding : findings) ++m_findings[finding.code];
}

namespace {

// The findings' counts in the order of kFindingCodes, as "N code" items.
template <typename Item>
void ForEachFinding(const std::map<std::string_view, std::uint64_t>& counts, Item item) {
    // A code without a count is left out, and so is a counted code that kFindingCodes lacks.
    for (const std::string_view code : kFindingCodes) {
        if (const auto it = counts.find(code); it != counts.end()) item(code, it->second);
    }
}

}  // namespace

std::string FormatCodeText(const FormatKey& key) {
    if (!key.containerCode.empty()) return EscapeCode(key.containerCode);
    if (key.kind == FormatKind::kVideo) return EscapeCode(CodeText(key.code));
    if (key.kind != FormatKind::kAudio) return "";
    // Room for 0x, four digits and the terminating zero, 7 characters in all; the mask below keeps
    // the number to four digits. A tag of 85 gives 0x0055.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", key.code & 0xFFFFu);
    return text;
}

std::string CollectionSummary::Text() const {
    std::string out = "Summary: " + std::to_string(m_listed) +
                      (m_listed == 1 ? " file listed, " : " files listed, ") +
                      std::to_string(m_refused) + " refused, " + std::to_string(m_cutShort) +
                      " cut short\n";
    if (HasOtherContainers()) {
        std::string counts;
        for (const auto& [container, files] : m_containers)
            counts += (counts.empty() ? "" : ", ") + std::to_string(files) + " " +
                      ContainerName(container);
        out += "Containers: " + counts + "\n";
    }
    if (m_checked) {
        out += "Findings: " + std::to_string(m_filesWithFindings) +
               (m_filesWithFindings == 1 ? " file" : " files");
        ForEachFinding(m_findings, [&](std::string_view code, std::uint64_t n) {
            out += ", " + std::to_string(n) + " " + std::string(code);
        });
        out += "\n";
    }
    out += m_long ? "kind\tcode\tstreams\tfiles\tname\tdecoder\n" : "kind\tcode\tstreams\tfiles\n";
    for (const auto& [key, count] : m_formats) {
        out += KindName(key);
        out += '\t' + FormatCodeText(key) + '\t' + std::to_string(count.streams) + '\t' +
               std::to_string(count.files);
        if (m_long) {
            // Without an answer the name and decoder are empty, but both tabs are written, so the
            // row has as many columns as the header.
            out += '\t' + EscapeFileName(key.name) + '\t';
            if (count.codec) out += EscapeFileName(DecoderField(*count.codec));
        }
        out += '\n';
    }
    return out;
}

std::string CollectionSummary::Json() const {
    std::string out = "{\"summary\": {\"files_listed\": " + std::to_string(m_listed) +
                      ", \"files_refused\": " + std::to_string(m_refused) +
                      ", \"files_cut_short\": " + std::to_string(m_cutShort) + ", ";
    // The counts above end in a comma and a blank, and so does this optional object, because the
    // formats array follows in either case.
    if (HasOtherContainers()) {
        out += "\"containers\": {";
        bool firstContainer = true;
        for (const auto& [container, files] : m_containers) {
            out += std::string(firstContainer ? "" : ", ") + "\"" + ContainerName(container) +
                   "\": " + std::to_string(files);
            firstContainer = false;
        }
        out += "}, ";
    }
    out += "\"formats\": [";
    bool first = true;
    for (const auto& [key, count] : m_formats) {
        if (!first) out += ", ";
        first = false;
        out += "{\"kind\": \"" + std::string(KindName(key)) + "\"";
        if (!key.containerCode.empty()) {
            out += ", \"container_code\": " + JsonCodeString(key.containerCode);
        } else if (key.kind == FormatKind::kVideo) {
            out += ", \"compression\": " + JsonCodeString(CodeText(key.code));
        } else if (key.kind == FormatKind::kAudio) {
            // A plain decimal number here: 85 where the text shows 0x0055.
            out += ", \"tag\": " + std::to_string(key.code);
        }
        out += ", \"streams\": " + std::to_string(count.streams) +
               ", \"files\": " + std::to_string(count.files);
        // A format without an answer gets a null codec, so with --long the member is present in
        // each object.
        if (m_long) out += ", " + CodecJsonMember(count.codec ? &*count.codec : nullptr);
        out += "}";
    }
    out += "]}}";
    return out;
}

}  // namespace fennix::lister
