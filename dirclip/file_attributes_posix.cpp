/*
 * Carries a file's owner, extended attributes and mode over to another open file, and tells from
 * modes and inode flags what a rewrite or replacement would run into. CopyOwnerAndAttributes
 * belongs before KeepMode, because a change of owner can clear the set-ID bits that KeepMode
 * restores and checks. Both return an empty string on success and the worded reason otherwise.
 */
#include "dirclip/file_attributes_posix.h"

#include <sys/xattr.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <vector>

#include "dirclip/reason_posix.h"

namespace dirclip {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The value of attribute `name` of `fd`; false when it has none or on failure.
bool Value(int fd, const char* name, std::vector<char>& value) {
    // The size is asked first and the value read second, so the value can grow in between; four
    // rounds bound the retries.
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t n = ::fgetxattr(fd, name, nullptr, 0);
        if (n < 0) return false;
        value.resize(std::size_t(n));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
    }
    // errno is still ERANGE here, and the caller reports it.
    return false;
}

// The names of the extended attributes of `fd`, each ending in a zero.
std::string Names(int fd, int& error) {
    error = 0;
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t n = ::flistxattr(fd, nullptr, 0);
        if (n < 0) {
            error = errno == ENOTSUP ? 0 : errno;  // a file system without any
            return {};
        }
        std::string names(std::size_t(n), '\0');
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            return names;
        }
        if (errno != ERANGE) break;
    }
    error = errno;
    return {};
}

}  // namespace

std::string CopyOwnerAndAttributes(int from, const struct stat& st, int to) {
    struct stat now {};
    if (::fstat(to, &now) != 0) return Reason("cannot read the new file's owner", errno);
    // Changed only on a difference, so a user without the right to give files away can still pass
    // when the ids already match.
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        ::fchown(to, st.st_uid, st.st_gid) != 0)
        return Reason("cannot give the new file the same owner and group", errno);

    int error = 0;
    const std::string names = Names(from, error);
    if (error != 0) return Reason("cannot list the extended attributes", error);
    bool hasAcl = false;
    std::vector<char> value, present;
    // The names lie end to end: for "user.a" and "user.b" the offsets are 0 and 7, and the loop
    // ends at 14.
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        if (*name == '\0') continue;
        hasAcl = hasAcl || std::strcmp(name, kAccessAcl) == 0;
        if (!Value(from, name, value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
            return Reason(std::string("cannot read the extended attribute ") + name, errno);
        }
        // An equal value is not written again, as setting some attributes needs rights that
        // reading them does not.
        if (Value(to, name, present) && present == value) continue;  // inherited alike
        if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return Reason(std::string("cannot copy the extended attribute ") + name, errno);
    }
    // ENODATA and ENOTSUP mean that there was no ACL to take away, which is the wanted state.
    if (!hasAcl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
        return Reason("cannot remove the access ACL inherited from the folder", errno);
    return {};
}

std::string KeepMode(int fd, const struct stat& st) {
    // The mask keeps the permission, set-ID and sticky bits and drops the file type.
    const mode_t want = st.st_mode & 07777;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return Reason("cannot read its mode back", errno);
    if ((now.st_mode & 07777) != want && ::fchmod(fd, want) != 0)
        return Reason("cannot set its mode", errno);
    // Read back because fchmod can succeed and still drop the set-group-ID bit, when the user is
    // not in the file's group.
    if (::fstat(fd, &now) != 0) return Reason("cannot read its mode back", errno);
    if ((now.st_mode & 07777) != want || now.st_uid != st.st_uid || now.st_gid != st.st_gid)
        return "its mode, owner or group cannot be kept (set-user-ID or set-group-ID bit)";
    return {};
}

bool InPlaceWouldLoseSetId(const struct stat& st) {
    const uid_t me = ::geteuid();
    // With mode 04755 and owner 1000, this is true for user 1001 and false for user 1000 and for
    // root.
    return (st.st_mode & (S_ISUID | S_ISGID)) != 0 && me != 0 && me != st.st_uid;
}

bool FolderKeepsItsEntries(int folder) {
#if defined(FS_IOC_GETFLAGS)
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) return false;
    // Either flag is enough: both forbid removing or renaming an entry.
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    (void)folder;
    return false;
#endif
}

}  // namespace dirclip
