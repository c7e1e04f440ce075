#include <windows.h>

#include <string>

#include "repair/repair_file.h"
#include "repair/safe_output.h"

namespace fennix::repair {
namespace {

std::string SystemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : L"error";
    if (text != nullptr) ::LocalFree(text);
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
    std::filesystem::path temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    bool replace = false;
    DWORD error = 0;
    std::string buffer;  // appended bytes not yet written

    ~State() { Abandon(); }

    void Abandon() {
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (!temp.empty()) ::DeleteFileW(temp.c_str());
        temp.clear();
    }

    bool WriteAll(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (n > 0) {
            DWORD wrote = 0;
            const DWORD chunk = DWORD(n < (std::size_t(1) << 30) ? n : (std::size_t(1) << 30));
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
SafeOutputFile::~SafeOutputFile() = default;

std::string SafeOutputFile::Create(const std::filesystem::path& path, bool replace) {
    State& s = *m_state;
    s.path = path;
    s.replace = replace;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Shown(path) + ": is a folder";
        if (!replace) return Shown(path) + " exists already; -f replaces it";
    }
    // In the target's folder, so that the final move is a rename.
    for (unsigned n = 0; n < 100; ++n) {
        std::filesystem::path temp = path;
        temp += L".repair-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(n) +
                L".tmp";
        s.file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (s.file != INVALID_HANDLE_VALUE) {
            s.temp = temp;
            m_size = 0;
            return {};
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return Reason(Shown(path) + ": cannot create the copy", ::GetLastError());
}

bool SafeOutputFile::Append(std::span<const std::uint8_t> bytes) {
    State& s = *m_state;
    if (s.file == INVALID_HANDLE_VALUE) return false;
    constexpr std::size_t kBuffer = std::size_t(1) << 20;
    if (s.buffer.size() + bytes.size() > kBuffer && !s.Flush()) return false;
    if (bytes.size() >= kBuffer) {
        if (!s.WriteAll(bytes.data(), bytes.size())) return false;
    } else {
        s.buffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    m_size += bytes.size();
    return true;
}

bool SafeOutputFile::PatchAt(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    State& s = *m_state;
    if (s.file == INVALID_HANDLE_VALUE || !s.Flush()) return false;
    if (at > m_size || bytes.size() > m_size - at) return false;
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(at);
    LARGE_INTEGER end{};
    end.QuadPart = LONGLONG(m_size);
    if (!::SetFilePointerEx(s.file, to, nullptr, FILE_BEGIN) ||
        !s.WriteAll(bytes.data(), bytes.size()) ||
        !::SetFilePointerEx(s.file, end, nullptr, FILE_BEGIN)) {
        if (s.error == 0) s.error = ::GetLastError();
        return false;
    }
    return true;
}

std::string SafeOutputFile::Failure() const {
    return SystemText(m_state->error != 0 ? m_state->error : ERROR_WRITE_FAULT);
}

std::string SafeOutputFile::Commit() {
    State& s = *m_state;
    if (s.file == INVALID_HANDLE_VALUE) return Shown(s.path) + ": write failed";
    if (!s.Flush()) return Shown(s.path) + ": write failed: " + Failure();
    if (!::FlushFileBuffers(s.file))
        return Reason(Shown(s.path) + ": flush failed", ::GetLastError());
    ::CloseHandle(s.file);
    s.file = INVALID_HANDLE_VALUE;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (s.replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(s.temp.c_str(), s.path.c_str(), flags)) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
            return Shown(s.path) + " exists already; -f replaces it";
        return Reason(Shown(s.path) + ": cannot name the copy", e);
    }
    s.temp.clear();
    return {};
}

std::FILE* SafeOutputFile::OpenScratch() {
    return std::tmpfile();
}

std::string SafeOutputFile::KeepAttributesOf(const std::filesystem::path&) {
    return {};  // a new file inherits the folder's access rights, as Explorer's copies do
}

bool SafeOutputFile::SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace fennix::repair
