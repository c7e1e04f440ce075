// What fennix-list learns of one file: the table's rows and, for the JSON
// and the census, each stream's format and the file's health.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "streams/avi_file.h"
#include "streams/file_health.h"
#include "streams/stream_table.h"

namespace fennix::lister {

// A FILE as given: the path to open, and the text that shows it (UTF-8 on
// Windows, the name's own bytes elsewhere).
struct FileArgument {
    std::filesystem::path path;
    std::string shown;
};

struct FileListing {
    std::string shown;  // the name as the user gave or the walk found it
    StreamTable table;  // the dialog's rows; !table.opened when the file was refused
    std::vector<AviStreamInfo> streams;  // one per listed stream, in row order
    FileHealth health;                   // meaningful when table.opened
};

// Opens and reads `file`'s header; never fails, a refusal is part of the result.
FileListing ListFile(const FileArgument& file);

}  // namespace fennix::lister
