// Windows version of TargetFile (not built on Linux). The new content goes to
// "NAME.dirclip-N.tmp" beside the file, is flushed, and ReplaceFileW puts it
// in place, keeping the original's attributes and security; where the folder
// admits no new file, the content is rewritten in place and written back on a
// failure.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dirclip/target_file.h"

namespace dirclip {

namespace {

std::string Reason(const std::string& what, DWORD error) {
    char text[256] = "unknown error";
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, sizeof text, nullptr);
    std::string s = what + ": " + text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

bool WriteAll(HANDLE h, const std::uint8_t* p, std::size_t n, std::uint64_t& done) {
    while (n > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(n, 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(h, p, chunk, &wrote, nullptr) || wrote == 0) return false;
        p += wrote;
        n -= wrote;
        done += wrote;
    }
    return true;
}

class HandleWriter : public ByteSink {
public:
    explicit HandleWriter(HANDLE h) : m_h(h) {}
    bool Put(std::span<const std::uint8_t> bytes) override {
        if (m_error != 0) return false;
        if (bytes.size() > kCapacity - m_buffer.size() && !Flush()) return false;
        if (bytes.size() >= kCapacity)
            return Check(WriteAll(m_h, bytes.data(), bytes.size(), m_done));
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool Flush() {
        if (m_error != 0) return false;
        const bool ok = WriteAll(m_h, m_buffer.data(), m_buffer.size(), m_done);
        m_buffer.clear();
        return Check(ok);
    }
    std::uint64_t Done() const { return m_done; }
    DWORD Error() const { return m_error; }

private:
    static constexpr std::size_t kCapacity = 1u << 20;
    bool Check(bool ok) {
        if (!ok) m_error = ::GetLastError();
        return ok;
    }
    HANDLE m_h;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_done = 0;
    DWORD m_error = 0;
};

}  // namespace

struct TargetFile::State {
    std::wstring path;
    std::string name;  // as given, for messages
    std::vector<std::uint8_t> data;
    HANDLE file = INVALID_HANDLE_VALUE;  // opened for writing
    HANDLE temp = INVALID_HANDLE_VALUE;
    std::wstring tempPath;
    std::unique_ptr<HandleWriter> writer;

    ~State() {
        if (temp != INVALID_HANDLE_VALUE) ::CloseHandle(temp);
        if (!tempPath.empty()) ::DeleteFileW(tempPath.c_str());
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
};

TargetFile::TargetFile() : m_state(std::make_unique<State>()) {}
TargetFile::~TargetFile() = default;

std::span<const std::uint8_t> TargetFile::Content() const {
    return m_state->data;
}

Failure TargetFile::Open(const char* path) {
    State& s = *m_state;
    s.name = path;
    const int n = ::MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    std::wstring wide(std::size_t(std::max(n, 1)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
    wide.resize(std::wcslen(wide.c_str()));
    // Opening follows a symbolic link; the final path names its target.
    HANDLE in = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return {Fault::kCannotOpen, Reason(path, ::GetLastError())};
    LARGE_INTEGER size{};
    wchar_t real[MAX_PATH * 4];
    const DWORD len = ::GetFinalPathNameByHandleW(in, real, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    if (::GetFileType(in) != FILE_TYPE_DISK || !::GetFileSizeEx(in, &size) || len == 0 ||
        len >= MAX_PATH * 4) {
        ::CloseHandle(in);
        return {Fault::kCannotOpen, std::string(path) + ": not a regular file"};
    }
    s.path.assign(real, len);
    if (std::uint64_t(size.QuadPart) > SIZE_MAX / 2) {
        ::CloseHandle(in);
        return {Fault::kCannotRead, std::string(path) + ": too large to hold in memory"};
    }
    try {
        s.data.resize(std::size_t(size.QuadPart));
    } catch (const std::bad_alloc&) {
        ::CloseHandle(in);
        return {Fault::kCannotRead, std::string(path) + ": no memory for its content"};
    }
    std::size_t got = 0;
    DWORD r = 1;
    while (got < s.data.size() && r > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(s.data.size() - got, 1u << 30));
        if (!::ReadFile(in, s.data.data() + got, chunk, &r, nullptr)) r = 0;
        got += r;
    }
    std::uint8_t probe;
    const bool more = ::ReadFile(in, &probe, 1, &r, nullptr) && r > 0;
    ::CloseHandle(in);
    if (got < s.data.size() || more)
        return {Fault::kCannotRead, std::string(path) + ": the file changed while being read"};

    s.file = ::CreateFileW(s.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.file == INVALID_HANDLE_VALUE)
        return {Fault::kCannotCreate, Reason(path, ::GetLastError())};
    return {};
}

Failure TargetFile::Begin(ByteSink*& sink) {
    State& s = *m_state;
    for (unsigned n = ::GetCurrentProcessId(); s.temp == INVALID_HANDLE_VALUE; ++n) {
        s.tempPath = s.path + L".dirclip-" + std::to_wstring(n) + L".tmp";
        s.temp = ::CreateFileW(s.tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = ::GetLastError();
        if (s.temp == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) {
            s.tempPath.clear();
            if (error != ERROR_ACCESS_DENIED)
                return {Fault::kCannotWrite,
                        Reason(s.name + ": cannot create a temporary file", error)};
            break;  // rewrite in place
        }
    }
    s.writer = std::make_unique<HandleWriter>(s.temp != INVALID_HANDLE_VALUE ? s.temp : s.file);
    sink = s.writer.get();
    return {};
}

Failure TargetFile::Finish(bool complete) {
    State& s = *m_state;
    const bool inPlace = s.temp == INVALID_HANDLE_VALUE;
    HANDLE out = inPlace ? s.file : s.temp;
    DWORD error = 0;
    if (!complete || !s.writer->Flush()) error = s.writer->Error();
    if (error == 0 && !::SetEndOfFile(out)) error = ::GetLastError();
    if (error == 0 && !::FlushFileBuffers(out)) error = ::GetLastError();
    if (inPlace) {
        if (error == 0) return {};
        // Writing the original back over what was overwritten.
        std::uint64_t done = 0;
        LARGE_INTEGER zero{};
        const bool restored = ::SetFilePointerEx(out, zero, nullptr, FILE_BEGIN) &&
                              WriteAll(out, s.data.data(), s.data.size(), done) &&
                              ::SetEndOfFile(out) && ::FlushFileBuffers(out);
        return {Fault::kCannotWrite,
                Reason(s.name + ": write failed", error) +
                    (restored ? "" : "; the original could not be written back")};
    }
    ::CloseHandle(s.temp);
    s.temp = INVALID_HANDLE_VALUE;
    ::CloseHandle(s.file);  // ReplaceFileW needs the file free
    s.file = INVALID_HANDLE_VALUE;
    if (error == 0 && !::ReplaceFileW(s.path.c_str(), s.tempPath.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        error = ::GetLastError();
    if (error != 0) return {Fault::kCannotWrite, Reason(s.name + ": write failed", error)};
    s.tempPath.clear();
    return {};
}

}  // namespace dirclip
