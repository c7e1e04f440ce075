// Reads files on worker threads and hands each result over in the order the
// files were given, so the output never depends on the number of workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lister/list_options.h"
#include "rows/file_listing.h"
#include "streams/avi_file.h"

namespace fennix::lister {

// One result in order: a file's listing, or a problem of the walk to report
// at its place.
struct ListedItem {
    bool isProblem = false;
    std::string problem;
    FileListing listing;
};

class OrderedLister {
public:
    using Sink = std::function<void(const ListedItem&)>;

    // `sink` is called on the thread that calls Add and Finish.
    OrderedLister(unsigned jobs, Sink sink);
    ~OrderedLister();
    OrderedLister(const OrderedLister&) = delete;
    OrderedLister& operator=(const OrderedLister&) = delete;

    void AddFile(const FileArgument& file);
    void AddProblem(const std::string& message);

    // Waits for every file added and hands over what is left.
    void Finish();

private:
    struct Slot {
        bool isProblem = false;
        FileArgument file;
        ListedItem item;
        bool done = false;
    };

    void Add(Slot slot);
    void DeliverReady(bool wait);
    void ReadHeadHere(std::unique_lock<std::mutex>& lock);
    void Work();
    // The ring's slot of item `n`.
    Slot& SlotOf(std::uint64_t n) { return m_slots[static_cast<std::size_t>(n % m_slots.size())]; }

    const unsigned m_jobs;
    const Sink m_sink;
    // A ring of at most m_slots.size() items in flight bounds the memory,
    // however many files there are.
    std::vector<Slot> m_slots;
    std::uint64_t m_added = 0;      // items added
    std::uint64_t m_started = 0;    // items a worker has taken
    std::uint64_t m_delivered = 0;  // items handed to the sink
    unsigned m_idle = 0;            // workers waiting for files
    bool m_mainWaiting = false;
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_itemDone;
    std::vector<std::thread> m_workers;
};

}  // namespace fennix::lister
