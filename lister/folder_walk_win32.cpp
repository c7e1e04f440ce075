// The walk's Windows side: folders are held by their paths (long ones open
// in their extended form), read by ReadFolderEntries, and told apart by
// volume and file index.
#include <windows.h>

#include <system_error>

#include "lister/folder_entries.h"
#include "lister/folder_walk_system.h"

namespace fennix::lister::walk {

namespace fs = std::filesystem;

namespace {

// Holds no handle, only the path, so nothing here keeps the folder from being renamed or deleted
// between calls.
class PathFolder final : public OpenFolder {
public:
    explicit PathFolder(fs::path path) : m_path(std::move(path)) {}
    FileLocation Locate(const fs::path& name) const override { return {m_path / name}; }
    const fs::path& Path() const { return m_path; }

private:
    const fs::path m_path;
};

// The cast is unchecked, so `folder` has to be a PathFolder, the one kind Opened makes.
const fs::path& PathOf(const OpenFolder& folder) {
    return static_cast<const PathFolder&>(folder).Path();
}

std::string WindowsError(DWORD error) {
    return std::system_category().message(int(error));
}

// Opens the folder just long enough to see that it opens and to read its identity; the handle is
// closed before the result is made, and the path is what stays.
Result<OpenedFolder> Opened(fs::path path) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    HANDLE h = ::CreateFileW(ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failure(WindowsError(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    // Read before CloseHandle, which may replace it; it has a meaning only when `known` is false.
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (!known) return Failure(WindowsError(error));
    // The file index comes as two 32-bit halves: high 1 and low 2 make 0x100000002. The high half
    // is widened before the shift, or its bits would be lost.
    return OpenedFolder{
        std::make_shared<PathFolder>(std::move(path)),
        {info.dwVolumeSerialNumber, std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow}};
}

}  // namespace

Result<OpenedFolder> OpenFolderIn(const OpenFolder* parent, NameView name) {
    return Opened(parent == nullptr ? fs::path(name) : PathOf(*parent) / name);
}

// Takes the parent from the path's text and opens that: D:\a\b leads to D:\a.
Result<OpenedFolder> OpenParentOf(const OpenFolder& child) {
    return Opened(PathOf(child).parent_path());
}

Result<void> ReadFolderNames(const OpenFolder& folder, FolderNames& names) {
    std::vector<FolderEntry> entries;
    // The entries are read in full first, so a failed read leaves `names` as it was; a failed Add
    // further down leaves in it what was added up to then.
    if (Result<void> read = ReadFolderEntries(PathOf(folder), entries); !read) return read;
    for (const FolderEntry& entry : entries) {
        EntryKind kind = EntryKind::kOther;
        if (entry.type == fs::file_type::symlink) kind = EntryKind::kLink;
        if (entry.type == fs::file_type::directory) kind = EntryKind::kFolder;
        if (entry.type == fs::file_type::regular) kind = EntryKind::kRegular;
        if (!names.Add(entry.name, kind)) return Failure("too many names");
    }
    return {};
}

EntryKind KindOf(const OpenFolder& folder, NameView name, bool follow) {
    // With `ec` given, a failed query does not throw; its status matches no case below but the
    // default, so it gives kOther.
    std::error_code ec;
    const fs::path path = PathOf(folder) / name;
    const fs::file_status status = follow ? fs::status(path, ec) : fs::symlink_status(path, ec);
    switch (status.type()) {
        case fs::file_type::directory:
            return EntryKind::kFolder;
        case fs::file_type::regular:
            return EntryKind::kRegular;
        case fs::file_type::symlink:
            return EntryKind::kLink;
        default:
            return EntryKind::kOther;
    }
}

// Paths hold no descriptors.
std::size_t FolderBudget() {
    // The largest std::size_t, which the 0 of FoldersOpen never reaches.
    return std::size_t(-1);
}

std::size_t FoldersOpen() {
    return 0;
}

}  // namespace fennix::lister::walk
