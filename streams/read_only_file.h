// A regular file opened for reading. The platform code lives in
// read_only_file_posix.cpp and read_only_file_win32.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace fennix {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens `path` if it names a regular file. Folders, FIFOs and devices are
    // refused without blocking and without being read.
    bool Open(const std::filesystem::path& path);

    // Why the last Open failed, in a few words ("not a regular file").
    const std::string& OpenFailure() const { return m_failure; }

    void Close();

    std::uint64_t Size() const { return m_size; }

    // Fills all of `out` from `offset`; false on error or at the end of the file.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out);

private:
    bool Fail(const std::string& why);  // records `why`, returns false

    // A file descriptor, or a HANDLE on Windows; -1 is closed on both.
    std::intptr_t m_handle = -1;
    std::uint64_t m_size = 0;
    std::string m_failure;
};

}  // namespace fennix
