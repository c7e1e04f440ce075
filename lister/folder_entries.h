// The entries of one folder, as the walk for -r reads them on Windows (the
// POSIX walk reads folders by descriptor, in folder_walk_posix.cpp). The
// code lives in folder_entries_win32.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "result/result.h"

namespace fennix::lister {

struct FolderEntry {
    std::filesystem::path::string_type name;
    std::filesystem::file_type type;  // as the folder reports it, links not followed
};

// Appends the entries of `folder` but "." and "..", in the folder's own
// order. A failure holds the reason the folder cannot be read.
Result<void> ReadFolderEntries(const std::filesystem::path& folder,
                               std::vector<FolderEntry>& entries);

// The extended form of a path, which is absolute, normalised, and has no
// length limit.
std::wstring ExtendedPath(const std::filesystem::path& path);

}  // namespace fennix::lister
