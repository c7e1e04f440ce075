/*
 * Starts a program, hands its output to a callback line by line and ends it within one deadline.
 * RunHelper spawns the child, whose setup step gives it a process group of its own; ReadAll then
 * feeds each chunk to a Lines object, and EndChild waits for the exit, kills the group and reaps
 * the child. Meanwhile the group's id sits in a shared slot table for the exit handler. A call
 * blocks its thread until the helper has ended, and the callback runs on that same thread.
 */
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "codecs/gst/helper_process.h"

namespace fennix::codecs {

namespace {

using Clock = std::chrono::steady_clock;

// The process groups of helpers still running, for the exit handler: slots
// it can read without a lock, since exit may come while a thread holds one.
std::array<std::atomic<pid_t>, 16> g_running{};

// A negative pid makes kill() reach the whole group, so the helper's own children go too. A slot
// holding 0 is free and must be skipped, since kill(0) would signal our own group.
void KillRunning() {
    for (std::atomic<pid_t>& slot : g_running)
        if (const pid_t group = slot.load(); group > 0) ::kill(-group, SIGKILL);
}

// Takes the first slot that still holds 0 by compare-and-swap, so two threads cannot get the same
// one. With all 16 taken it returns null, which the caller must check before it clears the slot.
std::atomic<pid_t>* Track(pid_t group) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(KillRunning); });
    for (std::atomic<pid_t>& slot : g_running) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, group)) return &slot;
    }
    return nullptr;
}

struct ChildSetup {
    pid_t parent;
};

// In the child, before exec: a group of its own, and killed when the
// thread that started it dies (a crash included).
void InChild(gpointer data) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the prctl took effect, and then no signal would come; a
    // changed parent pid shows this.
    if (::getppid() != static_cast<ChildSetup*>(data)->parent) ::_exit(127);
}

// Cuts output into lines, each byte looked at once.
class Lines {
public:
    Lines(std::size_t limit, const std::function<void(std::string_view)>& line)
        : m_limit(limit), m_line(line) {}

    // False once a line is longer than the limit.
    bool Add(std::string_view chunk) {
        // With "ab\ncd" and then "e\n" as chunks, the first gives the line "ab" and leaves "cd"
        // pending, and the second completes it to "cde".
        for (std::size_t end; (end = chunk.find('\n')) != std::string_view::npos;) {
            if (m_pending.empty()) {
                if (end > m_limit) return false;
                m_line(chunk.substr(0, end));
            } else {
                if (m_pending.size() + end > m_limit) return false;
                m_pending.append(chunk.substr(0, end));
                m_line(m_pending);
                m_pending.clear();
            }
            chunk.remove_prefix(end + 1);
        }
        // The unfinished tail counts against the limit too, so output with no newline at all
        // cannot grow the buffer past it.
        if (m_pending.size() + chunk.size() > m_limit) return false;
        m_pending.append(chunk);
        return true;
    }

    void Finish() {
        if (!m_pending.empty()) m_line(m_pending);
        m_pending.clear();
    }

private:
    const std::size_t m_limit;
    const std::function<void(std::string_view)>& m_line;
    std::string m_pending;
};

// Reads until the end, a limit or `deadline`.
HelperEnd ReadAll(int fd, const HelperLimits& limits, Clock::time_point deadline, Lines& lines) {
    std::uint64_t total = 0;
    static constexpr std::size_t kChunk = 64 * 1024;
    std::string buffer(kChunk, '\0');
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return HelperEnd::kTimedOut;
        pollfd p{fd, POLLIN, 0};
        // Capped at a minute so that a long time limit still fits poll's int; the loop then works
        // out anew what is left.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (ready < 0 && errno != EINTR) return HelperEnd::kFailed;
        if (ready <= 0) continue;
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return HelperEnd::kFailed;
        if (got == 0) return HelperEnd::kDone;
        total += static_cast<std::uint64_t>(got);
        if (total > limits.bytes) return HelperEnd::kTooMuch;
        if (!lines.Add(std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            return HelperEnd::kLineTooLong;
    }
}

// Waits for the child to end until `deadline` (`late` when it did not),
// then kills its whole group (whatever it left behind too) and reaps it;
// its status, or -1.
int EndChild(pid_t pid, Clock::time_point deadline, bool kill, bool& late) {
    late = false;
    while (!kill) {
        siginfo_t info{};
        // WNOWAIT leaves the ended child unreaped, so its pid, which is also the group's id,
        // cannot pass to another process before the kill below. While the child still runs,
        // WNOHANG returns at once with si_pid at 0.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
            errno != EINTR)
            break;
        if (info.si_pid == pid) break;
        if (Clock::now() >= deadline) {
            late = true;
            break;
        }
        ::usleep(2000);
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

}  // namespace

HelperEnd RunHelper(const std::vector<std::string>& argv, const HelperLimits& limits,
                    const std::function<void(std::string_view)>& line,
                    const HelperOptions& options) {
    if (options.exitStatus != nullptr) *options.exitStatus = -1;
    std::vector<gchar*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
    args.push_back(nullptr);
    gchar** envp = g_get_environ();
    if (options.plainLocale) envp = g_environ_setenv(envp, "LC_ALL", "C", TRUE);
    ChildSetup setup{::getpid()};
    GPid pid = 0;
    gint out = -1;
    // G_SPAWN_DO_NOT_REAP_CHILD keeps the child our own, so that EndChild can wait for it; without
    // it GLib puts a process in between.
    const gboolean ran = g_spawn_async_with_pipes(
        nullptr, args.data(), envp,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL |
                                 G_SPAWN_DO_NOT_REAP_CHILD),
        InChild, &setup, &pid, nullptr, &out, nullptr, nullptr);
    g_strfreev(envp);
    if (!ran) return HelperEnd::kFailed;
    ::setpgid(pid, pid);  // the child does it too: whichever comes first
    std::atomic<pid_t>* tracked = Track(pid);
    const Clock::time_point deadline = Clock::now() + limits.time;
    Lines lines(limits.line, line);
    HelperEnd end = ReadAll(out, limits, deadline, lines);
    ::close(out);
    bool late = false;
    // A read that stopped early kills at once; after a normal end of output the child has what is
    // left of the same deadline to exit.
    const int status = EndChild(pid, deadline, end != HelperEnd::kDone, late);
    if (tracked != nullptr) tracked->store(0);
    g_spawn_close_pid(pid);
    if (end != HelperEnd::kDone) return end;
    if (late) return HelperEnd::kTimedOut;
    if (options.exitStatus != nullptr && status >= 0 && WIFEXITED(status))
        *options.exitStatus = WEXITSTATUS(status);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return HelperEnd::kFailed;
    // Only a run that succeeded hands on a last line without a newline.
    lines.Finish();
    return HelperEnd::kDone;
}

std::string HelperEndText(HelperEnd end, const std::string& program, const HelperLimits& limits) {
    switch (end) {
        case HelperEnd::kDone:
            return {};
        case HelperEnd::kFailed:
            return program + " failed";
        case HelperEnd::kTimedOut:
            return program + " did not finish within " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(limits.time).count()) +
                   " s";
        case HelperEnd::kTooMuch:
            return program + " printed more than " + std::to_string(limits.bytes >> 20) + " MiB";
        case HelperEnd::kLineTooLong:
            return program + " printed a line longer than " + std::to_string(limits.line >> 20) +
                   " MiB";
    }
    return program + " failed";
}

}  // namespace fennix::codecs
