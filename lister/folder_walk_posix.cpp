/*
 * Opens folders, reads their names and tells them apart through POSIX descriptors. Each open goes
 * through Opened, which pairs the descriptor with the device and inode from fstat; the other calls
 * get it back through FdOf and work relative to it. An atomic count follows the folders'
 * lifetimes, which lets FoldersOpen be held against FolderBudget.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "lister/folder_walk_system.h"

namespace fennix::lister::walk {

namespace {

// Atomic because a folder lives as long as its last shared_ptr, which may be released on another
// thread than the walk's.
std::atomic<std::size_t> g_foldersOpen{0};

std::string SystemError(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// A folder held by its descriptor; names inside it open relative to it.
class DescriptorFolder final : public OpenFolder {
public:
    explicit DescriptorFolder(int fd) : m_fd(fd) { ++g_foldersOpen; }
    ~DescriptorFolder() override {
        ::close(m_fd);
        --g_foldersOpen;
    }
    // A copy would close the same descriptor twice and count it down twice.
    DescriptorFolder(const DescriptorFolder&) = delete;
    DescriptorFolder& operator=(const DescriptorFolder&) = delete;

    FileLocation Locate(const std::filesystem::path& name) const override { return {name, m_fd}; }
    int Fd() const { return m_fd; }

private:
    const int m_fd;
};

// The cast is unchecked: `folder` must be one that Opened made.
int FdOf(const OpenFolder& folder) {
    return static_cast<const DescriptorFolder&>(folder).Fd();
}

// Takes over `fd`, which ends up closed or owned by the folder. A negative one must come straight
// from the failed open, while errno still tells why.
Result<OpenedFolder> Opened(int fd) {
    if (fd < 0) return Failure(SystemError(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The text is taken before close, which may set errno itself.
        Failure failed(SystemError(errno));
        ::close(fd);
        return failed;
    }
    return OpenedFolder{std::make_shared<DescriptorFolder>(fd),
                        {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}};
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

}  // namespace

Result<OpenedFolder> OpenFolderIn(const OpenFolder* parent, NameView name) {
    const std::string text(name);
    if (parent == nullptr) return Opened(::open(text.c_str(), kFolderFlags));
    // O_NOFOLLOW still holds if a link took the entry's place after its kind was read.
    return Opened(::openat(FdOf(*parent), text.c_str(), kFolderFlags | O_NOFOLLOW));
}

// Asks the system for "..", so a child moved in the meantime leads to its new parent; the id in
// the result shows which folder that is.
Result<OpenedFolder> OpenParentOf(const OpenFolder& child) {
    return Opened(::openat(FdOf(child), "..", kFolderFlags));
}

Result<void> ReadFolderNames(const OpenFolder& folder, FolderNames& names) {
    // The listing gets a descriptor of its own, so the folder's stays open
    // for its files after closedir.
    const int fd = ::fcntl(FdOf(folder), F_DUPFD_CLOEXEC, 0);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        Failure failed(SystemError(errno));
        if (fd >= 0) ::close(fd);
        return failed;
    }
    Result<void> read;
    while (true) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) read = Failure(SystemError(errno));
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        EntryKind kind = EntryKind::kOther;
        switch (entry->d_type) {
            case DT_DIR:
                kind = EntryKind::kFolder;
                break;
            case DT_REG:
                kind = EntryKind::kRegular;
                break;
            case DT_LNK:
                kind = EntryKind::kLink;
                break;
            case DT_UNKNOWN:
                kind = EntryKind::kUnknown;
                break;
            default:
                break;
        }
        if (!names.Add(name, kind)) {
            read = Failure(SystemError(ENOMEM));
            break;
        }
    }
    ::closedir(dir);
    return read;
}

// Any failure of fstatat gives kOther, not only a name that has gone; with `follow`, so does a
// link whose target is missing.
EntryKind KindOf(const OpenFolder& folder, NameView name, bool follow) {
    const std::string text(name);
    struct stat st {};
    if (::fstatat(FdOf(folder), text.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::kOther;
    if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
    if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
    if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
    return EntryKind::kOther;
}

std::size_t FolderBudget() {
    // A quarter of the descriptors: the rest serve the files being read and
    // whatever else the process opens.
    static const std::size_t budget = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return std::size_t(256);
        // A limit of 1024 gives 256, 64 gives 16, and 8 gives 4, since 8 / 4 = 2 is below the
        // floor.
        return std::clamp<std::size_t>(std::size_t(limit.rlim_cur / 4), 4, 256);
    }();
    return budget;
}

std::size_t FoldersOpen() {
    return g_foldersOpen.load(std::memory_order_relaxed);
}

}  // namespace fennix::lister::walk
