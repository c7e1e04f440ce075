/*
 * Writes the copy to a temporary file in the target's folder and gives it the target's name in
 * Commit. Create opens the folder once, and later steps work relative to that descriptor, so the
 * folder being renamed meanwhile does not matter. Where the system allows, the temporary file has
 * no name and vanishes with its descriptor; otherwise it is a named file that Abandon, a signal
 * handler or the next run for the same target removes. Create must succeed before the other steps
 * on the copy, and State holds the descriptors and names they share.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "dirclip/buffered_writer.h"
#include "dirclip/fd_output_posix.h"
#include "repair/safe_output.h"

namespace fennix::repair {
namespace {

std::string Reason(const std::string& what, int error) {
    // A call can fail without setting errno; EIO then stands in, so the text does not claim
    // success.
    return what + ": " + std::strerror(error != 0 ? error : EIO);
}

// The named temporary file of a system without unnamed ones, for the
// signal handler to remove.
int g_tempFolder = -1;
// Empty means that there is nothing to remove. It is a plain array because a signal handler cannot
// safely use a std::string; the names built below cap the target's part at 200 bytes and so fit.
char g_tempName[256] = {};

// Calls only unlinkat, signal and raise, which POSIX permits in a handler. Raising the signal
// again under its default action ends the process by that signal, as its parent expects.
extern "C" void RemoveTempAndDie(int sig) {
    if (g_tempFolder >= 0 && g_tempName[0] != 0) (void)::unlinkat(g_tempFolder, g_tempName, 0);
    (void)::signal(sig, SIG_DFL);
    (void)::raise(sig);
}

// "PID" or "PID-N" after ".NAME.repair-": the temporary file names of this
// program; the process id, or 0 when `rest` is not one of them.
pid_t TempOwner(const std::string& rest) {
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // At most nine digits, so the number fits a pid_t. "1234" and "1234-2" both give 1234, while
    // "1234-" and "1234x" give 0.
    if (digits == 0 || digits > 9) return 0;
    if (digits < rest.size()) {
        if (rest[digits] != '-' || digits + 1 == rest.size()) return 0;
        for (std::size_t i = digits + 1; i < rest.size(); ++i)
            if (rest[i] < '0' || rest[i] > '9') return 0;
    }
    return pid_t(std::stol(rest.substr(0, digits)));
}

// Removes the temporary files that killed runs left in `folder` for the copy
// `name`: named as this program names them, regular files of this user,
// whose process is gone (or is this one: a run before it had its number).
void RemoveStaleTemporaries(int folder, const std::string& name) {
    const std::string prefix = "." + name.substr(0, 200) + ".repair-";
    // closedir closes the descriptor it was given, so it gets a duplicate and the caller's folder
    // stays open. Duplicates share one read position, hence the rewind.
    const int fd = ::dup(folder);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        (void)::close(fd);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.size() <= prefix.size() || found.compare(0, prefix.size(), prefix) != 0) continue;
        const pid_t pid = TempOwner(found.substr(prefix.size()));
        if (pid <= 0) continue;
        // Signal 0 only tests for the process. Success or EPERM means that it still runs, so only
        // ESRCH marks its file as left behind.
        if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
        struct stat st {};
        if (::fstatat(folder, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        (void)::unlinkat(folder, found.c_str(), 0);
    }
    (void)::closedir(dir);
}

}  // namespace

struct SafeOutputFile::State {
    std::string shown;
    std::string name;  // in the folder
    int folder = -1;
    int fd = -1;
    bool replace = false;
    bool unnamed = false;  // O_TMPFILE: nothing to remove, whatever happens
    std::string tempName;  // the named temporary file otherwise
    // Declared before writer, which is built from it, so that the writer is destroyed first.
    std::optional<dirclip::FdOutput> raw;
    std::optional<dirclip::BufferedWriter> writer;
    int error = 0;

    ~State() {
        // Must come before the folder is closed, since removing the temporary file needs that
        // descriptor.
        Abandon();
        if (folder >= 0) (void)::close(folder);
    }

    // Resets what it releases, so a second call does nothing. After a successful Commit it finds
    // neither a descriptor nor a temporary name, and the finished copy stays.
    void Abandon() {
        if (fd >= 0) (void)::close(fd);
        fd = -1;
        if (!tempName.empty()) {
            (void)::unlinkat(folder, tempName.c_str(), 0);
            g_tempName[0] = 0;
            tempName.clear();
        }
    }

    bool Exists() const {
        struct stat st {};
        return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    int OpenTemp() {
#if defined(O_TMPFILE)
        // O_EXCL is left out on purpose of the flags, as it would forbid linking the file in
        // later. A failure, for instance on a file system without unnamed files, leads to the
        // named file below.
        fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            unnamed = true;
            return 0;
        }
#endif
        // Only a name already taken is worth another number; any other error ends the loop at
        // once.
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            tempName = "." + name.substr(0, 200) + ".repair-" + std::to_string(::getpid()) + "-" +
                       std::to_string(attempt);
            fd = ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                // Folder and name are filled in before the handler is installed, so its first call
                // finds both.
                g_tempFolder = folder;
                std::snprintf(g_tempName, sizeof g_tempName, "%s", tempName.c_str());
                for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                    (void)::signal(sig, RemoveTempAndDie);
                return 0;
            }
            if (errno != EEXIST) break;
        }
        // Saved before anything else can change errno. Clearing the name keeps Abandon from
        // removing a file that this run did not make.
        const int e = errno;
        tempName.clear();
        return e;
    }

    // Links the complete unnamed file in as `to`; fails when `to` exists.
    int LinkUnnamed(const std::string& to) {
        // Linking by descriptor alone needs a privilege on Linux, so the path through /proc is
        // tried next. Neither call replaces an existing file: the second then reports EEXIST.
        if (::linkat(fd, "", folder, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, proc.c_str(), folder, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        return errno;
    }

    // The named temporary file becomes `name`, not over an existing one unless replacing.
    int RenameTemp() {
        if (replace)
            return ::renameat(folder, tempName.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
#if defined(RENAME_NOREPLACE)
        if (::renameat2(folder, tempName.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        // These two errors mean that the file system or the kernel lacks the flag. The link below
        // keeps the same promise, because it fails on an existing name; the temporary name is
        // removed after it.
        if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
        if (::linkat(folder, tempName.c_str(), folder, name.c_str(), 0) != 0) return errno;
        (void)::unlinkat(folder, tempName.c_str(), 0);
        return 0;
    }
};

SafeOutputFile::SafeOutputFile() : m_state(std::make_unique<State>()) {}
SafeOutputFile::~SafeOutputFile() = default;

std::string SafeOutputFile::Create(const std::filesystem::path& path, bool replace) {
    State& s = *m_state;
    s.shown = path.string();
    s.replace = replace;
    const std::string text = path.string();
    const std::size_t slash = text.rfind('/');
    // The slash stays in the folder part, so "/x.avi" splits into "/" and "x.avi", and a bare name
    // uses the current folder.
    const std::string dir = slash == std::string::npos ? "." : text.substr(0, slash + 1);
    s.name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (s.name.empty() || s.name == "." || s.name == "..") return s.shown + ": not a file name";
    s.folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.folder < 0) return Reason(s.shown + ": cannot open its folder", errno);
    struct stat st {};
    // A symbolic link is not followed: even a dangling one counts as existing, and replacing it
    // replaces the link, not its target.
    if (::fstatat(s.folder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) return s.shown + ": is a folder";
        if (!replace) return s.shown + " exists already; -f replaces it";
    }
    RemoveStaleTemporaries(s.folder, s.name);
    // A file-size limit must fail a write, not kill the run halfway.
    (void)::signal(SIGXFSZ, SIG_IGN);
    if (const int e = s.OpenTemp()) return Reason(s.shown + ": cannot create the copy", e);
    s.raw.emplace(s.fd);
    s.writer.emplace(*s.raw, false);
    if (!s.writer->Start()) return Reason(s.shown + ": no memory for the output", ENOMEM);
    m_size = 0;
    return {};
}

std::string SafeOutputFile::KeepAttributesOf(const std::filesystem::path& original) {
    State& s = *m_state;
    struct stat st {};
    if (::stat(original.c_str(), &st) != 0)
        return Reason(s.shown + ": cannot read the mode of the file", errno);
    struct stat now {};
    if (::fstat(s.fd, &now) != 0) return Reason(s.shown + ": cannot read the copy's mode", errno);
    // Another user's file stays theirs where this user may give it away (root),
    // its group where this user belongs to it; else the copy is this user's.
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
        // When giving the file to the other user fails, the group alone is tried, with -1 leaving
        // the owner as it is. The second fstat then shows what really took effect.
        if (::fchown(s.fd, st.st_uid, st.st_gid) != 0) (void)::fchown(s.fd, uid_t(-1), st.st_gid);
        if (::fstat(s.fd, &now) != 0)
            return Reason(s.shown + ": cannot read the copy's mode", errno);
    }
    // Drops the set-ID and sticky bits. If the group could not be kept, 0664 becomes 0644 and 0660
    // becomes 0600, since the group's bits are replaced by those of everyone.
    mode_t mode = st.st_mode & 0777;
    // A group that is not the original's gets no more than everyone.
    if (now.st_gid != st.st_gid) mode = (mode & ~mode_t(070)) | ((mode & 07) << 3);
    if (::fchmod(s.fd, mode) != 0) return Reason(s.shown + ": cannot set the copy's mode", errno);
    return {};
}

bool SafeOutputFile::Append(std::span<const std::uint8_t> bytes) {
    State& s = *m_state;
    if (!s.writer || !s.writer->Put(bytes)) return false;
    // Counts bytes as the writer accepts them, so the size can run ahead of what has reached the
    // file.
    m_size += bytes.size();
    return true;
}

bool SafeOutputFile::PatchAt(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    State& s = *m_state;
    // Buffered bytes must reach the file first, or a later flush could overwrite the patch. pwrite
    // leaves the file position alone, so appending goes on at the end.
    if (!s.writer || !s.writer->Flush()) return false;
    // Comparing with the room left avoids an overflow of at plus the length. With 100 bytes
    // written, 8 bytes at 96 are refused, so a patch cannot lengthen the copy.
    if (at > m_size || bytes.size() > m_size - at) {
        s.error = EINVAL;
        return false;
    }
    const ssize_t n = ::pwrite(s.fd, bytes.data(), bytes.size(), off_t(at));
    if (n == ssize_t(bytes.size())) return true;
    s.error = n < 0 ? errno : EIO;
    return false;
}

std::FILE* SafeOutputFile::OpenScratch() {
#if defined(O_TMPFILE)
    // An unnamed file disappears when the caller closes it. Without support for one, tmpfile
    // chooses the place, and the result may be null.
    const int fd = ::openat(m_state->folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (std::FILE* f = ::fdopen(fd, "w+b")) return f;
        (void)::close(fd);
    }
#endif
    return std::tmpfile();
}

std::string SafeOutputFile::Failure() const {
    const State& s = *m_state;
    // An error kept by PatchAt comes before the one of the output below the writer.
    const int e = s.error != 0 ? s.error : s.raw ? s.raw->Error() : 0;
    return std::strerror(e != 0 ? e : EIO);
}

std::string SafeOutputFile::Commit() {
    State& s = *m_state;
    if (!s.writer || !s.writer->Flush()) return s.shown + ": write failed: " + Failure();
    // The data is synced before the copy gets its name, so a crash cannot leave the name on
    // contents that were not yet stored.
    if (::fsync(s.fd) != 0) return Reason(s.shown + ": sync failed", errno);
    if (s.unnamed) {
        int e = 0;
        if (!s.replace) {
            e = s.LinkUnnamed(s.name);
        } else {
            // Linked under a name of its own first, then renamed over the old file.
            e = EEXIST;
            // A link cannot replace a file, so replacing takes this extra name and a rename. The
            // first try ends in the process id, later ones in "-1", "-2" and so on, both forms
            // that TempOwner recognises.
            for (unsigned attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
                s.tempName = "." + s.name.substr(0, 200) + ".repair-" + std::to_string(::getpid());
                if (attempt > 0) s.tempName += "-" + std::to_string(attempt);
                e = s.LinkUnnamed(s.tempName);
            }
            // No link was made, so there must be no name left for Abandon to remove.
            if (e != 0) s.tempName.clear();
            if (e == 0) {
                g_tempFolder = s.folder;
                std::snprintf(g_tempName, sizeof g_tempName, "%s", s.tempName.c_str());
                e = s.RenameTemp();
            }
            if (e == EEXIST) e = EIO;  // never the target: -f replaces it
        }
        if (e == EEXIST) return s.shown + " exists already; -f replaces it";
        if (e != 0) return Reason(s.shown + ": cannot name the copy", e);
        if (!s.replace) s.tempName.clear();
    } else {
        const int e = s.RenameTemp();
        if (e == EEXIST) return s.shown + " exists already; -f replaces it";
        if (e != 0) return Reason(s.shown + ": cannot name the copy", e);
    }
    s.tempName.clear();
    g_tempName[0] = 0;
    const int fd = s.fd;
    // Given up before close, so that Abandon does not close the same number a second time.
    s.fd = -1;
    if (::close(fd) != 0) return Reason(s.shown + ": close failed", errno);
    // Syncing the folder makes the new name itself durable, not just the contents.
    if (::fsync(s.folder) != 0) return Reason(s.shown + ": folder sync failed", errno);
    return {};
}

bool SafeOutputFile::SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    // stat follows symbolic links, so links and hard links to one file count as the same. If
    // either path cannot be looked up the answer is false, which is why callers compare the paths
    // too.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace fennix::repair
