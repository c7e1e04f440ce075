#include <system_error>

#include "lister/folder_entries.h"

namespace fennix::lister {

namespace fs = std::filesystem;

namespace {

// The type the folder itself gives (no system call on most file systems);
// an entry removed since the folder was read counts as a file.
fs::file_type TypeOf(const fs::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_symlink(ec)) return fs::file_type::symlink;
    if (entry.is_directory(ec)) return fs::file_type::directory;
    if (entry.is_regular_file(ec)) return fs::file_type::regular;
    return fs::file_type::unknown;
}

}  // namespace

std::string ReadFolderEntries(const fs::path& folder, std::vector<FolderEntry>& entries) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back({it->path().filename().native(), TypeOf(*it)});
    return ec ? ec.message() : std::string();
}

}  // namespace fennix::lister
