// The console programs' catalogs: the language of the user's locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) on Linux, through the system's
// gettext; the user's display language on Windows, through MoCatalog.
#pragma once

namespace fennix::translation {

// Makes Tr answer in the user's language from here on; English when the
// language has no catalog, or the locale is not installed.
void UseConsoleCatalogs();

}  // namespace fennix::translation
