// Small cache files of our own under $XDG_CACHE_HOME/fennix (~/.cache/fennix):
// each holds a key line and records; a reader takes the records only when
// the key is the one it now computes, so a stale file is never believed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fennix::codecs {

// The cache folder, "" when neither XDG_CACHE_HOME nor HOME says where.
std::string CacheFolder();

// The records of `name` when its key line is `key`; nothing otherwise.
std::optional<std::vector<std::string>> ReadCacheFile(const std::string& name,
                                                      const std::string& key);

// Replaces `name` whole (a new file renamed over it, so a reader sees the
// old or the new one); false when it cannot be written, which only costs
// the next run its speed.
bool WriteCacheFile(const std::string& name, const std::string& key,
                    const std::vector<std::string>& records);

// What a file says of its identity: "path size mtime-ns;", or "path -;" when
// it does not exist. Keys are made of these.
std::string FileStamp(const std::string& path);

// Tabs, newlines and backslashes escaped, so a field holds any text; and back.
std::string EscapeField(const std::string& text);
std::string UnescapeField(const std::string& text);
std::vector<std::string> SplitFields(const std::string& record);

}  // namespace fennix::codecs
