#include "run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace dirclip::testing {

namespace fs = std::filesystem;

Bytes U16(std::u16string_view text) {
    Bytes b;
    for (char16_t c : text) {
        b.push_back(std::uint8_t(c & 0xFF));
        b.push_back(std::uint8_t(c >> 8));
    }
    return b;
}

ScratchDir::ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "dirclip-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = templ;
    // Tests that drop privileges must be able to reach what is inside.
    fs::permissions(m_path, fs::perms(0755));
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string DirclipPath() {
    return DIRCLIP_PATH;
}

namespace {

std::string Slurp(const fs::path& path) {
    if (!fs::is_regular_file(path)) return {};
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string s(std::size_t(in.tellg()), '\0');
    in.seekg(0);
    in.read(s.data(), std::streamsize(s.size()));
    s.resize(std::size_t(in.gcount()));
    return s;
}

}  // namespace

pid_t Start(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

RunResult Wait(pid_t pid, const fs::path& out, const fs::path& err) {
    RunResult r;
    if (pid < 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int st = 0;
    for (pid_t done; (done = ::waitpid(pid, &st, WNOHANG)) != pid;) {
        if (done < 0 && errno != EINTR) return r;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

RunResult RunDirclip(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                     const std::string& stdoutPath) {
    ScratchDir logs;
    std::vector<std::string> argv = prefix;
    argv.push_back(DirclipPath());
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = stdoutPath.empty() ? logs / "out" : fs::path(stdoutPath);
    return Wait(Start(argv, out, logs / "err"), out, logs / "err");
}

Bytes ReadBytes(const fs::path& path) {
    const std::string s = Slurp(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> TempFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".dirclip-") != std::string::npos) names.push_back(name);
    }
    return names;
}

bool HaveProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        if (::access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace dirclip::testing
