// Windows version of TargetFile. The new content goes to "NAME.dirclip-N.tmp"
// beside the file, is flushed, and ReplaceFileW puts it in place, keeping the
// original's attributes and security; where the folder admits no new file,
// the content is rewritten in place and written back on a failure. Every
// file call takes the wide name, so any name opens.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "dirclip/buffered_writer.h"
#include "dirclip/checkpoint.h"
#include "dirclip/handle_output_win32.h"
#include "dirclip/target_file.h"
#include "text/utf8.h"

namespace dirclip {

namespace {

// The name in UTF-8, for messages.
std::string Shown(const std::wstring& name) {
    return fennix::text::Utf8FromUtf16(name);
}

// The system's own words, in UTF-8 like the rest of the message.
std::string Reason(const std::string& what, DWORD error) {
    wchar_t text[512] = L"unknown error";
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, DWORD(std::size(text)), nullptr);
    std::string s = what + ": " + Shown(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The final path of an open file, links resolved; empty on failure.
std::wstring FinalPath(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
    return {};
}

constexpr const char* kChanged =
    ": the file was replaced or changed meanwhile; it is left as it is now";

// Where the replacement through a temporary file leaves it when it did not
// fail: done, or to be done in place instead.
enum class Route { kDone, kInPlace };
using Step = fennix::Result<Route, Fault>;

// A path of MAX_PATH characters or more opens only in its extended form,
// which is absolute, normalised and uses backslashes.
std::wstring OpenablePath(const std::filesystem::path& path) {
    const std::wstring& name = path.native();
    if (name.size() < MAX_PATH || name.starts_with(L"\\\\?\\")) return name;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) return name;
    const std::wstring text = full.lexically_normal().make_preferred().native();
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

// Whether `a` and `b` describe the same file in the same state: where it
// lives, its size and its last write.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow &&
           a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
           a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

void Close(HANDLE& h) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
}

}  // namespace

struct TargetFile::State {
    std::wstring path;  // the real file, links resolved
    std::string shown;  // the name as given, for messages
    std::vector<std::uint8_t> data;
    BY_HANDLE_FILE_INFORMATION read{};   // the file as it was read
    HANDLE file = INVALID_HANDLE_VALUE;  // opened for writing
    HANDLE temp = INVALID_HANDLE_VALUE;
    std::wstring tempPath;
    std::vector<std::string> notices;

    ~State() {
        (void)RemoveTemp();
        Close(file);
    }

