#include <libintl.h>

#include <clocale>
#include <string>

#include "translation/catalog_folder.h"
#include "translation/console_catalogs.h"
#include "translation/translate.h"

namespace fennix::translation {

namespace {

const char* GettextLookUp(const char* english, const char* plural, std::uint64_t count) {
    if (plural == nullptr) return dgettext(kDomain, english);
    return dngettext(kDomain, english, plural, static_cast<unsigned long>(count));
}

}  // namespace

void UseConsoleCatalogs() {
    // Only the messages' category: numbers and names keep the C locale's
    // forms, so every line scripts read stays as it is in any language.
    if (std::setlocale(LC_MESSAGES, "") == nullptr) return;
    const std::filesystem::path folder = CatalogFolder();
    if (folder.empty() || bindtextdomain(kDomain, folder.c_str()) == nullptr) return;
    // The programs write UTF-8 whatever LC_CTYPE says.
    bind_textdomain_codeset(kDomain, "UTF-8");
    SetLookUp(&GettextLookUp);
}

}  // namespace fennix::translation
