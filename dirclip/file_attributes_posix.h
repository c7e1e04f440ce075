// What a replacing file must carry over from the original so that nobody
// gains or loses access: owner and group, extended attributes (the access
// ACL among them) and the mode with its set-user-ID and set-group-ID bits.
#pragma once

#include <sys/stat.h>

#include <string>

namespace dirclip {

// Gives the new file `to` the owner, group and extended attributes of `from`
// (described by `st`), and takes away an access ACL that `to` inherited from
// its folder where `from` has none. Empty, or what could not be given.
std::string CopyOwnerAndAttributes(int from, const struct stat& st, int to);

// Sets the permission bits of `fd` to those of `st` where they differ, then
// reads them back. Empty, or what could not be kept. Call it after the last
// write: writes by a user other than root clear the set-ID bits.
std::string KeepMode(int fd, const struct stat& st);

// True when rewriting the file in place by this user would clear a set-ID
// bit that this user cannot set again (only the owner, or root, can).
bool InPlaceWouldLoseSetId(const struct stat& st);

// True when the folder's inode flags (append-only, immutable) let no file in
// it be replaced or removed. False where they cannot be read.
bool FolderKeepsItsEntries(int folder);

}  // namespace dirclip
