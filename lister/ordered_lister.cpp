// How the entries move (one mutex guards everything below it):
//
//   caller: AddFile/AddProblem fill `filling`; a full run, or Flush, queues it
//           at the back of `runs` (entry order), starting a worker if needed.
//   runs:   [front ........ nextClaim ........ back]
//            claimed (being read, or done)  queued
//   worker: claims the run at nextClaim, renders every entry of it unlocked
//           into the run's own output, marks it done.
//   caller: writes done runs from the front, in order, unlocked; it never
//           waits idle while a run is queued: it claims and renders it
//           itself, so a paused worker cannot stall it for long.
//
// At most kRunsPerWorker runs per worker (and a few) are queued or claimed, which bounds
// the memory however many files there are. With jobs == 0 the workers begin
// at kFirstWorkers; a worker whose run read from the disk (or mostly waited,
// where blocks read are not counted)
// while more runs were queued starts another, up to kMaxWorkers: a cold disk
// serves many reads in flight at once, the page cache wants few threads.
#include "lister/ordered_lister.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "lister/read_cost.h"

namespace fennix::lister {

namespace {

constexpr std::size_t kFirstRunEntries = 4;
constexpr std::size_t kMaxRunEntries = 64;
constexpr std::size_t kRunsPerWorker = 2;
constexpr std::size_t kSpareRuns = 4;
constexpr unsigned kFirstWorkers = kDefaultWorkers;
constexpr unsigned kMaxWorkers = kMostWorkers;

struct Run {
    std::vector<ListEntry> entries;
    std::size_t files = 0;  // entries, a slice counting as its entries
    RunOutput output;
    bool done = false;
};

}  // namespace

void RunOutput::Add(Kind kind, std::string_view bytes) {
    text.append(bytes);
    if (kind != Kind::kJsonItem && !pieces.empty() && pieces.back().kind == kind) {
        pieces.back().size += bytes.size();
    } else {
        pieces.push_back({kind, bytes.size()});
    }
}

void RunOutput::AddListing(FileListing listing) {
    listings.push_back(std::move(listing));
    pieces.push_back({Kind::kListing, 0});
}

struct OrderedLister::Impl {
    Impl(unsigned jobs, Render renderEntry, Write writeRun)
        : adaptive(jobs == 0),
          workers(adaptive
                      ? std::min(kFirstWorkers, std::max(1u, std::thread::hardware_concurrency()))
                      : jobs),
          onCaller(workers <= 1),
          render(std::move(renderEntry)),
          write(std::move(writeRun)) {}

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        workReady.notify_all();
        // Workers start workers: join until none is left to join.
        while (true) {
            std::vector<std::thread> joining;
            {
                std::lock_guard lock(mutex);
                joining.swap(threads);
            }
            if (joining.empty()) break;
            for (std::thread& thread : joining) thread.join();
        }
    }

    void Add(ListEntry entry) {
        if (onCaller) {
            // One worker: read here, with no thread and no queue.
            RunOutput out;
            render(entry, out);
            write(out);
            return;
        }
        filling.files += entry.slice.names ? entry.slice.Count() : 1;
        filling.entries.push_back(std::move(entry));
        if (filling.files >= runEntries) Queue();
    }

    // Moves `filling` to the back of the queue.
    void Queue() {
        if (filling.entries.empty()) return;
        runEntries = std::min(runEntries * 2, kMaxRunEntries);
        auto run = std::make_unique<Run>(std::move(filling));
        filling = Run();
        filling.entries.reserve(runEntries);  // no regrowth while the walk fills it
        {
            std::unique_lock lock(mutex);
            while (runs.size() >= kRunsPerWorker * workers + kSpareRuns) WriteReady(lock, true);
            runs.push_back(std::move(run));
            if (threads.size() < workers && threads.size() < runs.size() - Claimed()) StartWorker();
            if (idle > 0) workReady.notify_one();
        }
        WriteDone();
    }

    // Writes the runs at the front that are done, without waiting.
    void WriteDone() {
        std::unique_lock lock(mutex);
        WriteReady(lock, false);
    }

    void Drain() {
        // What is still filling when nothing is queued is read here: a thread
        // would cost a lone file more than it saves.
        std::unique_lock lock(mutex);
        if (runs.empty() && threads.empty() && !filling.entries.empty()) {
            lock.unlock();
            RunOutput out;
            for (const ListEntry& entry : filling.entries) render(entry, out);
            filling = Run();
            write(out);
            return;
        }
        lock.unlock();
        Queue();
        lock.lock();
        while (!runs.empty()) WriteReady(lock, true);
    }

