/*
 * Resolves a path to an open folder and a name in it, so that later steps stay in that folder even
 * if the path leading to it changes. Find comes first and sets the folder, the name and the path
 * shown in messages; Holds and ExchangeWith then work relative to the folder's descriptor, which
 * the destructor closes.
 */
#include "dirclip/file_location_posix.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace dirclip {

namespace {

// Opens the folder `dir` relative to `base`, for reading where allowed.
int OpenFolder(int base, const std::string& dir, bool& readable) {
    int fd = ::openat(base, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    readable = fd >= 0;
    // O_PATH needs no read permission on the folder; the descriptor still serves as a base for the
    // *at calls.
    if (fd < 0 && errno == EACCES)
        fd = ::openat(base, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

}  // namespace

FileLocation::~FileLocation() {
    if (m_folder >= 0) (void)::close(m_folder);
}

// Each round opens the folder part and looks at the last name. If /a/link points to ../b/f, the
// first round opens /a/, and the second opens ../b/ from there, with the name f and the shown path
// /a/../b/f.
int FileLocation::Find(const char* path) {
    int base = AT_FDCWD;
    std::string rest = path;
    m_shown = path;
    for (int hops = 0;; ++hops) {
        if (rest.empty()) return ENOENT;
        const std::size_t slash = rest.rfind('/');
        // The slash stays with the folder, so "/x" gives "/" and not an empty name.
        std::string dir = slash == std::string::npos ? "." : rest.substr(0, slash + 1);
        m_name = slash == std::string::npos ? rest : rest.substr(slash + 1);
        if (m_name.empty()) {  // "dir/": a folder, or no file at all
            struct stat st {};
            const int error = ::fstatat(base, rest.c_str(), &st, 0) != 0 ? errno
                              : S_ISDIR(st.st_mode)                      ? EISDIR
                                                                         : ENOTDIR;
            // base is either AT_FDCWD, which is negative, or a descriptor this loop owns and must
            // close on each way out.
            if (base >= 0) (void)::close(base);
            return error;
        }
        const int folder = OpenFolder(base, dir, m_readable);
        // Saved at once, since close may change errno.
        const int error = errno;
        if (base >= 0) (void)::close(base);
        if (folder < 0) return error;
        base = folder;

        struct stat st {};
        if (::fstatat(base, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
            m_folder = base;
            return 0;  // a missing name fails when it is opened
        }
        // hops counts from 0, so 40 links are followed and the 41st is refused.
        if (hops == 40) {
            (void)::close(base);
            return ELOOP;
        }
        // readlinkat cuts a long target without an error, so there is spare room, and a completely
        // filled buffer counts as too long. Some links, as in /proc, report size 0; they get 257
        // bytes.
        std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlinkat(base, m_name.c_str(), target.data(), target.size());
        if (n < 0 || std::size_t(n) >= target.size()) {
            const int readError = n < 0 ? errno : ENAMETOOLONG;
            (void)::close(base);
            return readError;
        }
        rest.assign(target.data(), std::size_t(n));
        if (!rest.empty() && rest[0] == '/') {
            (void)::close(base);
            // An absolute target does not depend on the link's folder, so the walk starts afresh.
            base = AT_FDCWD;
            m_shown = rest;
        } else {
            m_shown = Beside(rest);
        }
    }
}

std::string FileLocation::Beside(const std::string& name) const {
    const std::size_t slash = m_shown.rfind('/');
    return slash == std::string::npos ? name : m_shown.substr(0, slash + 1) + name;
}

bool FileLocation::Holds(const std::string& name, const struct stat& st) const {
    struct stat now {};
    // Links are not followed, so a symbolic link put under the name does not match, even if it
    // leads to the same file.
    return ::fstatat(m_folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == st.st_dev && now.st_ino == st.st_ino && now.st_size == st.st_size &&
           now.st_mtim.tv_sec == st.st_mtim.tv_sec && now.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

int FileLocation::ExchangeWith(const std::string& other) const {
#if defined(RENAME_EXCHANGE)
    if (::renameat2(m_folder, other.c_str(), m_folder, m_name.c_str(), RENAME_EXCHANGE) == 0)
        return 0;
    // EINVAL: a file system without the flag; ENOSYS: a kernel or C library
    // without the call.
    const int error = errno;
    // These errors all become kNoExchange, which is negative and so cannot be mistaken for an
    // errno.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EXDEV ? kNoExchange
                                                                                       : error;
#else
    (void)other;
    return kNoExchange;
#endif
}

}  // namespace dirclip
