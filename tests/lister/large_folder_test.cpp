// fennix-list -r on one folder of a million entries: the walk holds the
// folder's names in one arena, so its peak memory is about their bytes. The
// README states the bound that this test holds the program to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sample/avi_builder.h"

namespace fennix {
namespace {

namespace fs = std::filesystem;

const std::string kLister = FENNIX_LIST_PATH;

// The README's figure: a folder of 1,000,000 entries peaks below 28 MiB.
constexpr long kPeakKiB = 28 * 1024;
constexpr int kEntries = 1000000;

// A folder in memory where one can be written: a million files on a disk
// take long to make and remove. /dev/shm may be missing or read-only.
fs::path Scratch() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

// Runs fennix-list with its output to /dev/null; its exit status and the
// peak resident size the kernel measured for it.
bool RunForPeak(const std::vector<std::string>& args, int& status, long& peakKiB) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    rusage usage{};
    if (::wait4(pid, &wstatus, 0, &usage) != pid) return false;
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    peakKiB = usage.ru_maxrss;
    return true;
}

TEST(LargeFolder, AMillionEntriesStayWithinTheStatedPeak) {
    char pattern[] = "fennix-large-XXXXXX";
    const fs::path base = Scratch();
    const std::string templ = (base / pattern).string();
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    const fs::path dir = name.data();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kEntries; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "entry-%07d.txt", i);
        const int file = ::openat(fd, entry, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << entry;
        ::close(file);
    }
    ASSERT_TRUE(fixtures::WriteFile(dir / "clip.avi", fixtures::SampleAvi().bytes));

    int status = -1;
    long peak = 0;
    const bool ran = RunForPeak({kLister, "-r", dir.string()}, status, peak);
    std::error_code ec;
    fs::remove_all(dir, ec);
    ::close(fd);
    ASSERT_TRUE(ran);
    EXPECT_EQ(status, 0);
    EXPECT_LT(peak, kPeakKiB);
    EXPECT_GT(peak, 0);
    std::printf("peak of fennix-list -r over %d entries: %ld KiB\n", kEntries, peak);
}

}  // namespace
}  // namespace fennix
