#include "links/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace links::xdg {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        const std::string::size_type end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of key in group of a key file, or nothing.
std::optional<std::string> ReadKey(const std::string& path, const std::string& group,
                                   const std::string& key) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals != std::string::npos && Trim(line.substr(0, equals)) == key)
            return Trim(line.substr(equals + 1));
    }
    return std::nullopt;
}

std::string UnescapeString(const std::string& value) {
    std::string out;
    for (std::string::size_type i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += value[i];
                break;
        }
    }
    return out;
}

// Whether the program of an Exec line can be started.
bool ProgramExists(const std::string& exec) {
    const std::vector<std::string> args = SplitCommandLine(exec);
    if (args.empty() || args.front().empty()) return false;
    const std::string& program = args.front();
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    for (const std::string& dir : SplitList(EnvOr("PATH", ""), ':')) {
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// The first id of a list when its desktop file and program are installed;
// like xdg-mime, the later ids of the list are not looked at.
std::string FirstIfInstalled(const SearchDirs& dirs, const std::string& list) {
    const std::string id = Trim(list.substr(0, list.find(';')));
    if (id.empty()) return {};
    const auto path = FindDesktopFile(dirs, id);
    if (!path) return {};
    const auto exec = ReadExec(*path);
    return exec && ProgramExists(*exec) ? id : std::string();
}

}  // namespace

SearchDirs SearchDirsFromEnvironment() {
    const std::string home = EnvOr("HOME", "");
    SearchDirs dirs;
    dirs.config.push_back(EnvOr("XDG_CONFIG_HOME", home + "/.config"));
    for (const std::string& dir : SplitList(EnvOr("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
        dirs.config.push_back(dir);
    dirs.data.push_back(EnvOr("XDG_DATA_HOME", home + "/.local/share"));
    for (const std::string& dir :
         SplitList(EnvOr("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"), ':'))
        dirs.data.push_back(dir);
    for (std::string desktop : SplitList(EnvOr("XDG_CURRENT_DESKTOP", ""), ':')) {
        for (char& c : desktop) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        dirs.desktops.push_back(desktop);
    }
    dirs.menuPrefix = EnvOr("XDG_MENU_PREFIX", "");
    return dirs;
}

std::optional<std::string> FindDesktopFile(const SearchDirs& dirs, const std::string& id) {
    // An id names a file under applications/, never a path of its own.
    if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos)
        return std::nullopt;
    // "vendor-app.desktop" may also live as vendor/app.desktop.
    std::string nested = id;
    const auto dash = nested.find('-');
    if (dash != std::string::npos) nested[dash] = '/';
    for (const std::string& dir : dirs.data) {
        for (const std::string& name : {id, nested}) {
            const std::string path = dir + "/applications/" + name;
            if (IsRegularFile(path)) return path;
        }
    }
    return std::nullopt;
}

std::string DefaultEntryFor(const SearchDirs& dirs, const std::string& mimeType) {
    std::vector<std::string> listDirs = dirs.config;
    for (const std::string& dir : dirs.data) listDirs.push_back(dir + "/applications");
    std::vector<std::string> prefixes;
    for (const std::string& desktop : dirs.desktops) prefixes.push_back(desktop + "-");
    prefixes.push_back("");

    for (const std::string& dir : listDirs) {
        for (const std::string& prefix : prefixes) {
            const auto list =
                ReadKey(dir + "/" + prefix + "mimeapps.list", "Default Applications", mimeType);
            if (!list) continue;
            const std::string id = FirstIfInstalled(dirs, *list);
            if (!id.empty()) return id;
        }
    }

    // Older lists: the first entry named, installed or not.
    std::vector<std::string> menuPrefixes;
    if (!dirs.menuPrefix.empty()) menuPrefixes.push_back(dirs.menuPrefix);
    menuPrefixes.push_back("");
    for (const std::string& dir : dirs.data) {
        for (const std::string& prefix : menuPrefixes) {
            for (const auto& [file, group] : {std::pair{"defaults.list", "Default Applications"},
                                              std::pair{"mimeinfo.cache", "MIME Cache"}}) {
                const auto list = ReadKey(dir + "/applications/" + prefix + file, group, mimeType);
                if (!list) continue;
                const auto ids = SplitList(*list, ';');
                if (!ids.empty() && !Trim(ids.front()).empty()) return Trim(ids.front());
            }
        }
    }
    return {};
}

std::optional<std::string> ReadExec(const std::string& path) {
    const auto exec = ReadKey(path, "Desktop Entry", "Exec");
    if (!exec) return std::nullopt;
    return UnescapeString(*exec);
}

std::string ExecToOpenCommand(const std::string& exec) {
    std::string command;
    bool placed = false;
    for (std::string::size_type i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            command += exec[i];
            continue;
        }
        const char code = exec[++i];
        if (code == '%') {
            command += '%';
        } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
            if (!placed) command += "%1";
            placed = true;
        }
        // Every other field code expands to nothing here.
    }
    return command;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (std::string::size_type i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < commandLine.size() &&
                       std::string_view("\"`$\\").find(commandLine[i + 1]) !=
                           std::string_view::npos) {
                current += commandLine[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else if (c == '"') {
            quoted = true;
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    // An unclosed quote runs to the end of the line.
    if (inArg) args.push_back(current);
    return args;
}

}  // namespace links::xdg
