/*
 * Takes the arguments from the console helper instead of argc and argv, and converts UTF-16 to
 * UTF-8 for display.
 */
#include "console/command_arguments.h"
#include "lister/command_line.h"
#include "text/utf8.h"

namespace fennix::lister {

std::vector<FileArgument> CommandLineArguments(int, char**) {
    std::vector<FileArgument> args;
    for (std::wstring& arg : console::ExpandedArguments()) {
        // Made before the next line moves arg away.
        std::string shown = text::Utf8FromUtf16(arg);
        args.push_back({std::move(arg), std::move(shown)});
    }
    return args;
}

std::string ShownPath(const std::filesystem::path& path) {
    return text::Utf8FromUtf16(path.native());
}

std::string ShownName(const std::filesystem::path::string_type& name) {
    return text::Utf8FromUtf16(name);
}

}  // namespace fennix::lister
