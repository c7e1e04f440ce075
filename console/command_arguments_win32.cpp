/*
 * Expands the wildcards in the process's own command line against the file system.
 * ExpandedArguments splits the line, sends each unquoted pattern to Matches and puts the names
 * found where the pattern stood, so sorting applies within one pattern and a file matched by two
 * patterns appears twice.
 */
#include <windows.h>

#include <algorithm>

#include "console/command_arguments.h"

namespace fennix::console {

namespace {

// The files `pattern` names, as the pattern's folder part followed by each
// name; FindFirstFile also matches 8.3 short names ("*.avi" would take
// "clip.avix" by its CLIP~1.AVI), so each long name is matched again.
std::vector<std::wstring> Matches(const std::wstring& pattern) {
    std::vector<std::wstring> out;
    const std::size_t cut = pattern.find_last_of(L"\\/:");
    // The separator stays with the folder, so that joining needs none added: `C:*.avi` gives
    // `C:clip.avi`, still relative to that drive's current folder.
    const std::wstring folder = cut == std::wstring::npos ? L"" : pattern.substr(0, cut + 1);
    const std::wstring last = cut == std::wstring::npos ? pattern : pattern.substr(cut + 1);
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring_view name(found.cFileName);
        // In a do-while, `continue` still evaluates the condition, so the search moves on to the
        // next entry.
        if (name == L"." || name == L"..") continue;
        if (MatchesWildcard(last, name)) out.push_back(folder + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(out.begin(), out.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    return out;
}

}  // namespace

std::vector<std::wstring> ExpandedArguments() {
    std::vector<std::wstring> out;
    std::vector<CommandArgument> args = SplitCommandLine(GetCommandLineW());
    // Index 0 holds the program's name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        CommandArgument& arg = args[i];
        if (!arg.quoted && HasWildcardInLastComponent(arg.text)) {
            std::vector<std::wstring> names = Matches(arg.text);
            if (!names.empty()) {
                out.insert(out.end(), std::make_move_iterator(names.begin()),
                           std::make_move_iterator(names.end()));
                continue;
            }
        }
        // Reached also by a pattern without matches; Matches only read the text, so it is still
        // whole here.
        out.push_back(std::move(arg.text));
    }
    return out;
}

}  // namespace fennix::console
