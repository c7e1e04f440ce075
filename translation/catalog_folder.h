// Where the program's catalogs are (LANG/LC_MESSAGES/fennix.mo below it),
// found from the program's own folder, so that an install anywhere and the
// build tree each find their own.
#pragma once

#include <filesystem>

namespace fennix::translation {

// The catalogs' folder for a program in `programFolder`: share/locale above
// an installed bin/, locale/ beside a Windows program, or the build tree's
// locale/ above the program's own folder; empty when none exists.
std::filesystem::path CatalogFolderFor(const std::filesystem::path& programFolder);

// CatalogFolderFor the running program's folder.
std::filesystem::path CatalogFolder();

// The catalogs' name: fennix.mo, "fennix" for gettext.
inline constexpr const char* kDomain = "fennix";

}  // namespace fennix::translation
