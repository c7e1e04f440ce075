// Fennix's command line: at most one file to list at start-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fennix {

inline constexpr char kFennixUsage[] = "usage: fennix [FILE]\n";

struct StartArguments {
    enum class Action { Run, ShowHelp, UsageError };
    Action action = Action::Run;
    std::optional<std::string> file;  // listed as soon as the dialog shows
};

// Reads the arguments after the program's name: "--help" (or "-h"), "--"
// ending the options, then at most one FILE. Any other option, or a second
// FILE, is a usage error.
StartArguments ParseStartArguments(const std::vector<std::string>& args);

}  // namespace fennix
