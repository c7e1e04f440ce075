/*
 * Writes and seeks at the handle's own file pointer, keeping the error code of a failed call for
 * Error.
 */
#include "dirclip/handle_output_win32.h"

#include <algorithm>

namespace dirclip {

bool HandleOutput::Write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        // WriteFile takes a 32-bit count, so longer input goes out in pieces of at most 1 GiB.
        const DWORD chunk = DWORD(std::min<std::size_t>(n, std::size_t(1) << 30));
        DWORD wrote = 0;
        if (!::WriteFile(m_h, p, chunk, &wrote, nullptr)) {
            m_error = ::GetLastError();
            return false;
        }
        // Success without progress would repeat forever.
        if (wrote == 0) {
            m_error = ERROR_WRITE_FAULT;
            return false;
        }
        p += wrote;
        n -= wrote;
    }
    return true;
}

bool HandleOutput::Skip(std::uint64_t n) {
    LARGE_INTEGER by{};
    by.QuadPart = LONGLONG(n);
    if (::SetFilePointerEx(m_h, by, nullptr, FILE_CURRENT)) return true;
    m_error = ::GetLastError();
    return false;
}

}  // namespace dirclip
