#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "dirclip/target_file.h"

namespace dirclip {

namespace {

std::string Reason(const std::string& what, int error) {
    return what + ": " + std::strerror(error != 0 ? error : EIO);
}

// Writes everything at the file's offset or fails with errno set; a write that
// fails has written nothing, so `done` counts exactly the bytes that reached
// the file.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t& done) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, std::min<std::size_t>(n, std::size_t(1) << 30));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= std::size_t(w);
        done += std::uint64_t(w);
    }
    return true;
}

bool IsZero(const std::uint8_t* p, std::size_t n) {
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// Memory for a copy of the whole content. Huge pages, where the system
// offers them, spare the read a page fault every 4 KiB.
struct Unmap {
    std::size_t size;
    void operator()(std::uint8_t* p) const { (void)::munmap(p, size); }
};
using ContentBuffer = std::unique_ptr<std::uint8_t, Unmap>;

ContentBuffer Allocate(std::size_t size) {
    const std::size_t n = std::max<std::size_t>(size, 1);
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return ContentBuffer(nullptr, Unmap{0});
#if defined(MADV_HUGEPAGE)
    (void)::madvise(p, n, MADV_HUGEPAGE);
#endif
    return ContentBuffer(static_cast<std::uint8_t*>(p), Unmap{n});
}

// The content is mapped rather than read where the system allows: reading
// needs fresh memory of the file's size, and zeroing that costs more than the
// whole rewrite. Should someone cut the file short meanwhile, touching the
// lost pages raises SIGBUS; we then remove our temporary file and give up.
char g_tempPath[PATH_MAX + 64];
volatile sig_atomic_t g_haveTemp = 0;

extern "C" void OnBusError(int) {
    if (g_haveTemp) (void)::unlink(g_tempPath);
    static const char kMessage[] = "dirclip: the file was cut short while being read\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    ::_exit(1);
}

void NoteTemp(const std::string& path) {
    g_haveTemp = 0;
    if (path.size() >= sizeof g_tempPath) return;
    std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the name before the flag
    g_haveTemp = 1;
}

ContentBuffer Map(int fd, std::size_t size) {
    int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
    flags |= MAP_POPULATE;
#endif
    void* p = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (p == MAP_FAILED) return ContentBuffer(nullptr, Unmap{0});
    (void)::signal(SIGBUS, OnBusError);
    return ContentBuffer(static_cast<std::uint8_t*>(p), Unmap{size});
}

// Gathers the rewritten pieces into large writes. Into a new file, blocks of
// zeros are skipped rather than written, so that a sparse file stays sparse;
// the caller then sets the file's length to Done().
class FdWriter : public ByteSink {
public:
    static constexpr std::size_t kCapacity = std::size_t(1) << 20;
    static constexpr std::size_t kBlock = 4096;

    bool Start(int fd, bool holes) {
        m_fd = fd;
        m_holes = holes;
        m_buffer.reset(new (std::nothrow) std::uint8_t[kCapacity]);
        return m_buffer != nullptr;
    }

    bool Put(std::span<const std::uint8_t> bytes) override {
        if (m_error != 0) return false;
        if (bytes.size() > kCapacity - m_used && !Flush()) return false;
        if (bytes.size() >= kCapacity) return Check(Emit(bytes.data(), bytes.size()));
        std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
        return true;
    }

    bool Flush() {
        if (m_error != 0) return false;
        const std::size_t n = m_used;
        m_used = 0;
        return Check(Emit(m_buffer.get(), n));
    }

    std::uint64_t Done() const { return m_done; }
    int Error() const { return m_error; }

private:
    bool Check(bool ok) {
        if (!ok) m_error = errno;
        return ok;
    }

    // True when a whole block of zeros lies at `p`, file offset `at`.
    static bool ZeroBlockAt(const std::uint8_t* p, std::size_t left, std::uint64_t at) {
        return at % kBlock == 0 && left >= kBlock && IsZero(p, kBlock);
    }

    // Writes each run of data in one call and seeks over each run of zero blocks.
    bool Emit(const std::uint8_t* p, std::size_t n) {
        if (!m_holes) return WriteAll(m_fd, p, n, m_done);
        while (n > 0) {
            const bool zeros = ZeroBlockAt(p, n, m_done);
            std::size_t run = 0;
            do {
                run += std::min<std::size_t>(n - run, kBlock - (m_done + run) % kBlock);
            } while (run < n && ZeroBlockAt(p + run, n - run, m_done + run) == zeros);
            if (!zeros) {
                if (!WriteAll(m_fd, p, run, m_done)) return false;
            } else {
                if (::lseek(m_fd, off_t(run), SEEK_CUR) < 0) return false;
                m_done += run;
            }
            p += run;
            n -= run;
        }
        return true;
    }

    int m_fd = -1;
    bool m_holes = false;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_done = 0;
    int m_error = 0;
};

}  // namespace

