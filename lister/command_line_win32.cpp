#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include "lister/command_line.h"
#include "text/utf8.h"

namespace fennix::lister {

std::vector<FileArgument> CommandLineArguments(int, char**) {
    std::vector<FileArgument> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back({wide[i], text::Utf8FromUtf16(wide[i])});
    LocalFree(wide);
    return args;
}

std::string ShownPath(const std::filesystem::path& path) {
    return text::Utf8FromUtf16(path.native());
}

std::string ShownName(const std::filesystem::path::string_type& name) {
    return text::Utf8FromUtf16(name);
}

}  // namespace fennix::lister
