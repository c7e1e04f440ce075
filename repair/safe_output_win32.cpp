/*
 * Writes an output file under a temporary name and renames it into place only when complete, so a
 * failed run leaves the target path alone. Create opens the copy, Append and PatchAt fill it,
 * KeepAttributesOf records what to carry over from an original, and Commit flushes and renames.
 * They share one State, whose destructor deletes a copy that was not committed. KeepAttributesOf
 * needs the handle that Create opens, so it belongs between Create and Commit. OpenScratch and
 * SameFile stand apart from this and use no State.
 */
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <string>

#include "repair/repair_file.h"
#include "repair/safe_output.h"

namespace fennix::repair {
namespace {

std::string SystemText(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER, FormatMessageW takes the address of the pointer, cast to a string, and
    // stores there a buffer that LocalFree must release. IGNORE_INSERTS leaves placeholders such
    // as %1 as text, since no arguments are passed for them.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : L"error";
    if (text != nullptr) ::LocalFree(text);
    // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes "Access
    // is denied", which fits inside a longer line.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.'))
        wide.pop_back();
    return Shown(std::filesystem::path(wide));
}

std::string Reason(const std::string& what, DWORD error) {
    return what + ": " + SystemText(error);
}

}  // namespace

struct SafeOutputFile::State {
    std::filesystem::path path;
    // Not empty exactly while a temporary file is on disk that Abandon has to delete.
    std::filesystem::path temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    bool replace = false;
    // The code of a failed write or seek, kept for Failure(); 0 when none was recorded.
    DWORD error = 0;
    DWORD attributes = 0;  // the original's, given to the copy once it is complete
    std::string buffer;    // appended bytes not yet written

    ~State() { Abandon(); }

    // Closes before deleting, because the handle was opened without sharing and would block the
    // deletion. Running it again does nothing, as both members are reset.
    void Abandon() {
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (!temp.empty()) {
            ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only one too
            ::DeleteFileW(temp.c_str());
        }
        temp.clear();
    }

    bool WriteAll(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (n > 0) {
            DWORD wrote = 0;
            // WriteFile counts in a DWORD, so large data goes out in pieces of at most 1 GiB: 2.5
            // GiB takes pieces of 1, 1 and 0.5 GiB.
            const DWORD chunk = DWORD(n < (std::size_t(1) << 30) ? n : (std::size_t(1) << 30));
            // A write that succeeds with 0 bytes counts as a failure too; otherwise n would not
            // shrink and the loop would not end.
            if (!::WriteFile(file, p, chunk, &wrote, nullptr) || wrote == 0) {
                error = ::GetLastError();
                return false;
            }
            p += wrote;
            n -= wrote;
        }
        return true;
    }

