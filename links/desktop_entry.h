// The parts of the XDG desktop-entry and MIME-application rules that the
// Linux launcher needs: finding the default entry for a MIME type, reading
// its Exec line and splitting a command line into arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace links::xdg {

// The directories searched, most important first; from XDG_* and HOME.
struct SearchDirs {
    std::vector<std::string> config;    // holding mimeapps.list
    std::vector<std::string> data;      // holding applications/
    std::vector<std::string> desktops;  // XDG_CURRENT_DESKTOP, lower case
    std::string menuPrefix;             // XDG_MENU_PREFIX
};
SearchDirs SearchDirsFromEnvironment();

// The path of the desktop file with this id, if one exists.
std::optional<std::string> FindDesktopFile(const SearchDirs& dirs, const std::string& id);

// The id of the default application for mimeType, as mimeapps.list (then
// defaults.list and mimeinfo.cache) name it; empty when there is none.
std::string DefaultEntryFor(const SearchDirs& dirs, const std::string& mimeType);

// The Exec value of a desktop file's [Desktop Entry] group, escapes of the
// string type resolved; nothing when the file or the key is missing.
std::optional<std::string> ReadExec(const std::string& path);

// Exec with its first %f/%F/%u/%U written as %1, "%%" as "%", and the other
// field codes dropped.
std::string ExecToOpenCommand(const std::string& exec);

// Arguments of a command line by the Exec quoting rules: blanks separate,
// double quotes group, and inside them a backslash escapes " ` $ and itself.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace links::xdg
