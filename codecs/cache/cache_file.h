// Small cache files of our own under $XDG_CACHE_HOME/fennix (~/.cache/fennix):
// each holds a key line and records; a reader takes the records only when
// the key is the one it now computes, so a stale file is never believed.
// Only a folder and files that are the user's own are read or written: a
// cache that others can write could make us print an answer the system
// does not give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fennix::codecs {

// No real cache comes near it; a larger file is ignored and made anew.
inline constexpr std::uint64_t kMaxCacheFileBytes = 16 << 20;

// The cache folder, "" when neither XDG_CACHE_HOME nor HOME says where (a
// relative XDG_CACHE_HOME is ignored, as the XDG rule says).
std::string CacheFolder();

// The records of `name` when its key line is `key`; nothing otherwise: for
// a file that is not a regular one of the user's own, larger than
// kMaxCacheFileBytes or cut short, or in a folder others may write (which
// one note on standard error says, once a run).
std::optional<std::vector<std::string>> ReadCacheFile(const std::string& name,
                                                      const std::string& key);

// Replaces `name` whole (a new file renamed over it, so a reader sees the
// old or the new one; a symbolic link there is replaced, not followed);
// false when it cannot be written, which only costs the next run its speed.
bool WriteCacheFile(const std::string& name, const std::string& key,
                    const std::vector<std::string>& records);

// What a file says of its identity: "path size mtime-ns;", or "path -;" when
// it does not exist. Keys are made of these.
std::string FileStamp(const std::string& path);

// Tabs, newlines and backslashes escaped, so a field holds any text; and back.
std::string EscapeField(const std::string& text);
std::string UnescapeField(const std::string& text);
std::vector<std::string> SplitFields(const std::string& record);

// A record of escaped `fields` ending in a checksum of the rest; and its
// fields back, nullopt when the checksum does not match (a record edited
// by hand or garbled on the disk).
std::string SealedRecord(const std::vector<std::string>& fields);
std::optional<std::vector<std::string>> OpenSealedRecord(const std::string& record);

// A short digest of a text, as 16 hex digits.
std::string Digest(const std::string& text);

}  // namespace fennix::codecs
