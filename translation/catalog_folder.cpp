#include "translation/catalog_folder.h"

#include <system_error>

namespace fennix::translation {

std::filesystem::path CatalogFolderFor(const std::filesystem::path& programFolder) {
    if (programFolder.empty()) return {};
    // Installed first: a build tree never has share/locale above a program.
    for (const std::filesystem::path& folder :
         {programFolder.parent_path() / "share" / "locale", programFolder / "locale",
          programFolder.parent_path() / "locale"}) {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) return folder;
    }
    return {};
}

}  // namespace fennix::translation
