#include "dirclip/fd_output_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dirclip {

namespace {

constexpr std::uint64_t kWriteBackStep = std::uint64_t(8) << 20;

}  // namespace

bool FdOutput::Write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const ssize_t w = ::write(m_fd, p, std::min<std::size_t>(n, std::size_t(1) << 30));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            m_error = w < 0 ? errno : EIO;
            return false;
        }
        p += w;
        n -= std::size_t(w);
        m_offset += std::uint64_t(w);
    }
    StartWriteBack();
    return true;
}

bool FdOutput::Skip(std::uint64_t n) {
    if (::lseek(m_fd, off_t(n), SEEK_CUR) < 0) {
        m_error = errno;
        return false;
    }
    m_offset += n;
    return true;
}

// Asks for the write-back of what was written since the last call, without
// waiting for it; advisory, so a refusal changes nothing.
void FdOutput::StartWriteBack() {
#if defined(__linux__)
    if (m_offset - m_handedOn < kWriteBackStep) return;
    (void)::sync_file_range(m_fd, off_t(m_handedOn), off_t(m_offset - m_handedOn),
                            SYNC_FILE_RANGE_WRITE);
    m_handedOn = m_offset;
#endif
}

}  // namespace dirclip
