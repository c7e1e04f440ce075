// Reads files on worker threads and hands their output over in the order the
// files were given, so the output never depends on the number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lister/folder_walk.h"
#include "rows/file_listing.h"

namespace fennix::lister {

// Without -j: this many workers (one per core on fewer), and more, up to
// kMostWorkers, while their reads wait on the disk.
inline constexpr unsigned kDefaultWorkers = 4;
inline constexpr unsigned kMostWorkers = 64;

// One entry in order: a file to read, a folder's files (when slice.names is
// set), or a problem of the walk to report at its place.
struct ListEntry {
    bool isProblem = false;
    std::string problem;
    FileToList file;
    FolderSlice slice;
};

// The output of a run of entries, made on a worker and written in order on
// the thread that adds them.
struct RunOutput {
    enum class Kind : std::uint8_t {
        kOut,       // text for standard output
        kErr,       // text for standard error
        kJsonItem,  // one element of the JSON array, without its separator
        kListing,   // no text: the next of `listings`, for the writing thread to print
    };
    struct Piece {
        Kind kind;
        std::size_t size;  // bytes of `text`, after those of the pieces before
    };

    // Appends to the last piece where it is of the same kind and plain text.
    void Add(Kind kind, std::string_view bytes);
    void AddListing(FileListing listing);

    std::string text;
    std::vector<Piece> pieces;
    std::vector<FileListing> listings;
    bool failed = false;   // a file was refused, or a folder not walked
    bool finding = false;  // --check: a file had a finding
};

class OrderedLister {
public:
    // `render` appends an entry's output (each file's of a slice); it runs on worker threads, and
    // on the calling thread when that has nothing better to do. `write` runs on the thread that
    // calls the members below, with every run in order.
    using Render = std::function<void(const ListEntry& entry, RunOutput& out)>;
    using Write = std::function<void(RunOutput& out)>;

    // `jobs` workers read; 0 starts a few and adds more while reads wait on
    // the disk. With one, every file is read on the calling thread.
    OrderedLister(unsigned jobs, Render render, Write write);
    ~OrderedLister();
    OrderedLister(const OrderedLister&) = delete;
    OrderedLister& operator=(const OrderedLister&) = delete;

    void AddFile(FileToList file);
    void AddSlice(FolderSlice slice);
    void AddProblem(std::string message);

    // Hands the entries added so far to the workers: call before the
    // calling thread blocks on something else, such as reading a folder.
    void Flush();

    // Waits until everything added has been read and written.
    void Drain();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace fennix::lister
