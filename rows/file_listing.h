// What fennix-list learns of one file: the table's rows and, for the JSON
// and the census, each stream's format and the file's health.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "streams/file_health.h"
#include "streams/media_file.h"
#include "streams/read_only_file.h"
#include "streams/stream_table.h"

namespace fennix::lister {

// A FILE as given: the path to open, and the text that shows it (UTF-8 on
// Windows, the name's own bytes elsewhere).
struct FileArgument {
    std::filesystem::path path;
    std::string shown;
};

// A folder the walk found files in, kept open while they wait to be read.
class OpenFolder {
public:
    virtual ~OpenFolder() = default;
    // Where the entry `name` of this folder is, for the reader.
    virtual FileLocation Locate(const std::filesystem::path& name) const = 0;
};

// A file to list: its path, relative to `folder` when there is one, and the
// text that shows it. Holding `folder` keeps it open until the file is read.
struct FileToList {
    std::shared_ptr<const OpenFolder> folder;
    FileArgument file;
    bool listedRegular = false;  // the folder's listing says it is a regular file
};

struct FileListing {
    std::string shown;                // the name as the user gave or the walk found it
    StreamTable table;                // the dialog's rows; !table.opened when the file was refused
    std::vector<StreamInfo> streams;  // one per listed stream, in row order
    FileHealth health;                // meaningful when table.opened
};

// Opens and reads `file`'s header; never fails, a refusal is part of the result.
FileListing ListFile(const FileToList& file);

}  // namespace fennix::lister
