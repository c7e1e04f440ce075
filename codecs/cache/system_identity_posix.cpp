/*
 * Builds cache keys by joining file stamps and environment variables into one text. Any change in
 * a stamped file's size or time, or in a listed variable, gives another key, and ReadCacheFile
 * then refuses the records kept under the old one. CodecRegistryKey contains PackageDataKey, so
 * new package lists change both. The parts must come in a fixed order, or an unchanged system
 * would seem changed.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "codecs/cache/cache_file.h"
#include "codecs/cache/system_identity.h"
#include "codecs/cache/xdg_paths.h"

namespace fennix::codecs {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> SplitPath(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty entries are skipped: "/a::/b" gives "/a" and "/b". Without a colon left, min turns
    // npos into the list's size, and start then passes the end.
    while (start <= list.size()) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        if (colon > start) out.push_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    return out;
}

std::string FindInPath(const std::string& program) {
    for (const std::string& folder : SplitPath(Env("PATH"))) {
        const std::string path = folder + "/" + program;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

// The registry file GStreamer reads and writes: its variables first, else
// the user's cache folder.
std::string GstRegistryFile() {
    for (const char* name : {"GST_REGISTRY_1_0", "GST_REGISTRY"})
        if (const std::string value = Env(name); !value.empty()) return value;
    return UserCacheHome() + "/gstreamer-1.0/registry." FENNIX_GST_CPU ".bin";
}

}  // namespace

std::string PackageDataKey() {
    std::vector<std::string> lists;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty walk instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/var/lib/apt/lists", ec))
        if (entry.path().filename().string().find("_Packages") != std::string::npos)
            lists.push_back(entry.path().string());
    // The directory walk has no set order; sorting makes the same files give the same key.
    std::sort(lists.begin(), lists.end());
    std::string key;
    for (const std::string& list : lists) key += FileStamp(list);
    const std::string aptCache = FindInPath("apt-cache");
    key += aptCache.empty() ? "no apt-cache;" : FileStamp(aptCache);
    return key;
}

std::string CodecRegistryKey(const std::string& module) {
    std::string key = FileStamp(GstRegistryFile());
    // A plugin added or taken away changes its folder before the registry.
    std::vector<std::string> folders;
    for (const char* name : {"GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH"})
        for (const std::string& folder : SplitPath(Env(name))) folders.push_back(folder);
    std::string system = Env("GST_PLUGIN_SYSTEM_PATH_1_0");
    if (system.empty()) system = Env("GST_PLUGIN_SYSTEM_PATH");
    // A system path that is set replaces the two default folders instead of adding to them.
    if (system.empty()) {
        folders.push_back(FENNIX_GST_PLUGINS_DIR);
        if (!Env("HOME").empty())
            folders.push_back(Env("HOME") + "/.local/share/gstreamer-1.0/plugins");
    } else {
        for (const std::string& folder : SplitPath(system)) folders.push_back(folder);
    }
    for (const std::string& folder : folders) key += FileStamp(folder);
    // The variables' own text goes in as well, since a changed value may leave the folder stamps
    // the same, and the helper is not stamped at all.
    for (const char* name : {"GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0",
                             "GST_PLUGIN_SYSTEM_PATH", "GST_INSTALL_PLUGINS_HELPER"})
        key += std::string(name) + "=" + Env(name) + ";";
    key += PackageDataKey();
    // stat follows this link to the running program's file, so a rebuilt program gets a new key.
    key += FileStamp("/proc/self/exe");
    key += FileStamp(module);
    return key;
}

}  // namespace fennix::codecs