    std::size_t Claimed() const { return std::size_t(nextClaim - front); }

    // Writes done runs from the front; with `wait`, at least one, rendering
    // queued runs here meanwhile. Called and returns locked.
    void WriteReady(std::unique_lock<std::mutex>& lock, bool wait) {
        while (!runs.empty()) {
            if (!runs.front()->done) {
                if (!wait) return;
                if (Claimed() < runs.size()) {
                    RenderClaimed(lock);
                    continue;
                }
                callerWaiting = true;
                runDone.wait(lock, [this] { return runs.front()->done; });
                callerWaiting = false;
            }
            std::unique_ptr<Run> run = std::move(runs.front());
            runs.pop_front();
            ++front;
            lock.unlock();
            write(run->output);
            run.reset();
            lock.lock();
            wait = false;
        }
    }

    // Claims the next queued run and renders it; called and returns locked.
    void RenderClaimed(std::unique_lock<std::mutex>& lock) {
        Run& run = *runs[Claimed()];
        ++nextClaim;
        lock.unlock();
        for (const ListEntry& entry : run.entries) render(entry, run.output);
        // The entries go at once: they hold their folders open.
        run.entries = {};
        lock.lock();
        run.done = true;
    }

    // Called locked. Without another thread the caller reads what is queued.
    void StartWorker() {
        try {
            threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            workers = unsigned(threads.size());
        }
    }

    void Work() {
        std::unique_lock lock(mutex);
        while (true) {
            ++idle;
            workReady.wait(lock, [this] { return stopping || Claimed() < runs.size(); });
            --idle;
            if (Claimed() == runs.size()) return;  // stopping, nothing left
            const ThreadCost before = adaptive ? CurrentThreadCost() : ThreadCost{};
            const auto start = std::chrono::steady_clock::now();
            const std::uint64_t claimed = nextClaim;
            RenderClaimed(lock);
            if (callerWaiting && claimed == front) runDone.notify_one();
            if (adaptive && WaitedOnReads(before, start)) Grow();
        }
    }

    // Whether the run just rendered spent its time waiting for the disk.
    bool WaitedOnReads(const ThreadCost& before, std::chrono::steady_clock::time_point start) {
        const ThreadCost after = CurrentThreadCost();
        if (!before.known || !after.known) return false;
        const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        // A machine busy with other work stretches the wall clock too: where
        // blocks are counted, they alone tell.
        if (after.countsBlocks) return after.blocksRead > before.blocksRead;
        const std::int64_t cpu = after.cpuMicros - before.cpuMicros;
        return cpu * 4 < wall;
    }

    // One more worker, while runs wait to be claimed; called locked.
    void Grow() {
        if (stopping || workers >= kMaxWorkers || Claimed() >= runs.size()) return;
        ++workers;
        StartWorker();
    }

    const bool adaptive;
    unsigned workers;     // how many may run; grows only when adaptive
    const bool onCaller;  // one worker: no threads, no queue
    const Render render;
    const Write write;
    Run filling;  // the caller's alone
    std::size_t runEntries = kFirstRunEntries;

    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable runDone;
    std::deque<std::unique_ptr<Run>> runs;
    std::uint64_t front = 0;      // the number of the run at runs.front()
    std::uint64_t nextClaim = 0;  // the number of the first run not claimed
    unsigned idle = 0;
    bool callerWaiting = false;
    bool stopping = false;
    std::vector<std::thread> threads;
};

OrderedLister::OrderedLister(unsigned jobs, Render render, Write write)
    : m_impl(std::make_unique<Impl>(jobs, std::move(render), std::move(write))) {}

OrderedLister::~OrderedLister() = default;

void OrderedLister::AddFile(FileToList file) {
    m_impl->Add(ListEntry{false, {}, std::move(file)});
}

void OrderedLister::AddSlice(FolderSlice slice) {
    ListEntry entry;
    entry.slice = std::move(slice);
    m_impl->Add(std::move(entry));
}

void OrderedLister::AddProblem(std::string message) {
    m_impl->Add(ListEntry{true, std::move(message), {}});
}

void OrderedLister::Flush() {
    if (!m_impl->onCaller) m_impl->Queue();
}

void OrderedLister::Drain() {
    if (!m_impl->onCaller) m_impl->Drain();
}

}  // namespace fennix::lister
