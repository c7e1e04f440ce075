/*
 * Collects decoder packages from stanza text. Line gathers the fields of the current stanza, and a
 * blank line closes it through EndStanza. Finish must come last: it closes a final stanza that no
 * blank line ended, then hands over the results.
 */
#include "codecs/gst/debian_packages.h"

#include <glib.h>

#include <algorithm>

namespace fennix::codecs {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A view need not end in a zero byte, so the sizes are compared first and bound the caseless
// comparison.
bool FieldIs(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() &&
           g_ascii_strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

// Empty names are dropped: "a, b,,c" gives a, b and c.
std::vector<std::string> SplitNames(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view name = Trim(text.substr(0, comma));
        if (!name.empty()) out.emplace_back(name);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

void DecoderPackageParser::EndStanza() {
    // The first stanza kept for a package wins. One with neither field is not marked as seen, so a
    // later stanza of that package can still count.
    if (!m_package.empty() && (!m_decoders.empty() || !m_elements.empty()) &&
        std::find(m_seen.begin(), m_seen.end(), m_package) == m_seen.end()) {
        m_seen.push_back(m_package);
        m_out.push_back({m_package, m_decoders, SplitNames(m_elements)});
    }
    m_package.clear();
    m_decoders.clear();
    m_elements.clear();
    m_current = nullptr;
}

void DecoderPackageParser::Line(std::string_view line) {
    // Tested before the continuation case, since a line of spaces alone also starts with a space
    // but ends the stanza.
    if (Trim(line).empty()) {
        EndStanza();
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        if (m_current != nullptr) {
            *m_current += ' ';
            *m_current += Trim(line);
        }
        return;
    }
    const std::size_t colon = line.find(':');
    // Cleared for every new field, or the continuation lines of one not kept here would be added
    // to the last one that was.
    m_current = nullptr;
    if (colon == std::string_view::npos) return;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (FieldIs(name, "Package")) {
        m_package = value;
    } else if (FieldIs(name, "Gstreamer-Decoders")) {
        m_decoders = value;
        m_current = &m_decoders;
    } else if (FieldIs(name, "Gstreamer-Elements")) {
        m_elements = value;
        m_current = &m_elements;
    }
}

std::vector<DecoderPackage> DecoderPackageParser::Finish() {
    EndStanza();
    m_seen.clear();
    return std::move(m_out);
}

std::vector<DecoderPackage> ParseDecoderPackages(std::string_view records) {
    DecoderPackageParser parser;
    while (!records.empty()) {
        const std::size_t end = records.find('\n');
        parser.Line(records.substr(0, end));
        // A last line without a newline uses up the rest; npos + 1 would wrap to 0 and the loop
        // would never end.
        records.remove_prefix(end == std::string_view::npos ? records.size() : end + 1);
    }
    return parser.Finish();
}

SystemDecoderPackages ReadSystemDecoderPackages(const HelperLimits& limits) {
    // The candidate version of every package the system's lists know, offline.
    DecoderPackageParser parser;
    const HelperEnd end = RunHelper({"apt-cache", "dumpavail"}, limits,
                                    [&parser](std::string_view line) { parser.Line(line); });
    SystemDecoderPackages out;
    out.packages = parser.Finish();
    // A partial list is dropped, so packages and a problem are not returned together.
    if (end != HelperEnd::kDone) {
        out.packages.clear();
        out.problem = HelperEndText(end, "apt-cache", limits);
    }
    return out;
}

}  // namespace fennix::codecs
