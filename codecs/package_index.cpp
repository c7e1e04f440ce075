/*
 * Keeps the list of decoder packages in a cache file, so that the system's package data is read
 * again only when it has changed. The cache is tied to a key made from the stamps of the package
 * lists, the dpkg status file and the apt-cache program; when no records are found under that key,
 * the packages are read afresh and written back, one tab-separated record each.
 */
#include "codecs/package_index.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "codecs/cache_file.h"

namespace fennix::codecs {

namespace {

constexpr char kCacheName[] = "package-decoders";

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
}

// Undoes JoinNames, provided that no name holds a comma: "a,b" gives "a" and "b", and empty text
// gives no names.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

}  // namespace

std::string PackageDataKey() {
    std::vector<std::string> lists;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/var/lib/apt/lists", ec))
        if (entry.path().filename().string().find("_Packages") != std::string::npos)
            lists.push_back(entry.path().string());
    // A directory is listed in no fixed order; unsorted, the same files could give different keys.
    std::sort(lists.begin(), lists.end());
    std::string key;
    for (const std::string& list : lists) key += FileStamp(list);
    key += FileStamp("/var/lib/dpkg/status");
    gchar* aptCache = g_find_program_in_path("apt-cache");
    key += aptCache != nullptr ? FileStamp(aptCache) : "no apt-cache;";
    g_free(aptCache);
    return key;
}

std::vector<DecoderPackage> IndexedDecoderPackages() {
    // Taken before the packages are read, so a list that changes during the read is stored under
    // its earlier stamp.
    const std::string key = PackageDataKey();
    std::vector<DecoderPackage> packages;
    if (const auto records = ReadCacheFile(kCacheName, key)) {
        for (const std::string& record : *records) {
            const std::vector<std::string> fields = SplitFields(record);
            // One record of another shape rejects the whole cache, not just that record.
            if (fields.size() != 3) return ReadSystemDecoderPackages();
            packages.push_back({fields[0], fields[1], SplitNames(fields[2])});
        }
        return packages;
    }
    packages = ReadSystemDecoderPackages();
    std::vector<std::string> records;
    for (const DecoderPackage& p : packages)
        records.push_back(EscapeField(p.package) + "\t" + EscapeField(p.decoderCaps) + "\t" +
                          EscapeField(JoinNames(p.elements)));
    WriteCacheFile(kCacheName, key, records);
    return packages;
}

}  // namespace fennix::codecs
