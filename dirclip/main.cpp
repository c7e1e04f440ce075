// dirclip FILE: cuts the drive and folders out of every quoted UTF-16LE
// absolute path in FILE, leaving the quoted file name.
#include <cstdint>
#include <cstdio>

#include "dirclip/rewrite.h"
#include "dirclip/target_file.h"

#if defined(__MINGW32__)
// MinGW's start-up code expands wildcards in the arguments unless told not
// to; the argument is a file name as given. (With MSVC, do not link setargv.obj.)
int _dowildcard = 0;
#endif  // defined(__MINGW32__)

namespace {

enum { kDone = 0, kFailed = 1, kUsage = 2 };

int Fail(const char* message, const dirclip::Failure& failure) {
    if (message != nullptr) std::fputs(message, stdout);
    (void)std::fflush(stdout);
    std::fprintf(stderr, "dirclip: %s\n", failure.reason.c_str());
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

}  // namespace

int main(int argc, char** argv) {
    std::fputs("Dirclip         cuts folders out of quoted UTF-16LE paths\n", stdout);
    if (argc != 2) {
        std::fputs("Wrong parameter\n", stdout);
        std::fputs("usage: dirclip FILE\n", stderr);
        return std::fflush(stdout) == 0 ? kUsage : kFailed;
    }

    dirclip::TargetFile file;
    if (dirclip::Failure failure = file.Open(argv[1]))
        return Fail(MessageFor(failure.fault), failure);
    dirclip::ByteSink* sink = nullptr;
    if (dirclip::Failure failure = file.Begin(sink)) return Fail(nullptr, failure);
    const dirclip::RewriteResult result = dirclip::RewritePaths(file.Content(), *sink);
    const dirclip::Failure failure = file.Finish(result.complete);
    if (failure && failure.fault != dirclip::Fault::kNotSynced) return Fail(nullptr, failure);

    for (std::uint64_t i = 0; i < result.cuts; ++i) std::fputs("Found\n", stdout);
    if (failure) return Fail(nullptr, failure);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("dirclip: standard output");
        return kFailed;
    }
    return kDone;
}