    FileResult Read(HANDLE in);
    bool StillTheFileRead() const;
    std::string RemoveTemp();
    Step ReplaceThroughTemp(const Rewriter& rewrite, RewriteResult& result);
    FileResult RewriteInPlace(const Rewriter& rewrite, RewriteResult& result);
};

TargetFile::TargetFile() : m_state(std::make_unique<State>()) {}
TargetFile::~TargetFile() = default;

std::span<const std::uint8_t> TargetFile::Content() const {
    return m_state->data;
}

const std::vector<std::string>& TargetFile::Notices() const {
    return m_state->notices;
}

// Reads the content.
// - kCannotOpen: missing, unreadable, or not a file on a disk;
// - kCannotRead: too large for memory, a failed or short read;
// - kCannotCreate: not writable.
FileResult TargetFile::Open(const std::filesystem::path& path) {
    State& s = *m_state;
    s.shown = Shown(path.native());
    const std::wstring given = OpenablePath(path);
    // Opening follows a symbolic link; the final path names its target.
    HANDLE in = ::CreateFileW(given.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return {Fault::kCannotOpen, Reason(s.shown, ::GetLastError())};
    BY_HANDLE_FILE_INFORMATION info{};
    FileResult failure;
    if (::GetFileType(in) != FILE_TYPE_DISK) {
        failure = {Fault::kCannotOpen, s.shown + ": not a file on a disk"};
    } else if (!::GetFileInformationByHandle(in, &info)) {
        failure = {Fault::kCannotOpen, Reason(s.shown, ::GetLastError())};
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        failure = {Fault::kCannotOpen, s.shown + ": a folder, not a file"};
    } else {
        s.path = FinalPath(in);
        const DWORD error = ::GetLastError();
        // Without its final path a name that is no link is its own target
        // (Wine gives none past 260 characters); a link's target is unknown.
        const DWORD attributes = ::GetFileAttributesW(given.c_str());
        if (s.path.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            s.path = given;
        failure =
            s.path.empty()
                ? FileResult{Fault::kCannotOpen,
                             Reason(s.shown + ": cannot find the file that it links to", error)}
                : s.Read(in);
    }
    ::CloseHandle(in);
    if (!failure) return failure;
    s.read = info;

    // Refused below too, except where the system lets an administrator
    // write anyway (Wine run by root); a read-only file stays as it is.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return {Fault::kCannotCreate, s.shown + ": the file is read-only"};

    s.file = ::CreateFileW(s.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.file == INVALID_HANDLE_VALUE)
        return {Fault::kCannotCreate, Reason(s.shown, ::GetLastError())};
    return {};
}

FileResult TargetFile::State::Read(HANDLE in) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(in, &size)) return {Fault::kCannotOpen, shown + ": not a regular file"};
    if (std::uint64_t(size.QuadPart) > SIZE_MAX / 2)
        return {Fault::kCannotRead, shown + ": too large to hold in memory"};
    try {
        data.resize(std::size_t(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return {Fault::kCannotRead, shown + ": no memory for its content"};
    }
    std::size_t got = 0;
    DWORD r = 1;
    while (got < data.size() && r > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(data.size() - got, 1u << 30));
        if (!::ReadFile(in, data.data() + got, chunk, &r, nullptr)) r = 0;
        got += r;
    }
    std::uint8_t probe;
    const bool more = ::ReadFile(in, &probe, 1, &r, nullptr) && r > 0;
    if (got < data.size() || more)
        return {Fault::kCannotRead, shown + ": the file changed while being read"};
    return {};
}

FileResult TargetFile::Replace(const Rewriter& rewrite, RewriteResult& result) {
    State& s = *m_state;
    const Step step = s.ReplaceThroughTemp(rewrite, result);
    if (!step) return step.Error();
    if (*step == Route::kDone) return {};
    return s.RewriteInPlace(rewrite, result);
}

// Replaces the file through a temporary file.
// - done: the file is the result;
// - kCannotWrite: the file is as it was; the temporary file is gone, or the
//   reason names it;
// - in place: the folder admits no new file.
Step TargetFile::State::ReplaceThroughTemp(const Rewriter& rewrite, RewriteResult& result) {
    for (unsigned n = ::GetCurrentProcessId(); temp == INVALID_HANDLE_VALUE; ++n) {
        tempPath = path + L".dirclip-" + std::to_wstring(n) + L".tmp";
        temp = ::CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = ::GetLastError();
        if (temp == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) {
            tempPath.clear();
            if (error == ERROR_ACCESS_DENIED) return Route::kInPlace;
            return {Fault::kCannotWrite, Reason(shown + ": cannot create a temporary file", error)};
        }
    }
    HandleOutput out(temp);
    BufferedWriter writer(out, true);
    if (!writer.Start())
        return {Fault::kCannotWrite, shown + ": no memory for the output" + RemoveTemp()};
    result = rewrite(data, writer);
    DWORD error = 0;
    if (!result.complete || !writer.Flush())
        error = out.Error() != 0 ? out.Error() : ERROR_WRITE_FAULT;
    if (error == 0 && !::SetEndOfFile(temp)) error = ::GetLastError();
    if (error == 0 && !::FlushFileBuffers(temp)) error = ::GetLastError();
    if (error != 0) {
        const std::string what = Reason(Shown(tempPath) + ": write failed", error);
        return {Fault::kCannotWrite, what + RemoveTemp()};
    }
    Close(temp);
    Close(file);  // ReplaceFileW needs the file free
    BeforeLastCheck();
    if (!StillTheFileRead()) return {Fault::kCannotWrite, shown + kChanged + RemoveTemp()};
    if (!::ReplaceFileW(path.c_str(), tempPath.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                        nullptr, nullptr)) {
        const std::string what = Reason(shown + ": cannot be replaced", ::GetLastError());
        return {Fault::kCannotWrite, what + RemoveTemp()};
    }
    tempPath.clear();
    return Route::kDone;
}

// Whether the path still names the file that was read, unchanged since: an
// editor may have saved a newer version meanwhile, which must survive.
bool TargetFile::State::StillTheFileRead() const {
    // Attributes only: that opens whatever the sharing of other handles.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION now{};
    const bool same = ::GetFileInformationByHandle(h, &now) && SameFile(now, read);
    ::CloseHandle(h);
    return same;
}

// Removes the temporary file; empty, or a sentence that names it for the user.
std::string TargetFile::State::RemoveTemp() {
    Close(temp);
    if (tempPath.empty()) return {};
    std::string left;
    if (!::DeleteFileW(tempPath.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        left = Reason(
            "; the temporary file " + Shown(tempPath) + " could not be removed, remove it by hand",
            ::GetLastError());
    tempPath.clear();
    return left;
}

// Rewrites the file in place.
// - done: the file is the result;
// - kCannotWrite after a failed write, truncation or flush: the bytes already
//   overwritten are written back, or the reason says that the file is damaged.
FileResult TargetFile::State::RewriteInPlace(const Rewriter& rewrite, RewriteResult& result) {
    BeforeLastCheck();
    if (!StillTheFileRead()) return {Fault::kCannotWrite, shown + kChanged};
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN))
        return {Fault::kCannotWrite, Reason(shown + ": cannot seek", ::GetLastError())};
    HandleOutput out(file);
    BufferedWriter writer(out, false);  // a skipped block would keep the old bytes
    if (!writer.Start()) return {Fault::kCannotWrite, shown + ": no memory for the output"};
    result = rewrite(data, writer);
    DWORD error = 0;
    std::uint64_t upTo = writer.Touched();
    if (!result.complete || !writer.Flush())
        error = out.Error() != 0 ? out.Error() : ERROR_WRITE_FAULT;
    if (error == 0) upTo = data.size();  // all of it from here on, the length too
    if (error == 0 && !::SetEndOfFile(file)) error = ::GetLastError();
    if (error == 0 && !::FlushFileBuffers(file)) error = ::GetLastError();
    if (error == 0) return {};

    // Writing the original back over what was overwritten.
    const std::size_t n = std::size_t(std::min<std::uint64_t>(upTo, data.size()));
    HandleOutput back(file);
    const bool restored = ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) &&
                          back.Write({data.data(), n}) &&
                          (n < data.size() || ::SetEndOfFile(file)) && ::FlushFileBuffers(file);
    return {Fault::kCannotWrite,
            Reason(shown + ": write failed", error) +
                (restored ? "" : "; writing the original back failed too, the file is damaged")};
}

}  // namespace dirclip