struct TargetFile::State {
    std::string path;  // the real file, links resolved
    std::string folder;
    struct stat st {};
    ContentBuffer data{nullptr, Unmap{0}};
    std::size_t size = 0;
    int fd = -1;  // the file, opened for writing
    int tempFd = -1;
    std::string tempPath;
    bool mapped = false;  // data maps the file rather than holding a copy
    bool inPlace = false;
    bool started = false;
    FdWriter writer;
    sigset_t savedMask{};

    ~State() {
        Abandon();
        if (fd >= 0) (void)::close(fd);
        if (started) (void)::sigprocmask(SIG_SETMASK, &savedMask, nullptr);
    }

    void Abandon() {
        g_haveTemp = 0;
        if (tempFd >= 0) (void)::close(tempFd);
        if (!tempPath.empty()) (void)::unlink(tempPath.c_str());
        tempFd = -1;
        tempPath.clear();
    }

    Failure Read(int in);
    Failure ReadInto(int in, std::size_t n);
    bool Unchanged();
    Failure MakeTemp();
    Failure FinishTemp(bool complete);
    Failure FinishInPlace(bool complete);
    std::string Restore(std::uint64_t upTo);
};

TargetFile::TargetFile() : m_state(std::make_unique<State>()) {}
TargetFile::~TargetFile() = default;

std::span<const std::uint8_t> TargetFile::Content() const {
    return {m_state->data.get(), m_state->size};
}

