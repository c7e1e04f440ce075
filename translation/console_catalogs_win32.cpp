/*
 * Loads the first usable catalog for the user's display language and makes it the source of
 * translations. The folder with the region is tried before the bare language, and a file that is
 * missing, wrongly sized or without texts is passed over. If none serves, the look-up stays as it
 * was.
 */
#include <windows.h>

#include <fstream>
#include <string>

#include "translation/catalog_folder.h"
#include "translation/console_catalogs.h"
#include "translation/mo_catalog.h"
#include "translation/translate.h"

namespace fennix::translation {

namespace {

// CatalogLookUp hands out pointers into this object, so it must not be replaced once texts are
// being looked up.
MoCatalog g_catalog;

const char* CatalogLookUp(const char* english, const char* plural, std::uint64_t count) {
    return g_catalog.Find(english, plural, count);
}

// "fr-FR" of the user's display language, as gettext's folders name it:
// "fr_FR", then "fr".
std::wstring DisplayLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID id = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(id, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
    std::wstring language = name;
    for (wchar_t& c : language)
        if (c == L'-') c = L'_';
    return language;
}

}  // namespace

void UseConsoleCatalogs() {
    const std::filesystem::path folder = CatalogFolder();
    const std::wstring language = DisplayLanguage();
    if (folder.empty() || language.empty()) return;
    // Without an underscore find gives npos, and substr then yields the whole name again.
    for (const std::wstring& name : {language, language.substr(0, language.find(L'_'))}) {
        std::ifstream in(folder / name / L"LC_MESSAGES" / L"fennix.mo",
                         std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
        // A catalog is some kilobytes; anything past a few megabytes is no catalog of ours.
        if (size <= 0 || size > (std::streamoff{4} << 20)) continue;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (!in.seekg(0) || !in.read(bytes.data(), size)) continue;
        g_catalog = MoCatalog::Parse(bytes);
        if (g_catalog.Empty()) continue;
        // Set only after g_catalog is filled, since look-ups read it without a lock.
        SetLookUp(&CatalogLookUp);
        return;
    }
}

}  // namespace fennix::translation
