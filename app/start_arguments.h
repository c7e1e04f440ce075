// Fennix's command line: at most one file to list at start-up. Answered
// before any window library is touched, on every platform the same way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "translation/translate.h"

namespace fennix {

inline constexpr const char* kFennixUsage = translation::TrNoop("usage: fennix [FILE]\n");

struct StartArguments {
    enum class Action { Run, ShowHelp, UsageError };
    Action action = Action::Run;
    std::optional<std::string> file;  // listed as soon as the dialog shows
};

// Reads the arguments after the program's name: "--help" (or "-h"), "--"
// ending the options, then at most one FILE. Any other option, or a second
// FILE, is a usage error.
StartArguments ParseStartArguments(const std::vector<std::string>& args);

// Shows the dialog, with `file` listed (an argument's bytes, UTF-8 on
// Windows); returns the exit status.
using ShowDialog = std::function<int(const std::optional<std::string>& file)>;

// The program's start: `args` after the program's name. --help prints the
// usage on standard output (status 0, or 1 when it cannot be written); a
// usage error prints it on standard error (status 2); otherwise `show` runs.
int StartFennix(const std::vector<std::string>& args, const ShowDialog& show);

}  // namespace fennix
