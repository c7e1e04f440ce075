#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "streams/read_only_file.h"

namespace fennix {

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

bool ReadOnlyFile::Open(const std::filesystem::path& path) {
    Close();
    // Looking first keeps devices from being opened at all; O_NONBLOCK keeps a
    // FIFO swapped in meanwhile from waiting for a writer, and fstat refuses it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    m_handle = fd;
    m_size = std::uint64_t(st.st_size);
    return true;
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
