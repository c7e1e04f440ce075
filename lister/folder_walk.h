// The walk of a folder for -r: the files to list, in a stable order, and the
// folders that could not be walked.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "lister/folder_names.h"
#include "lister/list_options.h"
#include "rows/file_listing.h"

namespace fennix::lister {

// A run of one folder's entries that are not folders, handed over whole: which
// of them are listed, and with what names, is worked out where they are read,
// so the walk's own thread spends nothing on each file.
struct FolderSlice {
    std::shared_ptr<OpenFolder> folder;
    std::shared_ptr<const FolderNames> names;   // sorted; null for no slice
    std::shared_ptr<const std::string> prefix;  // the folder's shown text and a separator
    std::size_t begin = 0, end = 0;             // the entries of `names`
    bool all = false;                           // every regular file, not only media files

    std::size_t Count() const { return end - begin; }
};

// Calls `file` for each entry of `slice` that the walk lists, in their order;
// `file` may move from its argument and returns false to stop.
void ForEachFileOf(const FolderSlice& slice, const std::function<bool(FileToList& file)>& file);

struct WalkVisitor {
    // A file to list, which the visitor may move from; false stops the walk
    // (the listing can no longer be written).
    std::function<bool(FileToList& file)> file;
    std::function<void(const std::string& message)> problem;  // a line for standard error
    // When set, a folder's files come as slices instead, to list with
    // ForEachFileOf; false stops the walk as `file` does.
    std::function<bool(FolderSlice& slice)> slice;
    // Called before the walk reads a folder, which may take a while on a cold
    // disk: what was found so far can be read meanwhile.
    std::function<void()> reading = [] {};
    // Waits until every file given so far has been read, which lets go of
    // the folders they kept open.
    std::function<void()> drain = [] {};
};

// Walks `folder` depth-first, each folder's entries in bytewise order of
// their names, a subfolder's files at its place. Reports names ending in
// one of kMediaExtensions (".avi", ".mp4", ".mkv"...) in any case (whatever
// they are but folders), or with `all` every
// regular file too. Symbolic links to folders are not followed; a folder
// that cannot be read, or that is one of its own ancestors (a bind mount),
// is reported and the walk goes on.
//
// What it holds: each folder on the way down keeps the names it has yet to
// visit, in one arena (the names' bytes and 6 bytes each); a few of them
// keep a descriptor open, and the others are opened again on the way back
// up. Files open relative to their folder, so no path grows past PATH_MAX.
void WalkFolder(const FileArgument& folder, bool all, const WalkVisitor& visit);

}  // namespace fennix::lister
