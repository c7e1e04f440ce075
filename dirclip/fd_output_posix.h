// The write-and-seek calls of a POSIX file descriptor, for BufferedWriter.
// On Linux, what is written is handed to the disk every few MiB while the
// rewrite goes on, so the closing sync finds little left to do.
#pragma once

#include <cstdint>
#include <span>

#include "dirclip/buffered_writer.h"

namespace dirclip {

class FdOutput : public RawOutput {
public:
    explicit FdOutput(int fd) : m_fd(fd) {}
    bool Write(std::span<const std::uint8_t> bytes) override;
    bool Skip(std::uint64_t n) override;
    // The errno of the call that failed.
    int Error() const { return m_error; }

private:
    void StartWriteBack();

    int m_fd;
    int m_error = 0;
    std::uint64_t m_offset = 0;  // of the descriptor, from where it stood at first
    std::uint64_t m_handedOn = 0;
};

}  // namespace dirclip
