// dirclip FILE: cuts the drive and folders out of every quoted UTF-16LE
// absolute path in FILE, leaving the quoted file name.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "console/command_arguments.h"
#include "console/console_text.h"
#include "console/standard_streams.h"
#include "dirclip/rewrite.h"
#include "dirclip/target_file.h"

#if defined(__MINGW32__)
// MinGW's start-up code expands wildcards in the arguments unless told not
// to; the argument is a file name as given. (With MSVC, do not link setargv.obj.)
int _dowildcard = 0;
#endif  // defined(__MINGW32__)

namespace {

namespace console = fennix::console;

enum { kDone = 0, kFailed = 1, kUsage = 2 };

int Fail(const char* message, const dirclip::FileResult& failure) {
    if (message != nullptr) (void)console::Write(stdout, message);
    (void)std::fflush(stdout);
    (void)console::Write(stderr, "dirclip: " + failure.Message() + "\n");
    return kFailed;
}

const char* MessageFor(dirclip::Fault fault) {
    switch (fault) {
        case dirclip::Fault::kCannotOpen:
            return "Cannot open file\n";
        case dirclip::Fault::kCannotCreate:
            return "Cannot create new file\n";
        default:
            return nullptr;
    }
}

int Finished() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("dirclip: standard output");
        return kFailed;
    }
    return kDone;
}

constexpr char kUsageLine[] = "usage: dirclip FILE\n";

// --help and -h ask for the usage, unless a file has that name: the argument
// is a file name first.
bool AsksForHelp(const std::filesystem::path& path) {
    if (path != "--help" && path != "-h") return false;
    std::error_code error;
    return !std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

int Run(int argc, const std::filesystem::path& path) {
    (void)console::Write(stdout, "Dirclip         cuts folders out of quoted UTF-16LE paths\n");
    if (argc != 2) {
        (void)console::Write(stdout, "Wrong parameter\n");
        (void)console::Write(stderr, kUsageLine);
        return std::fflush(stdout) == 0 ? kUsage : kFailed;
    }
    if (AsksForHelp(path)) {
        (void)console::Write(stdout, kUsageLine);
        (void)console::Write(
            stdout,
            "Keeps only the quoted file name of each quoted UTF-16LE absolute path in FILE\n"
            "(\"C:\\dir\\name.ext\" becomes \"name.ext\") and prints Found for each.\n");
        return Finished();
    }

    dirclip::TargetFile file;
    if (const dirclip::FileResult opened = file.Open(path); !opened)
        return Fail(MessageFor(opened.Kind()), opened);
    // Nothing to cut: the file stays exactly as it is, its time and links too.
    const std::size_t first = dirclip::FirstCut(file.Content());
    if (first == file.Content().size()) return Finished();

    dirclip::RewriteResult result;
    const dirclip::FileResult replaced = file.Replace(
        [first](std::span<const std::uint8_t> content, dirclip::ByteSink& sink) {
            return dirclip::RewritePaths(content, sink, first);
        },
        result);
    for (const std::string& notice : file.Notices())
        (void)console::Write(stderr, "dirclip: " + notice + "\n");
    if (!replaced && replaced.Kind() != dirclip::Fault::kNotSynced) return Fail(nullptr, replaced);

    for (std::uint64_t i = 0; i < result.cuts; ++i) (void)console::Write(stdout, "Found\n");
    if (!replaced) return Fail(nullptr, replaced);
    return Finished();
}

}  // namespace

#if defined(_WIN32)
// Wide arguments, so that any file name reaches the file code whole, and
// wildcards expanded as a Windows console program does.
int wmain(int, wchar_t**) {
    const std::vector<std::wstring> args = fennix::console::ExpandedArguments();
    const int argc = static_cast<int>(args.size()) + 1;
    return Run(argc, argc == 2 ? std::filesystem::path(args[0]) : std::filesystem::path());
}
#else
int main(int argc, char** argv) {
    // Before any file is opened, or one could take the number of a closed
    // standard stream and receive our messages.
    if (!fennix::console::GuardStandardStreams().guarded) return kFailed;
    return Run(argc, argc == 2 ? std::filesystem::path(argv[1]) : std::filesystem::path());
}
#endif
