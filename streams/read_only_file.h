// A regular file opened for reading. Its first block is read once, on the
// first read that touches it, and every later read inside it is served from
// memory: a header walk costs one read, however many small pieces it asks
// for. The platform code lives in read_only_file_posix.cpp and
// read_only_file_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "result/result.h"

namespace fennix {

// How much one read takes from the start of a file. A header lies in its
// first few kilobytes (a writer's two streams with their reserved index space
// take about 9); what a larger block holds beyond it is copied for nothing.
// bench/reader_bench was fastest with 16 KiB on every shape of file, 32 and
// 64 KiB costing up to 1.5 times as much on the files larger than the block.
inline constexpr std::size_t kFirstBlockBytes = 16u << 10;

// Where a file is: a path, or on POSIX a name inside a folder held open, so
// that a file deeper than PATH_MAX opens too.
struct FileLocation {
    std::filesystem::path path;  // relative to `folder` when that is open
    std::intptr_t folder = -1;   // an open folder's descriptor (POSIX); -1 for none
    // The folder's listing has just said it is a regular file, so the look
    // before opening is left out; what is opened is still checked.
    bool listedRegular = false;
};

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens the file if it is a regular file. Folders, FIFOs and devices are
    // refused without blocking and without being read. A failure says why in
    // a few words ("cannot open the file: not a regular file").
    Result<void> Open(const FileLocation& where);
    Result<void> Open(const std::filesystem::path& path) { return Open(FileLocation{path}); }

    void Close();

    std::uint64_t Size() const { return m_size; }

    // Fills all of `out` from `offset`; false on error or at the end of the file.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out);

    // The `size` bytes at `offset` when the first block holds them (reading
    // it if not read yet), without copying; empty otherwise. Valid until Close.
    std::span<const std::uint8_t> Held(std::uint64_t offset, std::size_t size);

    // How many bytes came from the system since Open.
    std::uint64_t BytesRead() const { return m_bytesRead; }

private:
    static Failure<> Fail(const std::string& why);
    void ReadFirstBlock();
    void CloseSystemHandle();  // platform code
    // Up to out.size() bytes from `offset`, fewer only at the end of the
    // file; -1 on error. Platform code.
    std::int64_t ReadSome(std::uint64_t offset, std::span<std::uint8_t> out);

    // A file descriptor, or a HANDLE on Windows; -1 is closed on both.
    std::intptr_t m_handle = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_bytesRead = 0;
    std::unique_ptr<std::uint8_t[]> m_first;  // kFirstBlockBytes, once read
    std::size_t m_firstSize = 0;              // bytes of m_first that hold the file
    bool m_firstRead = false;
};

}  // namespace fennix
