// Windows version of ReadOnlyFile (not built on Linux).
#include <windows.h>

#include <string>
#include <system_error>

#include "streams/read_only_file.h"

namespace fennix {

namespace {

HANDLE AsHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// A path of MAX_PATH characters or more opens only in its extended form,
// which is absolute, normalised and uses backslashes.
std::wstring OpenablePath(const std::filesystem::path& path) {
    const std::wstring& name = path.native();
    // A name already in the extended form is kept, since a second prefix would spoil it.
    if (name.size() < MAX_PATH || name.starts_with(L"\\\\?\\")) return name;
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) return name;
    const std::wstring text = full.lexically_normal().make_preferred().native();
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

}  // namespace

// Windows has no folder descriptors: the walk gives whole paths.
Result<void> ReadOnlyFile::Open(const FileLocation& where) {
    // Puts m_handle back to -1, so after a failed Open the object is closed and ReadAt returns
    // false.
    Close();
    m_bytesRead = 0;
    const std::filesystem::path& path = where.path;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; pipes and
    // devices open but are not disk files.
    const std::wstring name = OpenablePath(path);
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken at once, because GetFileAttributesW below can overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Fail("No such file or directory");
        if (error == ERROR_ACCESS_DENIED) {
            // Opening a folder is also answered with access denied, so the attributes tell a
            // folder from a file whose permissions refuse it.
            const DWORD attributes = ::GetFileAttributesW(name.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return Fail("not a regular file");
            return Fail("Permission denied");
        }
        return Fail("Windows error " + std::to_string(error));
    }
    LARGE_INTEGER size{};
    // These ask the open handle, not the path, so the answers hold for the very file that will be
    // read. A refusal has to close h itself, as m_handle does not own it yet.
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        ::CloseHandle(h);
        return Fail("not a regular file");
    }
    m_handle = reinterpret_cast<std::intptr_t>(h);
    m_size = std::uint64_t(size.QuadPart);
    return {};
}

void ReadOnlyFile::CloseSystemHandle() {
    // INVALID_HANDLE_VALUE is -1, the closed mark, so closing twice is harmless.
    if (AsHandle(m_handle) != INVALID_HANDLE_VALUE) ::CloseHandle(AsHandle(m_handle));
    m_handle = -1;
}

std::int64_t ReadOnlyFile::ReadSome(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        // The offset travels with each call, split into 32-bit halves. The handle was opened
        // without FILE_FLAG_OVERLAPPED, so ReadFile still waits for the data.
        OVERLAPPED where{};
        where.Offset = DWORD(at);
        where.OffsetHigh = DWORD(at >> 32);
        const std::size_t want = out.size() - done;
        // ReadFile counts in a DWORD, so a large request goes in pieces of at most 256 MiB: 600
        // MiB is asked for as 256, 256 and 88.
        const DWORD chunk = want > 0x10000000 ? 0x10000000 : DWORD(want);
        DWORD got = 0;
        if (!::ReadFile(AsHandle(m_handle), out.data() + done, chunk, &got, &where)) {
            // With an OVERLAPPED offset, a read starting at the end of the file fails with this
            // code. Leaving the loop returns the short count and keeps -1 for real errors.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return std::int64_t(done);
}

}  // namespace fennix
