#include "codecs/gst/debian_packages.h"

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fennix::codecs {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool FieldIs(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() &&
           g_ascii_strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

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
        records.remove_prefix(end == std::string_view::npos ? records.size() : end + 1);
    }
    return parser.Finish();
}

std::vector<DecoderPackage> ReadSystemDecoderPackages() {
    // The candidate version of every package the system's lists know, offline.
    const char* argv[] = {"apt-cache", "dumpavail", nullptr};
    gchar** envp = g_environ_setenv(g_get_environ(), "LC_ALL", "C", TRUE);
    GPid pid = 0;
    gint out = -1;
    const gboolean ran = g_spawn_async_with_pipes(
        nullptr, const_cast<gchar**>(argv), envp,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL |
                                 G_SPAWN_DO_NOT_REAP_CHILD),
        nullptr, nullptr, &pid, nullptr, &out, nullptr, nullptr);
    g_strfreev(envp);
    if (!ran) return {};
    DecoderPackageParser parser;
    std::string pending;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(out, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1)
            parser.Line(std::string_view(pending).substr(start, end - start));
        pending.erase(0, start);
    }
    close(out);
    if (!pending.empty()) parser.Line(pending);
    gint status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_spawn_close_pid(pid);
    std::vector<DecoderPackage> packages = parser.Finish();
    if (!g_spawn_check_wait_status(status, nullptr)) packages.clear();
    return packages;
}

}  // namespace fennix::codecs
