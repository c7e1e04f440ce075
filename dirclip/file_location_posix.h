// Where the file to rewrite lives: its folder, held open, and its name in it.
// Symbolic links are followed one at a time, each relative to the folder it
// lies in, so no absolute path is ever built and paths past PATH_MAX work.
#pragma once

#include <sys/stat.h>

#include <string>

namespace dirclip {

class FileLocation {
public:
    FileLocation() = default;
    ~FileLocation();
    FileLocation(const FileLocation&) = delete;
    FileLocation& operator=(const FileLocation&) = delete;

    // Finds the file that `path` names, following links. 0, or the errno of
    // the step that failed (ELOOP after 40 links).
    int Find(const char* path);

    int Folder() const { return m_folder; }
    const std::string& Name() const { return m_name; }
    // The path of the file as reached from the argument, for messages.
    const std::string& Shown() const { return m_shown; }
    // The same for another name in the file's folder.
    std::string Beside(const std::string& name) const;
    // Whether the folder was opened for reading: only then can it be synced
    // and its flags read.
    bool FolderReadable() const { return m_readable; }

    // True when the name still stands for the file described by `st`: the same
    // device and inode, size and modification time.
    bool StillNames(const struct stat& st) const { return Holds(m_name, st); }
    // The same for another name in the file's folder.
    bool Holds(const std::string& name, const struct stat& st) const;

    // Swaps the file and `other`, in its folder, in one step. 0, or the errno;
    // kNoExchange where the system or the file system cannot swap.
    int ExchangeWith(const std::string& other) const;
    static constexpr int kNoExchange = -1;

private:
    int m_folder = -1;
    bool m_readable = false;
    std::string m_name;
    std::string m_shown;
};

}  // namespace dirclip
