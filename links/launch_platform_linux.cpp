// Linux: the desktop's opener (xdg-open), the desktop's application database
// (through GIO) standing in for the classes root, and programs started
// directly, never via a shell.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "links/desktop_entry.h"
#include "links/launch_platform.h"

extern char** environ;

namespace links {

namespace {

constexpr long kKeyNotFound = 2;  // as the registry reports a missing key
constexpr int kNoAssociation = 31;
constexpr char kOpenCommandSuffix[] = "\\shell\\open\\command";

// A browser started by the opener may keep it running for as long as the
// browser lives; after this long the start counts as done.
constexpr auto kOpenerWait = std::chrono::seconds(3);

int LoaderCode(int error) {
    switch (error) {
        case ENOENT:
            return 2;
        case EACCES:
            return 5;
        case ENOMEM:
            return 8;
        case ENOEXEC:
            return 11;
        default:
            return 0;
    }
}

// The exit of a started child, filled in by the thread that reaps it.
struct ChildExit {
    std::mutex mutex;
    std::condition_variable done;
    bool exited = false;
    int status = 0;
};

// Starts args[0] from PATH in a session of its own; 0 or an errno value.
int Spawn(const std::vector<std::string>& args, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (int error = posix_spawnattr_init(&attr)) return error;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // What the opener and browsers print (xdg-open's "not found" lines) is
    // not the terminal's business: the outcome comes back as a code.
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions)) {
        posix_spawnattr_destroy(&attr);
        return error;
    }
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return error;
}

// Reaps pid whenever it ends, so that no zombie stays behind.
std::shared_ptr<ChildExit> Reap(pid_t pid) {
    auto child = std::make_shared<ChildExit>();
    try {
        std::thread([pid, child] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            {
                std::lock_guard lock(child->mutex);
                child->exited = true;
                child->status = status;
            }
            child->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // Out of threads: the child still runs, it is only never reaped.
    }
    return child;
}

class LinuxLaunchPlatform final : public LaunchPlatform {
public:
    int ShellOpen(const std::string& url, int /*showCmd*/) override {
        pid_t pid = 0;
        if (const int error = Spawn({"xdg-open", url}, pid))
            return error == ENOENT ? 2 : LoaderCode(error);
        const auto child = Reap(pid);
        std::unique_lock lock(child->mutex);
        if (!child->done.wait_for(lock, kOpenerWait, [&] { return child->exited; }))
            return kLaunchStarted;
        const bool opened = WIFEXITED(child->status) && WEXITSTATUS(child->status) == 0;
        return opened ? kLaunchStarted : kNoAssociation;
    }

    long ReadClassKeyDefault(const std::string& subKey, std::string& out) override {
        if (subKey == ".htm") {
            std::string id = xdg::DefaultEntryFor("text/html");
            if (id.empty()) return kKeyNotFound;
            out = std::move(id);
            return 0;
        }
        const std::string suffix = kOpenCommandSuffix;
        if (subKey.size() <= suffix.size() ||
            subKey.compare(subKey.size() - suffix.size(), suffix.size(), suffix) != 0)
            return kKeyNotFound;
        const auto exec = xdg::ExecOf(subKey.substr(0, subKey.size() - suffix.size()));
        if (!exec) return kKeyNotFound;
        out = xdg::ExecToOpenCommand(*exec);
        return 0;
    }

    int RunCommandLine(const std::string& commandLine, int /*showCmd*/) override {
        // A line that names no program, or cannot be split, names no file.
        const auto args = xdg::SplitCommandLine(commandLine);
        if (!args || args->empty() || args->front().empty()) return LoaderCode(ENOENT);
        pid_t pid = 0;
        if (const int error = Spawn(*args, pid)) return LoaderCode(error);
        Reap(pid);
        return kLaunchStarted;
    }

    bool HasWebBrowser() override {
        for (const char* type : {"x-scheme-handler/https", "x-scheme-handler/http", "text/html"})
            if (!xdg::DefaultEntryFor(type).empty()) return true;
        return false;
    }
};

}  // namespace

LaunchPlatform& SystemLaunchPlatform() {
    static LinuxLaunchPlatform platform;
    return platform;
}

int OpenDocument(const std::string& path) {
    // xdg-open takes a path as it takes an address.
    return SystemLaunchPlatform().ShellOpen(path, kShowWindow);
}

}  // namespace links
