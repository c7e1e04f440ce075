// Windows: FindFirstFileExW on the folder's extended path, so a folder past
// MAX_PATH is read like any other (the C library's directory calls cut such
// a path short and read another folder).
#include <windows.h>

#include <system_error>

#include "lister/folder_entries.h"

namespace fennix::lister {

namespace fs = std::filesystem;

std::wstring ExtendedPath(const fs::path& folder) {
    const std::wstring& name = folder.native();
    if (name.starts_with(L"\\\\?\\")) return name;
    std::error_code error;
    const fs::path full = fs::absolute(folder, error);
    if (error) return name;
    const std::wstring text = full.lexically_normal().make_preferred().native();
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

namespace {

std::string Reason(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

}  // namespace

Result<void> ReadFolderEntries(const fs::path& folder, std::vector<FolderEntry>& entries) {
    std::wstring pattern = ExtendedPath(folder);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        return Failure(Reason(error));
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD attributes = found.dwFileAttributes;
        fs::file_type type = fs::file_type::regular;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            type = fs::file_type::symlink;  // a link or a junction: not followed
        else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            type = fs::file_type::directory;
        entries.push_back({name, type});
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error == ERROR_NO_MORE_FILES) return {};
    return Failure(Reason(error));
}

}  // namespace fennix::lister
