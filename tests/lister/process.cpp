/*
 * Runs a program to its end for a test and hands back what it printed and how it exited. Input and
 * both outputs pass through files in a temporary directory: the input is written first, the
 * child's descriptors 0 to 2 are opened on the files, and the outputs are read once the child has
 * been reaped. A separate helper searches PATH for a program.
 */
#include "process.h"

#include "avi_builder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace fennix::testing {

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Output goes to files rather than pipes, so a chatty program can never
// block on a full pipe while we wait for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::string& input) {
    fixtures::TempDir io;
    const auto inPath = io.path() / "in";
    const auto outPath = io.path() / "out";
    const auto errPath = io.path() / "err";
    // The unnamed stream is closed at the end of this statement, so the input is complete before
    // the child opens it.
    std::ofstream(inPath, std::ios::binary) << input;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in the order they were added, so the change of directory comes after the
    // three opens and before the program is started.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    // The pointers reach into argv's own strings, which outlive the spawn call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    ProcessResult result;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    // A program that hangs is killed, so that the test fails instead of waiting for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = -1;  // not an exit status, should waitpid fail
    for (;;) {
        // WNOHANG makes waitpid return 0 while the child still runs; an interrupted call is simply
        // tried again.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this wait ends soon, and it leaves no zombie behind.
            waitpid(pid, &status, 0);
            result.err = argv[0] + " did not end\n";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    return result;
}

bool HaveProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH is treated as an empty one, so nothing is found.
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace fennix::testing
