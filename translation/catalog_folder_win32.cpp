#include "translation/catalog_folder.h"

#include <windows.h>

#include <vector>

namespace fennix::translation {

std::filesystem::path CatalogFolder() {
    // A long install path may pass MAX_PATH: the buffer grows until it fits.
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            return CatalogFolderFor(
                std::filesystem::path(std::wstring(name.data(), n)).parent_path());
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

}  // namespace fennix::translation
