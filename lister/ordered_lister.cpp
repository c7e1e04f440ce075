#include "lister/ordered_lister.h"

#include <algorithm>
#include <chrono>

namespace fennix::lister {

namespace {

// Room for many files per worker, so that a worker the system pauses for a
// while does not stop the others at once.
constexpr unsigned kSlotsPerWorker = 32;
// Files a worker takes at a time: fewer lock rounds and wake-ups per file.
constexpr std::uint64_t kMaxBatch = 8;
// Files waiting before an idle worker is woken for them.
constexpr std::uint64_t kWakeAt = 8;
// How long the head file may keep the others waiting before it is read again.
constexpr std::chrono::milliseconds kHeadPatience(2);

}  // namespace

OrderedLister::OrderedLister(unsigned jobs, Sink sink)
    : m_jobs(jobs == 0 ? 1 : jobs), m_sink(std::move(sink)), m_slots(m_jobs * kSlotsPerWorker) {}

OrderedLister::~OrderedLister() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workReady.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

void OrderedLister::AddFile(const FileArgument& file) {
    Slot slot;
    slot.file = file;
    Add(std::move(slot));
}

void OrderedLister::AddProblem(const std::string& message) {
    Slot slot;
    slot.isProblem = true;
    slot.item.isProblem = true;
    slot.item.problem = message;
    slot.done = true;
    Add(std::move(slot));
}

void OrderedLister::Add(Slot slot) {
    // One worker: read here, which spares a lone file the cost of a thread.
    if (m_jobs == 1) {
        if (!slot.isProblem) slot.item.listing = ListFile(slot.file);
        m_sink(slot.item);
        return;
    }
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        if (m_added - m_delivered == m_slots.size()) {
            lock.unlock();
            DeliverReady(true);
            lock.lock();
        }
        SlotOf(m_added) = std::move(slot);
        ++m_added;
        // Workers start with the second file, so a single file is read at once.
        if (m_workers.size() < m_jobs && m_added > 1) {
            m_workers.emplace_back([this] { Work(); });
        }
        wake = m_idle > 0 && m_added - m_started >= kWakeAt;
    }
    if (wake) m_workReady.notify_one();
    DeliverReady(false);
}

void OrderedLister::Finish() {
    if (m_jobs == 1) return;
    {
        std::unique_lock lock(m_mutex);
        // A lone file is read here: a thread would cost more than it saves.
        if (m_workers.empty() && m_added == 1 && m_delivered == 0) {
            Slot& slot = m_slots[0];
            m_started = 1;
            lock.unlock();
            if (!slot.isProblem) slot.item.listing = ListFile(slot.file);
            slot.done = true;
        }
    }
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_delivered == m_added) return;
        }
        DeliverReady(true);
    }
}

// Hands over the finished items at the head of the ring; with `wait`, waits
// for the head first.
void OrderedLister::DeliverReady(bool wait) {
    std::unique_lock lock(m_mutex);
    const auto headDone = [this] { return m_delivered == m_added || SlotOf(m_delivered).done; };
    if (wait && !headDone()) {
        // Whatever waits, however little, is worth a worker now.
        if (m_idle > 0) m_workReady.notify_all();
        m_mainWaiting = true;
        if (!m_itemDone.wait_for(lock, kHeadPatience, headDone)) ReadHeadHere(lock);
        m_itemDone.wait(lock, headDone);
        m_mainWaiting = false;
    }
    std::uint64_t end = m_delivered;
    while (end < m_added && SlotOf(end).done) ++end;
    // The sink runs unlocked: these slots are ours until m_delivered moves on.
    lock.unlock();
    for (std::uint64_t i = m_delivered; i < end; ++i) {
        Slot& slot = SlotOf(i);
        m_sink(slot.item);
        slot.item = ListedItem();
    }
    lock.lock();
    m_delivered = end;
}

// A worker that the system has paused holds up every file behind the one it
// reads: the head file is read here too, and the first answer is kept.
void OrderedLister::ReadHeadHere(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t head = m_delivered;
    if (m_started == head) m_started = head + 1;  // not taken yet: no worker will
    const FileArgument file = SlotOf(head).file;
    lock.unlock();
    FileListing listing = ListFile(file);
    lock.lock();
    Slot& slot = SlotOf(head);
    if (!slot.done) {
        slot.item.listing = std::move(listing);
        slot.done = true;
    }
}

void OrderedLister::Work() {
    std::vector<FileArgument> files;
    std::vector<bool> problems;
    std::vector<FileListing> listings;
    std::unique_lock lock(m_mutex);
    while (true) {
        ++m_idle;
        m_workReady.wait(lock, [this] { return m_stopping || m_started < m_added; });
        --m_idle;
        if (m_started == m_added) return;  // stopping, nothing left
        const std::uint64_t waiting = m_added - m_started;
        const std::uint64_t count = std::clamp<std::uint64_t>(waiting / m_jobs, 1, kMaxBatch);
        const std::uint64_t first = m_started;
        m_started += count;
        // Copied: once the main thread has read a slot's file itself, the
        // slot may be handed over and reused while this worker still reads.
        files.clear();
        problems.clear();
        for (std::uint64_t i = first; i < first + count; ++i) {
            files.push_back(SlotOf(i).file);
            problems.push_back(SlotOf(i).isProblem);
        }
        lock.unlock();
        listings.clear();
        for (std::size_t i = 0; i < files.size(); ++i) {
            listings.push_back(problems[i] ? FileListing() : ListFile(files[i]));
        }
        lock.lock();
        for (std::uint64_t i = 0; i < count; ++i) {
            if (first + i < m_delivered) continue;  // handed over already
            Slot& slot = SlotOf(first + i);
            if (slot.done) continue;  // a problem, or read by the main thread first
            slot.item.listing = std::move(listings[static_cast<std::size_t>(i)]);
            slot.done = true;
        }
        if (m_mainWaiting) m_itemDone.notify_one();
    }
}

}  // namespace fennix::lister
