/*
 * Finds the catalogs from the folder of the running executable, or gives an empty path when its
 * link cannot be read.
 */
#include "translation/catalog_folder.h"

#include <system_error>

namespace fennix::translation {

std::filesystem::path CatalogFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : CatalogFolderFor(self.parent_path());
}

}  // namespace fennix::translation
