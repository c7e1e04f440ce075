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

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

bool ReadOnlyFile::Open(const std::filesystem::path& path) {
    Close();
    // Looking first keeps devices from being opened at all; O_NONBLOCK keeps a
    // FIFO swapped in meanwhile from waiting for a writer, and fstat refuses it.
    m_failure.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(SystemError());
    if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(SystemError());
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return Fail("not a regular file");
    }
    m_handle = fd;
    m_size = std::uint64_t(st.st_size);
    return true;
}

bool ReadOnlyFile::Fail(const std::string& why) {
    m_failure = "cannot open the file: " + why;
    return false;
}

void ReadOnlyFile::Close() {
    if (m_handle >= 0) ::close(int(m_handle));
    m_handle = -1;
    m_size = 0;
}

bool ReadOnlyFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (m_handle < 0) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        if (at > std::uint64_t(std::numeric_limits<off_t>::max())) return false;
        const ssize_t n = ::pread(int(m_handle), out.data() + done, out.size() - done, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace fennix
