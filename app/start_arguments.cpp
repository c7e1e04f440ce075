/*
 * Parses the command line into an action and an optional file, then acts on it: usage text and an
 * exit status, or the caller's callback, whose result becomes the status.
 */
#include "app/start_arguments.h"

#include <cstdio>

namespace fennix {

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
    StartArguments parsed;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        // A lone "-" names a file: Fennix reads no standard input.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        // Only the first "--" ends the options; a second one is taken as the file name.
        if (isOption && arg == "--") {
            optionsEnded = true;
        } else if (isOption && (arg == "--help" || arg == "-h")) {
            // The loop goes on, so a bad argument after --help still makes a usage error.
            parsed.action = StartArguments::Action::ShowHelp;
        } else if (isOption || parsed.file) {
            return {StartArguments::Action::UsageError, std::nullopt};
        } else {
            parsed.file = arg;
        }
    }
    return parsed;
}

int StartFennix(const std::vector<std::string>& args, const ShowDialog& show) {
    const StartArguments start = ParseStartArguments(args);
    switch (start.action) {
        case StartArguments::Action::UsageError:
            (void)std::fputs(translation::Tr(kFennixUsage).c_str(), stderr);
            return 2;
        case StartArguments::Action::ShowHelp:
            // Output is buffered, so a failed write may show only at the flush.
            return std::fputs(translation::Tr(kFennixUsage).c_str(), stdout) >= 0 &&
                           std::fflush(stdout) == 0
                       ? 0
                       : 1;
        case StartArguments::Action::Run:
            break;
    }
    return show(start.file);
}

}  // namespace fennix
