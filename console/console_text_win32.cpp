#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/console_text.h"

namespace fennix::console {

namespace {

// The console behind `stream`, or nullptr for a pipe, a file or none.
HANDLE ConsoleOf(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

// UTF-16 of UTF-8 text; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::wstring Utf16Of(std::string_view text) {
    std::wstring wide;
    // In pieces, since the count is an int.
    constexpr std::size_t kPiece = 1u << 20;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = std::min(kPiece, text.size() - at);
        // Not in the middle of a character.
        while (at + n < text.size() && n > 0 && (text[at + n] & 0xC0) == 0x80) --n;
        if (n == 0) n = std::min(kPiece, text.size() - at);
        const int count = ::MultiByteToWideChar(CP_UTF8, 0, text.data() + at, int(n), nullptr, 0);
        const std::size_t old = wide.size();
        wide.resize(old + std::size_t(count));
        ::MultiByteToWideChar(CP_UTF8, 0, text.data() + at, int(n), wide.data() + old, count);
        at += n;
    }
    return wide;
}

}  // namespace

bool Write(std::FILE* stream, std::string_view text) {
    // Looked up on every call: the handle behind a stream can change, and a
    // console write costs far more than the look-up.
    HANDLE console = ConsoleOf(stream);
    if (console == nullptr) return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // What the stream holds already goes first, in its order.
    if (std::fflush(stream) != 0) return false;
    const std::wstring wide = Utf16Of(text);
    for (std::size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(wide.size() - at, 1u << 14));
        if (!::WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
    }
    return true;
}

}  // namespace fennix::console
