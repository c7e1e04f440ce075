#include "app/start_arguments.h"

namespace fennix {

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
    StartArguments parsed;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        // A lone "-" names a file: Fennix reads no standard input.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (isOption && arg == "--") {
            optionsEnded = true;
        } else if (isOption && (arg == "--help" || arg == "-h")) {
            parsed.action = StartArguments::Action::ShowHelp;
        } else if (isOption || parsed.file) {
            return {StartArguments::Action::UsageError, std::nullopt};
        } else {
            parsed.file = arg;
        }
    }
    return parsed;
}

}  // namespace fennix
