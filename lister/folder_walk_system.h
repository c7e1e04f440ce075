// The system's side of the folder walk: opening folders, reading their
// names, telling one folder from another. Platform code in
// folder_walk_posix.cpp and folder_walk_win32.cpp.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lister/folder_names.h"
#include "result/result.h"
#include "rows/file_listing.h"

namespace fennix::lister::walk {

// A folder's identity: device and inode, or volume and file index.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FolderId&) const = default;
};

struct OpenedFolder {
    std::shared_ptr<OpenFolder> folder;  // never null
    FolderId id;
};

// The folder `name` inside `parent`, not following a link; with no parent,
// the folder that the path `name` leads to, links followed. A failure holds
// the system's reason.
Result<OpenedFolder> OpenFolderIn(const OpenFolder* parent, NameView name);

// The folder that holds `child`, opened again from it.
Result<OpenedFolder> OpenParentOf(const OpenFolder& child);

// Adds each entry of `folder` but "." and ".." to `names`; a failure holds
// the system's reason.
Result<void> ReadFolderNames(const OpenFolder& folder, FolderNames& names);

// What `name` in `folder` is, following a link with `follow`; kOther when
// it has gone.
EntryKind KindOf(const OpenFolder& folder, NameView name, bool follow);

// How many folders may be open at once (each holds a descriptor), and how
// many are; without descriptors, no limit.
std::size_t FolderBudget();
std::size_t FoldersOpen();

}  // namespace fennix::lister::walk
