// The write-and-seek calls of a Win32 file handle, for BufferedWriter.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "dirclip/buffered_writer.h"

namespace dirclip {

class HandleOutput : public RawOutput {
public:
    explicit HandleOutput(HANDLE h) : m_h(h) {}
    bool Write(std::span<const std::uint8_t> bytes) override;
    bool Skip(std::uint64_t n) override;
    // The error of the call that failed.
    DWORD Error() const { return m_error; }

private:
    HANDLE m_h;
    DWORD m_error = 0;
};

}  // namespace dirclip
