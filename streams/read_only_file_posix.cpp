#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "streams/read_only_file.h"

namespace fennix {
namespace {

// The system's text for errno; unlike strerror, safe beside other threads.
std::string SystemError() {
    return std::error_code(errno, std::generic_category()).message();
}

}  // namespace

Result<void> ReadOnlyFile::Open(const FileLocation& where) {
    Close();
    // Looking first keeps devices from being opened at all; O_NONBLOCK keeps a
    // FIFO swapped in meanwhile from waiting for a writer, and fstat refuses it.
    m_bytesRead = 0;
    const int folder = where.folder >= 0 ? int(where.folder) : AT_FDCWD;
    const char* name = where.path.c_str();
    struct stat st {};
    if (!where.listedRegular) {
        if (::fstatat(folder, name, &st, 0) != 0) return Fail(SystemError());
        if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
    }
    const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(SystemError());
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return Fail("not a regular file");
    }
    m_handle = fd;
    m_size = std::uint64_t(st.st_size);
    return {};
}

void ReadOnlyFile::CloseSystemHandle() {
    if (m_handle >= 0) ::close(int(m_handle));
    m_handle = -1;
}

std::int64_t ReadOnlyFile::ReadSome(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        if (at > std::uint64_t(std::numeric_limits<off_t>::max())) return -1;
        const ssize_t n = ::pread(int(m_handle), out.data() + done, out.size() - done, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += std::size_t(n);
    }
    return std::int64_t(done);
}

}  // namespace fennix
