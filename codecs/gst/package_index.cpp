/*
 * Returns the decoder packages from a cache file when its records all open, else reads them from
 * the system and writes the cache anew. One package is one sealed record of three fields: the
 * package, its decoder caps and its element names joined by commas.
 */
#include "codecs/gst/package_index.h"

#include <algorithm>

#include "codecs/cache/cache_file.h"
#include "codecs/cache/system_identity.h"

namespace fennix::codecs {

namespace {

constexpr char kCacheName[] = "package-decoders";

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
}

// Undoes JoinNames: "a,b" gives "a" and "b", and an empty text gives no names. The min turns a
// comma not found into the end of the text.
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

std::vector<DecoderPackage> IndexedDecoderPackages(std::string* problem) {
    const std::string key = PackageDataKey();
    std::vector<DecoderPackage> packages;
    if (const auto records = ReadCacheFile(kCacheName, key)) {
        bool whole = true;
        for (const std::string& record : *records) {
            const auto fields = OpenSealedRecord(record);
            if (!fields || fields->size() != 3) {
                whole = false;
                break;
            }
            packages.push_back({(*fields)[0], (*fields)[1], SplitNames((*fields)[2])});
        }
        // One bad record drops the whole cache; what was collected before it is not returned.
        if (whole) return packages;
    }
    SystemDecoderPackages read = ReadSystemDecoderPackages();
    if (problem != nullptr) *problem = read.problem;
    // What apt-cache could not say is asked again next time.
    if (!read.problem.empty()) return {};
    std::vector<std::string> records;
    for (const DecoderPackage& p : read.packages)
        records.push_back(SealedRecord({p.package, p.decoderCaps, JoinNames(p.elements)}));
    WriteCacheFile(kCacheName, key, records);
    return std::move(read.packages);
}

}  // namespace fennix::codecs
