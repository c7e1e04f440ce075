/*
 * Reads the cache home from the environment and cleans the XDG variables in place.
 * DropRelativeXdgVariables must run before the libraries read these variables and before other
 * threads use the environment, since setenv may not run beside getenv.
 */
#include <cstdlib>

#include "codecs/cache/xdg_paths.h"

namespace fennix::codecs {

namespace {

// `list` without its relative entries.
std::string AbsoluteEntries(const std::string& list) {
    std::string out;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        const std::string entry = list.substr(start, colon - start);
        // The colon goes in only between kept entries: "/a:b::/c" becomes "/a:/c".
        if (!entry.empty() && entry[0] == '/') out += (out.empty() ? "" : ":") + entry;
        start = colon + 1;
    }
    return out;
}

}  // namespace

std::string UserCacheHome() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // The first character settles it: an empty value fails this test just as a relative one does.
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache";
    return {};
}

void DropRelativeXdgVariables() {
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0' && value[0] != '/') (void)::setenv(name, "", 1);
    }
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
        const char* value = std::getenv(name);
        if (value == nullptr) continue;
        const std::string kept = AbsoluteEntries(value);
        // A list with nothing to drop is not written again; one with only relative entries becomes
        // "".
        if (kept != value) (void)::setenv(name, kept.c_str(), 1);
    }
}

}  // namespace fennix::codecs
