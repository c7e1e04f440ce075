// The walk of a folder for -r: the files to list, in a stable order, and the
// folders that could not be walked.
#pragma once

#include <functional>
#include <string>

#include "lister/list_options.h"

namespace fennix::lister {

struct WalkVisitor {
    // A file to list; false stops the walk (the listing can no longer be written).
    std::function<bool(const FileArgument& file)> file;
    std::function<void(const std::string& message)> problem;  // a line for standard error
};

// Walks `folder` depth-first, each folder's entries in bytewise order of
// their names, a subfolder's files at its place. Reports names ending in
// one of kMediaExtensions (".avi", ".mp4", ".mkv"...) in any case (whatever
// they are but folders), or with `all` every
// regular file too. Symbolic links to folders are not followed; a folder
// that cannot be read, or that is one of its own ancestors (a bind mount),
// is reported and the walk goes on. Holds one folder's names at a time per
// level of depth, never the whole tree's.
void WalkFolder(const FileArgument& folder, bool all, const WalkVisitor& visit);

}  // namespace fennix::lister
