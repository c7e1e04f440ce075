/*
 * Runs dirclip as a child process with its output sent to files, and helps tests set up input and
 * user ids. A plain run goes from start to end in one call, while a stopping run is driven from
 * stop to stop by signals and waitpid, its last wait status and whether it has ended being kept
 * between calls.
 */
#include "tests/dirclip/run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace dirclip::testing {

namespace fs = std::filesystem;

Bytes U16(std::u16string_view text) {
    Bytes b;
    for (char16_t c : text) {
        // Low byte first whatever the host's byte order: U+4E22 gives 22 4E, a quote 22 00.
        b.push_back(std::uint8_t(c & 0xFF));
        b.push_back(std::uint8_t(c >> 8));
    }
    return b;
}

std::string DirclipPath() {
    return DIRCLIP_PATH;
}

bool IsRoot() {
    return ::geteuid() == 0;
}

std::vector<std::string> AsUser() {
    if (!IsRoot()) return {};
    // The ids must match UserId and UserGroup, which tests use to chown files. Root's
    // supplementary groups are dropped, as they could still grant access.
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

uid_t UserId() {
    return IsRoot() ? 65534 : ::geteuid();
}

gid_t UserGroup() {
    return IsRoot() ? 65534 : ::getegid();
}

StoppingRun::StoppingRun(const std::vector<std::string>& args,
                         const std::vector<std::string>& prefix) {
    std::vector<std::string> argv = prefix;
    argv.push_back(DIRCLIP_STOPPING_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    m_pid = fennix::testing::StartProcess(argv, m_logs / "out", m_logs / "err");
}

StoppingRun::~StoppingRun() {
    // After the end the pid has been reaped and may belong to another process, so it must not be
    // signalled.
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool StoppingRun::Stopped() {
    if (m_pid <= 0 || m_ended) return false;
    pid_t done;
    // Without WUNTRACED this would block on a stopped child, since waitpid would report only its
    // end.
    while ((done = ::waitpid(m_pid, &m_status, WUNTRACED)) < 0 && errno == EINTR) {
    }
    if (done == m_pid && WIFSTOPPED(m_status)) return true;
    m_ended = true;
    return false;
}

bool StoppingRun::Resume() {
    if (m_pid <= 0 || m_ended) return false;
    ::kill(m_pid, SIGCONT);
    return Stopped();
}

RunResult StoppingRun::Finish() {
    // Each pass resumes the child from one stop and waits for the next stop or the end.
    while (!m_ended) {
        if (m_pid > 0) ::kill(m_pid, SIGCONT);
        (void)Stopped();
    }
    RunResult r;
    if (m_pid <= 0) return r;
    if (WIFEXITED(m_status)) r.status = WEXITSTATUS(m_status);
    if (WIFSIGNALED(m_status)) r.signal = WTERMSIG(m_status);
    r.out = fennix::testing::ReadWhole(m_logs / "out");
    r.err = fennix::testing::ReadWhole(m_logs / "err");
    return r;
}

RunResult RunDirclip(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                     const std::string& stdoutPath) {
    ScratchDir logs;
    std::vector<std::string> argv = prefix;
    argv.push_back(DirclipPath());
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = stdoutPath.empty() ? logs / "out" : fs::path(stdoutPath);
    return fennix::testing::WaitProcess(fennix::testing::StartProcess(argv, out, logs / "err"), out,
                                        logs / "err");
}

std::vector<std::string> TempFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // Matches the marker anywhere in the name, not only at its start.
        if (name.find(".dirclip-") != std::string::npos) names.push_back(name);
    }
    return names;
}

}  // namespace dirclip::testing
