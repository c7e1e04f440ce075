// The file that dirclip rewrites, and the safe replacement of its content.
// The platform code lives in target_file_posix.cpp (and, for Windows,
// target_file_win32.cpp).
//
// On POSIX the new content goes to a temporary file ".NAME.dirclip-XXXXXX"
// beside the file, is synced, takes the file's mode (and owner and group
// where allowed) and is renamed over it, so the file is at every moment
// either the original or the complete result. Whole blocks of zeros become
// holes in the temporary file, so a sparse file stays sparse. Only a killed
// run can leave its temporary file behind; a later run does not touch it,
// since it cannot tell a dead run's file from a live one's. When the folder
// admits no new file but the file is writable, the content is rewritten in
// place and, on a failure, the bytes already overwritten are written back.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dirclip/rewrite.h"

namespace dirclip {

enum class Fault {
    kNone,
    kCannotOpen,    // missing, unreadable, or not a regular file
    kCannotCreate,  // not writable
    kCannotRead,    // a failed or short read, or no memory for the content
    kCannotWrite,   // the new content could not be put in place; the file is as it was
    kNotSynced,     // the new content is in place but may not be on disk yet
};

struct Failure {
    Fault fault = Fault::kNone;
    std::string reason;  // what failed and the system's reason, for standard error

    explicit operator bool() const { return fault != Fault::kNone; }
};

class TargetFile {
public:
    TargetFile();
    ~TargetFile();  // abandons an unfinished replacement
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Opens `path` (a symbolic link stands for the file it points to), reads
    // it whole and checks that it can be written. kCannotOpen, kCannotRead or
    // kCannotCreate; the file is not changed.
    Failure Open(const char* path);

    // The content read by Open.
    std::span<const std::uint8_t> Content() const;

    // Starts writing the new content; the returned sink stays valid until
    // Finish. kCannotWrite when no place for it could be made.
    Failure Begin(ByteSink*& sink);

    // Puts the new content in place, or, when `complete` is false or anything
    // fails, leaves the file as it was. kCannotWrite or kNotSynced.
    Failure Finish(bool complete);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace dirclip
