/*
 * Works on strings alone, without touching the file system. SplitCommandLine strips the delimiting
 * quotes and so records them in each argument's `quoted` flag, because the text by itself no
 * longer tells a quoted `*` from a bare one. The two wildcard functions take plain text and know
 * nothing of that flag, so a caller has to check it first.
 */
#include "console/command_arguments.h"

#include <cwctype>

namespace fennix::console {

std::vector<CommandArgument> SplitCommandLine(std::wstring_view line) {
    std::vector<CommandArgument> out;
    std::size_t i = 0;
    const auto blank = [&](std::size_t at) { return line[at] == L' ' || line[at] == L'\t'; };
    // The program's name: no backslash rules, a quote only opens or closes.
    if (i < line.size()) {
        CommandArgument name;
        bool inQuotes = false;
        for (; i < line.size() && (inQuotes || !blank(i)); ++i) {
            if (line[i] == L'"') {
                inQuotes = !inQuotes;
                name.quoted = true;
            } else {
                name.text += line[i];
            }
        }
        out.push_back(std::move(name));
    }
    while (true) {
        while (i < line.size() && blank(i)) ++i;
        if (i >= line.size()) break;
        CommandArgument arg;
        bool inQuotes = false;
        while (i < line.size() && (inQuotes || !blank(i))) {
            // Backslashes are counted before any is written, since their meaning depends on what
            // follows: three and a quote give one backslash and a literal quote, while two before
            // a letter stay two.
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                arg.text.append(slashes / 2, L'\\');
                if (slashes % 2 == 1) {
                    arg.text += L'"';
                    ++i;
                } else if (inQuotes && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg.text += L'"';
                    i += 2;
                } else {
                    // A bare `""` still yields an argument, empty but marked quoted; a quote left
                    // open takes in blanks up to the end of the line.
                    inQuotes = !inQuotes;
                    arg.quoted = true;
                    ++i;
                }
                continue;
            }
            arg.text.append(slashes, L'\\');
            if (slashes == 0 && i < line.size() && (inQuotes || !blank(i))) arg.text += line[i++];
        }
        out.push_back(std::move(arg));
    }
    return out;
}

bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name) {
    const auto same = [](wchar_t a, wchar_t b) {
        return a == b ||
               std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
    };
    // The classic greedy walk with one back-off point for the last `*`.
    std::size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring_view::npos) {
            // Let the last `*` take one more character and retry from there: `*ab` against `aab`
            // fails at the second `a`, resumes at index 1 and then matches.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

bool HasWildcardInLastComponent(std::wstring_view argument) {
    const std::size_t cut = argument.find_last_of(L"\\/:");
    const std::wstring_view last =
        cut == std::wstring_view::npos ? argument : argument.substr(cut + 1);
    const std::wstring_view folder =
        cut == std::wstring_view::npos ? std::wstring_view() : argument.substr(0, cut);
    // `dir\*.avi` passes, but `d*r\*.avi` does not, as the folder part must be literal.
    return last.find_first_of(L"*?") != std::wstring_view::npos &&
           folder.find_first_of(L"*?") == std::wstring_view::npos;
}

}  // namespace fennix::console
