// The repair of one file on disk into its copy, as fennix-repair and the
// Stream details box run it: read, examine, write through SafeOutputFile.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "repair/avi_repair.h"

namespace fennix::repair {

// NAME.repaired.EXT beside `file`: its own extension where it names a
// Matroska or MP4 file, else .avi.
std::filesystem::path DefaultCopyName(const std::filesystem::path& file);

struct FileRepair {
    Outcome outcome = Outcome::kWritten;
    // Why the file needed a repair (kWritten), or why nothing was written;
    // for kRefused, what the file is, to follow its name.
    std::string message;
    Findings findings;  // of a written copy
};

struct RepairOptions {
    // A whole MP4 file gets its movie header moved before its media data.
    bool faststart = false;
    // An MP4 file without its movie header gets one rebuilt from this
    // complete file of the same camera and settings.
    std::filesystem::path reference;
};

// Repairs `file` into `copy`, replacing an existing `copy` only with
// `replace`. `copy` is never `file` itself.
FileRepair RepairFile(const std::filesystem::path& file, const std::filesystem::path& copy,
                      bool replace, const Progress& progress = {},
                      const RepairOptions& options = {});

// The lines that tell the user what a written copy holds: why, what was
// kept and dropped, and where it went; the names as given.
std::string ResultText(std::string_view file, std::string_view copy, const FileRepair& repair);

// The name as UTF-8 (on POSIX, its bytes as they are).
std::string Shown(const std::filesystem::path& path);

}  // namespace fennix::repair
