// A Windows program's arguments as a console user means them. Windows hands
// a program its whole command line, and each program splits it and expands
// its own wildcards: `*` and `?` in an argument's last component name the
// files that match (sorted, "." and ".." left out), a quoted argument stays
// as written, and a pattern that matches nothing stays as given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fennix::console {

struct CommandArgument {
    std::wstring text;
    bool quoted = false;  // some of it was between quotes: no wildcard in it is one

    friend bool operator==(const CommandArgument&, const CommandArgument&) = default;
};

// `line` split as the C runtime splits it: blanks between arguments, quotes
// around blanks, 2n backslashes before a quote as n and the quote as a
// delimiter, 2n+1 as n and a literal quote, `""` in quotes as a quote. The
// program's name, first, ends at its closing quote or first blank.
std::vector<CommandArgument> SplitCommandLine(std::wstring_view line);

// Whether `name` matches `pattern`, `*` any run and `?` any one character,
// letters compared without regard to case as Windows names are.
bool MatchesWildcard(std::wstring_view pattern, std::wstring_view name);

// The folder part of `argument` (up to its last `\`, `/` or the `:` of a
// drive) and the last component; a wildcard only counts in the latter.
bool HasWildcardInLastComponent(std::wstring_view argument);

#if defined(_WIN32)
// This program's arguments after its name, wildcards expanded.
std::vector<std::wstring> ExpandedArguments();
#endif

}  // namespace fennix::console