Failure TargetFile::Open(const char* path) {
    State& s = *m_state;
    char* real = ::realpath(path, nullptr);
    if (real == nullptr) return {Fault::kCannotOpen, Reason(path, errno)};
    s.path = real;
    std::free(real);
    s.folder = s.path.substr(0, std::max<std::size_t>(s.path.rfind('/'), 1));

    // Looking first keeps devices from being opened at all; O_NONBLOCK keeps a
    // FIFO swapped in meanwhile from waiting, and fstat refuses it.
    struct stat st {};
    if (::stat(s.path.c_str(), &st) != 0) return {Fault::kCannotOpen, Reason(path, errno)};
    if (S_ISDIR(st.st_mode)) return {Fault::kCannotOpen, Reason(path, EISDIR)};
    if (!S_ISREG(st.st_mode))
        return {Fault::kCannotOpen, std::string(path) + ": not a regular file"};
    const int in = ::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return {Fault::kCannotOpen, Reason(path, errno)};
    Failure failure = s.Read(in);
    (void)::close(in);
    if (failure) return failure;

    s.fd = ::open(s.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (s.fd < 0) return {Fault::kCannotCreate, Reason(path, errno)};
    if (::fstat(s.fd, &st) != 0 || st.st_dev != s.st.st_dev || st.st_ino != s.st.st_ino)
        return {Fault::kCannotCreate, std::string(path) + ": the file was replaced meanwhile"};
    return {};
}

Failure TargetFile::State::Read(int in) {
    if (::fstat(in, &st) != 0) return {Fault::kCannotOpen, Reason(path, errno)};
    if (!S_ISREG(st.st_mode)) return {Fault::kCannotOpen, path + ": not a regular file"};
    if (std::uint64_t(st.st_size) > SIZE_MAX)
        return {Fault::kCannotRead, Reason(path + ": too large to hold in memory", EFBIG)};
    size = std::size_t(st.st_size);
    if (size > 0) data = Map(in, size);
    mapped = data != nullptr;
    return mapped ? Failure{} : ReadInto(in, size);
}

// Reads the first `n` bytes of `in` into fresh memory, and makes sure that
// there are no more.
Failure TargetFile::State::ReadInto(int in, std::size_t n) {
    data = Allocate(n);
    if (data == nullptr)
        return {Fault::kCannotRead, Reason(path + ": no memory for its content", ENOMEM)};
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(in, data.get() + got,
                                  std::min<std::size_t>(n - got, std::size_t(1) << 30), off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return {Fault::kCannotRead, Reason(path + ": read failed", errno)};
        if (r == 0) return {Fault::kCannotRead, path + ": the file shrank while being read"};
        got += std::size_t(r);
    }
    std::uint8_t probe;
    ssize_t r;
    while ((r = ::pread(in, &probe, 1, off_t(n))) < 0 && errno == EINTR) {
    }
    if (r < 0) return {Fault::kCannotRead, Reason(path + ": read failed", errno)};
    if (r > 0)
        return {Fault::kCannotRead,
                path + ": the file holds more than its size said, or grew while being read"};
    return {};
}

// True when the file still has the size and time it had when it was read.
bool TargetFile::State::Unchanged() {
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_size == st.st_size &&
           now.st_mtim.tv_sec == st.st_mtim.tv_sec && now.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

Failure TargetFile::Begin(ByteSink*& sink) {
    State& s = *m_state;
    // A file-size limit must fail the write, not kill us midway; and an
    // interruption waits until the file is whole again, either way.
    (void)::signal(SIGXFSZ, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, sig);
    s.started = ::sigprocmask(SIG_BLOCK, &block, &s.savedMask) == 0;

    if (Failure failure = s.MakeTemp()) {
        if (!s.inPlace) return failure;
        if (!s.Unchanged())
            return {Fault::kCannotWrite, s.path + ": the file changed while being read"};
        if (::lseek(s.fd, 0, SEEK_SET) != 0)
            return {Fault::kCannotWrite, Reason(s.path + ": cannot seek", errno)};
        // Our own writes would show through a mapping, and the original must
        // stay at hand to be written back.
        if (s.mapped) {
            const int in = ::open(s.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (in < 0) return {Fault::kCannotWrite, Reason(s.path, errno)};
            Failure copied = s.ReadInto(in, s.size);
            (void)::close(in);
            if (copied) return {Fault::kCannotWrite, copied.reason};
            s.mapped = false;
        }
    }
    if (!s.writer.Start(s.inPlace ? s.fd : s.tempFd, !s.inPlace)) {
        s.Abandon();
        return {Fault::kCannotWrite, Reason(s.path + ": no memory for the output buffer", ENOMEM)};
    }
    sink = &s.writer;
    return {};
}

Failure TargetFile::State::MakeTemp() {
    const std::size_t slash = path.rfind('/');
    std::string name = folder + "/." + path.substr(slash + 1) + ".dirclip-XXXXXX";
    tempFd = ::mkstemp(name.data());
    if (tempFd < 0) {
        const int error = errno;
        inPlace = error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
        return {Fault::kCannotWrite, Reason(folder + ": cannot create a temporary file", error)};
    }
    tempPath = name;
    NoteTemp(tempPath);
    (void)::fcntl(tempFd, F_SETFD, FD_CLOEXEC);
    // The owner only where we may give it away; the group where we belong to it.
    if (::fchown(tempFd, st.st_uid, st.st_gid) != 0) (void)::fchown(tempFd, uid_t(-1), st.st_gid);
    if (::fchmod(tempFd, st.st_mode & 07777) != 0) {
        const int error = errno;
        Abandon();
        return {Fault::kCannotWrite, Reason(tempPath + ": cannot set its mode", error)};
    }
    return {};
}

Failure TargetFile::Finish(bool complete) {
    State& s = *m_state;
    return s.inPlace ? s.FinishInPlace(complete) : s.FinishTemp(complete);
}

Failure TargetFile::State::FinishTemp(bool complete) {
    const std::string temp = tempPath;
    auto fail = [&](const std::string& what, int error) {
        Abandon();
        return Failure{Fault::kCannotWrite, Reason(what, error)};
    };
    if (!complete || !writer.Flush()) return fail(temp + ": write failed", writer.Error());
    if (::ftruncate(tempFd, off_t(writer.Done())) != 0)
        return fail(temp + ": cannot set its length", errno);
    if (::fsync(tempFd) != 0) return fail(temp + ": sync failed", errno);
    const int fdToClose = tempFd;
    tempFd = -1;
    if (::close(fdToClose) != 0) return fail(temp + ": close failed", errno);
    if (!Unchanged()) return fail(path + ": the file changed while being rewritten", EBUSY);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(path + ": rename failed", errno);
    g_haveTemp = 0;
    tempPath.clear();

    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {Fault::kNotSynced, Reason(folder + ": cannot open the folder", errno)};
    const bool synced = ::fsync(dir) == 0;
    const int error = errno;
    if (::close(dir) != 0 || !synced)
        return {Fault::kNotSynced, Reason(folder + ": folder sync failed", synced ? errno : error)};
    return {};
}

Failure TargetFile::State::FinishInPlace(bool complete) {
    auto fail = [&](const std::string& what, int error, std::uint64_t changed) {
        std::string reason = Reason(what, error);
        const std::string restored = Restore(changed);
        if (!restored.empty())
            reason += "; writing the original back failed too, the file is damaged: " + restored;
        return Failure{Fault::kCannotWrite, reason};
    };
    if (!complete || !writer.Flush())
        return fail(path + ": write failed", writer.Error(), writer.Done());
    if (::ftruncate(fd, off_t(writer.Done())) != 0)
        return fail(path + ": truncate failed", errno, writer.Done());
    if (::fsync(fd) != 0) return fail(path + ": sync failed", errno, size);
    const int fdToClose = fd;
    fd = -1;
    if (::close(fdToClose) != 0) return {Fault::kNotSynced, Reason(path + ": close failed", errno)};
    return {};
}

// Writes back the first `upTo` bytes of the original (all of it, and its
// length, when upTo is the whole size); empty, or what failed.
std::string TargetFile::State::Restore(std::uint64_t upTo) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(upTo, size));
    std::uint64_t done = 0;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, data.get(), n, done))
        return std::strerror(errno);
    if (upTo >= size && ::ftruncate(fd, off_t(size)) != 0) return std::strerror(errno);
    if (::fsync(fd) != 0) return std::strerror(errno);
    return {};
}

}  // namespace dirclip
