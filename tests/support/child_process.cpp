/*
 * Runs another program and collects its exit status or signal and what it wrote. RunProcess puts
 * the input into a file in a temporary folder, StartProcess spawns the program with its standard
 * streams bound to files there, and WaitProcess polls until it ends and reads the files back. A
 * failed start travels as pid -1 from one to the other and becomes an error result. The folder has
 * to exist until the output has been read.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "sample/avi_builder.h"
#include "tests/support/file_contents.h"

extern char** environ;

namespace fennix::testing {

// Output goes to files rather than pipes, so a chatty program can never
// block on a full pipe while we wait for it.
pid_t StartProcess(const std::vector<std::string>& argv, const std::filesystem::path& out,
                   const std::filesystem::path& err, const std::filesystem::path& cwd,
                   const std::filesystem::path& in) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    // The pointers borrow the strings of argv, and the list must end with a null pointer. argv
    // needs at least the program name, as args[0] is what gets looked up.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

ProcessResult WaitProcess(pid_t pid, const std::filesystem::path& out,
                          const std::filesystem::path& err, std::chrono::seconds limit) {
    ProcessResult result;
    if (pid < 0) {
        result.err = "the program could not be started";
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG waitpid gives 0 while the program runs, its pid once it has ended and -1 on
    // error, so an interrupted call just tries again.
    for (pid_t done; (done = waitpid(pid, &status, WNOHANG)) != pid;) {
        if (done < 0 && errno != EINTR) {
            result.err = "waitpid failed";
            return result;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed program, which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            result.signal = SIGKILL;
            result.err = "the program did not end in time";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = ReadWhole(out);
    result.err = ReadWhole(err);
    return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::string& input) {
    fixtures::TempDir io;
    const auto in = io / "in";
    const auto out = io / "out";
    const auto err = io / "err";
    WriteWhole(in, input);
    return WaitProcess(StartProcess(argv, out, err, cwd, in), out, err);
}

bool HaveProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // Empty PATH entries are skipped here instead of standing for the current folder.
        if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace fennix::testing
