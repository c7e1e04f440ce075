#include "lister/ordered_lister.h"

namespace fennix::lister {

namespace {

constexpr unsigned kSlotsPerWorker = 16;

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
        if (!slot.isProblem) slot.item.listing = ListFile(m_service, slot.file);
        m_sink(slot.item);
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        if (m_added - m_delivered == m_slots.size()) {
            lock.unlock();
            DeliverReady(true);
            lock.lock();
        }
        m_slots[m_added % m_slots.size()] = std::move(slot);
        ++m_added;
        // Workers start with the second file, so a single file is read at once.
        if (m_workers.size() < m_jobs && m_added > 1) {
            m_workers.emplace_back([this] { Work(); });
        }
    }
    m_workReady.notify_one();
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
            if (!slot.isProblem) slot.item.listing = ListFile(m_service, slot.file);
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
    if (wait) {
        m_itemDone.wait(lock, [this] {
            return m_delivered == m_added || m_slots[m_delivered % m_slots.size()].done;
        });
    }
    while (m_delivered < m_added) {
        Slot& slot = m_slots[m_delivered % m_slots.size()];
        if (!slot.done) break;
        // The sink runs unlocked: the slot is ours until m_delivered moves on.
        lock.unlock();
        m_sink(slot.item);
        slot.item = ListedItem();
        lock.lock();
        ++m_delivered;
    }
}

void OrderedLister::Work() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_workReady.wait(lock, [this] { return m_stopping || m_started < m_added; });
        if (m_started == m_added) return;  // stopping, nothing left
        Slot& slot = m_slots[m_started % m_slots.size()];
        ++m_started;
        if (slot.isProblem) continue;
        lock.unlock();
        FileListing listing = ListFile(m_service, slot.file);
        lock.lock();
        slot.item.listing = std::move(listing);
        slot.done = true;
        m_itemDone.notify_one();
    }
}

}  // namespace fennix::lister
