// The file that dirclip rewrites, and the safe replacement of its content.
// The platform code lives in target_file_posix.cpp and target_file_win32.cpp.
//
// The new content goes to a temporary file beside the file, is synced, takes
// the file's owner, group, extended attributes and mode, and replaces it in
// one step once the file is seen to be the one that was read, so the file is
// at every moment either the original or the complete result. Whole blocks of
// zeros become holes in the new file, so a sparse file stays sparse. Only a
// killed run can leave its temporary file behind; a later run does not touch
// it, since it cannot tell a dead run's file from a live one's.
//
// Where the file cannot be replaced without changing who may do what with it
// (the folder admits no new file or keeps its entries, the replacement is
// refused, the owner or an attribute cannot be carried over), the content is
// rewritten in place instead and, on a failure, the bytes already
// overwritten are written back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dirclip/rewrite.h"
#include "result/result.h"

namespace dirclip {

enum class Fault {
    kNone,
    kCannotOpen,    // missing, unreadable, or not a regular file
    kCannotCreate,  // not writable
    kCannotRead,    // a failed or short read, or no memory for the content
    kCannotWrite,   // the new content could not be put in place; the file is as it was
    kNotSynced,     // the new content is in place but may not be on disk yet
};

// Done, or the fault and what failed with the system's reason, for standard error.
using FileResult = fennix::Result<void, Fault>;

// Writes the new content, made from `content`, into `sink`. It may be called
// a second time, on a copy of the same content, when the replacement falls
// back to the rewrite in place.
using Rewriter =
    std::function<RewriteResult(std::span<const std::uint8_t> content, ByteSink& sink)>;

class TargetFile {
public:
    TargetFile();
    ~TargetFile();  // abandons an unfinished replacement
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Opens `path` (a symbolic link stands for the file it points to), reads
    // it whole and checks that it can be written. kCannotOpen, kCannotRead or
    // kCannotCreate; the file is not changed.
    FileResult Open(const std::filesystem::path& path);

    // The content read by Open.
    std::span<const std::uint8_t> Content() const;

    // Puts the content that `rewrite` makes in place of the old one; `result`
    // is the rewrite's. On a failure the file is as it was, except as the
    // reason says. kCannotWrite or kNotSynced.
    FileResult Replace(const Rewriter& rewrite, RewriteResult& result);

    // What the user should know of a run that went on: a fallback to the
    // rewrite in place and why, a temporary file that could not be removed.
    const std::vector<std::string>& Notices() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace dirclip
