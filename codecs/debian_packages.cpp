/*
 * Finds the packages that declare GStreamer decoders by running apt-cache and scanning the stanzas
 * it prints. ReadSystemDecoderPackages starts the tool and gives its whole output to
 * ParseDecoderPackages, which goes line by line and needs only the text. A tool that is absent or
 * fails leads to an empty list.
 */
#include "codecs/debian_packages.h"

#include <glib.h>

#include <set>

namespace fennix::codecs {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Sizes must agree first: comparing only the shorter length would let "Package" match
// "Package-Type".
bool FieldIs(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() &&
           g_ascii_strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

}  // namespace

std::vector<DecoderPackage> ParseDecoderPackages(std::string_view records) {
    std::vector<DecoderPackage> out;
    std::set<std::string> seen;
    std::string package;
    std::string decoders;
    // Set only for Gstreamer-Decoders, so continuation lines of other fields, such as long
    // descriptions, are skipped.
    std::string* current = nullptr;  // the field a continuation line extends
    const auto endStanza = [&] {
        // The name enters `seen` only when decoders were found, so a stanza without them does not
        // shut out a later one for the same package.
        if (!package.empty() && !decoders.empty() && seen.insert(package).second)
            out.push_back({package, decoders});
        package.clear();
        decoders.clear();
        current = nullptr;
    };
    while (!records.empty()) {
        const size_t end = records.find('\n');
        std::string_view line = records.substr(0, end);
        // Without a final newline the rest is taken whole; npos + 1 would wrap to 0 and the loop
        // would not end.
        records.remove_prefix(end == std::string_view::npos ? records.size() : end + 1);
        if (Trim(line).empty()) {
            endStanza();
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (current != nullptr) {
                *current += ' ';
                *current += Trim(line);
            }
            continue;
        }
        const size_t colon = line.find(':');
        current = nullptr;
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (FieldIs(name, "Package")) {
            package = value;
        } else if (FieldIs(name, "Gstreamer-Decoders")) {
            decoders = value;
            current = &decoders;
        }
    }
    // The last stanza may have no blank line after it.
    endStanza();
    return out;
}

std::vector<DecoderPackage> ReadSystemDecoderPackages() {
    // The candidate version of every package the system's lists know, offline.
    const char* argv[] = {"apt-cache", "dumpavail", nullptr};
    // g_environ_setenv takes over the array it is given and may move it, so only its result is
    // freed.
    gchar** envp = g_environ_setenv(g_get_environ(), "LC_ALL", "C", TRUE);
    gchar* out = nullptr;
    gint status = 0;
    const gboolean ran =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), envp,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &out, nullptr, &status, nullptr);
    g_strfreev(envp);
    std::vector<DecoderPackage> packages;
    // `ran` tells only that the process could be started; its exit status is checked apart from
    // that.
    if (ran && out != nullptr && g_spawn_check_wait_status(status, nullptr))
        packages = ParseDecoderPackages(out);
    g_free(out);
    return packages;
}

}  // namespace fennix::codecs
