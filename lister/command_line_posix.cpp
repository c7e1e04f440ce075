/*
 * Passes arguments and names through byte for byte, so the path to open and the text to print
 * start out the same.
 */
#include "lister/command_line.h"

namespace fennix::lister {

std::vector<FileArgument> CommandLineArguments(int argc, char** argv) {
    std::vector<FileArgument> args;
    for (int i = 1; i < argc; ++i) args.push_back({argv[i], argv[i]});
    return args;
}

std::string ShownPath(const std::filesystem::path& path) {
    return path.native();
}

std::string ShownName(const std::filesystem::path::string_type& name) {
    return name;
}

}  // namespace fennix::lister