    bool Flush() {
        if (buffer.empty()) return true;
        const bool ok = WriteAll(buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }
};

SafeOutputFile::SafeOutputFile() : m_state(std::make_unique<State>()) {}
// Defined here, where State is complete; destroying it discards an uncommitted copy.
SafeOutputFile::~SafeOutputFile() = default;

std::string SafeOutputFile::Create(const std::filesystem::path& path, bool replace) {
    State& s = *m_state;
    s.path = path;
    s.replace = replace;
    // An early refusal, before any work is done. Commit checks again through the move itself,
    // since the target can appear in the meantime.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Shown(path) + ": is a folder";
        if (!replace) return Shown(path) + " exists already; -f replaces it";
    }
    // In the target's folder, so that the final move is a rename.
    for (unsigned n = 0; n < 100; ++n) {
        // Appends to the file name without a separator: out.avi in process 4120 gives
        // out.avi.repair-4120-0.tmp first.
        std::filesystem::path temp = path;
        temp += L".repair-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(n) +
                L".tmp";
        // WRITE_DAC: the original's access rights go on the copy through this handle.
        s.file = ::CreateFileW(temp.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        // CREATE_NEW fails on an existing file, so a leftover or another object's copy is not
        // overwritten.
        if (s.file != INVALID_HANDLE_VALUE) {
            s.temp = temp;
            m_size = 0;
            return {};
        }
        // Only a name already taken is worth another number; other errors, such as a missing
        // folder, would repeat.
        if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return Reason(Shown(path) + ": cannot create the copy", ::GetLastError());
}

bool SafeOutputFile::Append(std::span<const std::uint8_t> bytes) {
    State& s = *m_state;
    if (s.file == INVALID_HANDLE_VALUE) return false;
    constexpr std::size_t kBuffer = std::size_t(1) << 20;
    // Flushes first when the new bytes would not fit. With 900,000 bytes waiting, 200,000 more
    // pass the limit of 1,048,576, so the 900,000 are written and the 200,000 start a new buffer.
    if (s.buffer.size() + bytes.size() > kBuffer && !s.Flush()) return false;
    // Large spans skip the buffer. Order holds, because anything buffered made the sum exceed
    // kBuffer and was flushed just above.
    if (bytes.size() >= kBuffer) {
        if (!s.WriteAll(bytes.data(), bytes.size())) return false;
    } else {
        s.buffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Counts buffered bytes as well as written ones, so PatchAt can check its range against the
    // whole output.
    m_size += bytes.size();
    return true;
}

// Overwrites bytes appended earlier and cannot lengthen the file. The flush comes first because
// the range may still be in the buffer, and because buffered bytes belong at the end, where the
// file pointer stands until the seek.
bool SafeOutputFile::PatchAt(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    State& s = *m_state;
    if (s.file == INVALID_HANDLE_VALUE || !s.Flush()) return false;
    // Subtracting, rather than adding at and the size, cannot overflow once at <= m_size is known.
    // With m_size 1000 and at 996, 4 bytes pass and 5 are refused.
    if (at > m_size || bytes.size() > m_size - at) return false;
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(at);
    LARGE_INTEGER end{};
    end.QuadPart = LONGLONG(m_size);
    // The second seek returns to the end, where the next Append or Flush expects to write.
    if (!::SetFilePointerEx(s.file, to, nullptr, FILE_BEGIN) ||
        !s.WriteAll(bytes.data(), bytes.size()) ||
        !::SetFilePointerEx(s.file, end, nullptr, FILE_BEGIN)) {
        // WriteAll stores its own error; this covers a failed seek.
        if (s.error == 0) s.error = ::GetLastError();
        return false;
    }
    return true;
}

std::string SafeOutputFile::Failure() const {
    // A refused range in PatchAt records no error, so a general write fault stands in for it.
    return SystemText(m_state->error != 0 ? m_state->error : ERROR_WRITE_FAULT);
}

std::string SafeOutputFile::Commit() {
    State& s = *m_state;
    if (s.file == INVALID_HANDLE_VALUE) return Shown(s.path) + ": write failed";
    if (!s.Flush()) return Shown(s.path) + ": write failed: " + Failure();
    // The contents reach the disk before the rename gives them the final name.
    if (!::FlushFileBuffers(s.file))
        return Reason(Shown(s.path) + ": flush failed", ::GetLastError());
    if (s.attributes != 0) {
        // Times of 0 stay as they are.
        FILE_BASIC_INFO info{};
        info.FileAttributes = s.attributes;
        if (!::SetFileInformationByHandle(s.file, FileBasicInfo, &info, sizeof info))
            return Reason(Shown(s.path) + ": cannot give the copy the original's attributes",
                          ::GetLastError());
    }
    ::CloseHandle(s.file);
    // The handle shares nothing, so it must be closed before the move. From here temp alone marks
    // the copy, and if the move fails the destructor still deletes it.
    s.file = INVALID_HANDLE_VALUE;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (s.replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(s.temp.c_str(), s.path.c_str(), flags)) {
        // Saved at once, before building a message can change the thread's last error.
        const DWORD e = ::GetLastError();
        if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
            return Shown(s.path) + " exists already; -f replaces it";
        return Reason(Shown(s.path) + ": cannot name the copy", e);
    }
    // The temporary name is gone, so the destructor has nothing left to delete.
    s.temp.clear();
    return {};
}

// msvcrt's tmpfile() makes its file in the drive's root, where a user may not
// write: a file in the user's temporary folder instead, gone when closed.
std::FILE* SafeOutputFile::OpenScratch() {
    // Shared by the whole process, so threads calling at once try different names.
    static std::atomic<unsigned> made{0};
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
    // On success n excludes the terminator; a larger value is the size a longer path would need.
    if (n == 0 || n > MAX_PATH) return nullptr;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = std::wstring(folder, n) + L"fennix-repair-" +
                                  std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++made) + L".tmp";
        HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return nullptr;
        }
        // On success the descriptor owns the handle, and the FILE in turn owns the descriptor.
        // That is why the failure paths below close h in one case and fd in the other.
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(h);
            return nullptr;
        }
        std::FILE* f = ::_fdopen(fd, "w+b");
        if (f == nullptr) ::_close(fd);
        return f;
    }
    return nullptr;
}

// The Windows form of keeping the mode: the original's attributes (read-only,
// hidden...) and its access rights (the DACL, protected from the folder's or
// not, as the original's is). The owner stays the user's: giving a file to
// someone else takes a privilege.
std::string SafeOutputFile::KeepAttributesOf(const std::filesystem::path& original) {
    State& s = *m_state;
    const DWORD attributes = ::GetFileAttributesW(original.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Reason(Shown(original) + ": cannot read its attributes", ::GetLastError());
    // Only these four are carried over; bits such as directory or compressed are dropped. They
    // wait in State until Commit applies them.
    s.attributes = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    // Points into descriptor, which is therefore freed only after SetSecurityInfo has used it.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A file system without access rights (FAT) has none to keep.
    if (::GetNamedSecurityInfoW(original.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD error = dacl == nullptr ? ERROR_SUCCESS
                                        : ::SetSecurityInfo(s.file, SE_FILE_OBJECT, what, nullptr,
                                                            nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    if (error != ERROR_SUCCESS)
        return Reason(Shown(s.path) + ": cannot give the copy the original's access rights", error);
    return {};
}

// Compares the files themselves, so two spellings of one path match. An error, such as a missing
// file, gives false instead of an exception.
bool SafeOutputFile::SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace fennix::repair
