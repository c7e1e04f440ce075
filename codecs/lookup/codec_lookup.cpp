/*
 * Queues look-ups for one background thread and hands each caller a handle to a shared answer
 * slot. The first request starts the thread, which builds the registry and then serves the queue
 * in order. The mutex guards the queue, the flags, the registry pointer and the error text, while
 * the factory and the look-ups run outside it, so callers don't wait for them. An answer passes to
 * its reader through the slot's atomic flag alone, without the mutex.
 */
#include "codecs/lookup/codec_lookup.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace fennix::codecs {

struct CodecAnswer::State {
    std::atomic<bool> ready{false};
    CodecInfo info;  // written once, before `ready`
};

// The acquire load pairs with the release store in Run: a reader that sees `ready` as true also
// sees the whole of `info`.
const CodecInfo* CodecAnswer::Get() const {
    return m_state && m_state->ready.load(std::memory_order_acquire) ? &m_state->info : nullptr;
}

namespace {

struct Request {
    StreamInfo stream;
    std::shared_ptr<CodecAnswer::State> answer;
};

}  // namespace

struct CodecLookup::Shared {
    explicit Shared(Factory made) : factory(std::move(made)) {}

    // The thread's loop; it holds `self` so that the state outlives an
    // owner that gave up waiting for it.
    static void Run(std::shared_ptr<Shared> self);

    Factory factory;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request> requests;
    bool stopping = false;
    bool busy = false;  // in the factory or in a look-up, which may never return
    std::unique_ptr<CodecRegistry> registry;  // set once, on the thread
    std::string error;
    std::thread thread;
};

CodecLookup::CodecLookup(Factory factory)
    : m_shared(std::make_shared<Shared>(std::move(factory))) {}

CodecLookup::~CodecLookup() {
    std::thread thread;
    bool busy = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        busy = m_shared->busy;
        // Moved out under the lock so that Shared no longer holds a joinable thread: if a detached
        // Run drops the last reference, destroying a joinable std::thread would terminate the
        // program.
        thread = std::move(m_shared->thread);
    }
    m_shared->wake.notify_all();
    if (!thread.joinable()) return;
    // An idle thread ends at once; a busy one is left to end on its own.
    if (busy) {
        thread.detach();
    } else {
        thread.join();
    }
}

CodecAnswer CodecLookup::Describe(const StreamInfo& stream) {
    auto state = std::make_shared<CodecAnswer::State>();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->requests.push_back({stream, state});
        // Checked under the lock, so that two first callers can't both start a thread. The thread
        // gets its own shared_ptr to the state.
        if (!m_shared->thread.joinable()) m_shared->thread = std::thread(&Shared::Run, m_shared);
    }
    m_shared->wake.notify_one();
    return CodecAnswer(std::move(state));
}

bool CodecLookup::RequestInstall(const CodecInfo& info, std::function<void(InstallOutcome)> done) {
    // The raw pointer stays valid after the lock is released, because the registry is set once and
    // not replaced while Shared lives.
    CodecRegistry* registry = nullptr;
    {
        std::lock_guard lock(m_shared->mutex);
        registry = m_shared->registry.get();
    }
    return registry != nullptr && registry->RequestInstall(info, std::move(done));
}

std::string CodecLookup::Error() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

void CodecLookup::Shared::Run(std::shared_ptr<Shared> self) {
    {
        std::lock_guard lock(self->mutex);
        if (self->stopping) return;
        self->busy = true;
    }
    Result<std::unique_ptr<CodecRegistry>> made = self->factory();
    // Taken before the move below; moving the unique_ptr leaves the registry at the same address.
    CodecRegistry* registry = made ? made->get() : nullptr;
    {
        std::lock_guard lock(self->mutex);
        if (made) self->registry = std::move(*made);
        self->error = registry == nullptr ? made.Message() : "";
        self->busy = false;
    }
    for (;;) {
        Request request;
        {
            std::unique_lock lock(self->mutex);
            self->wake.wait(lock, [&] { return self->stopping || !self->requests.empty(); });
            // Stopping wins over waiting requests: those still queued are dropped and their
            // answers stay not ready.
            if (self->stopping) return;
            request = std::move(self->requests.front());
            self->requests.pop_front();
            self->busy = true;
        }
        CodecInfo info;
        try {
            if (registry != nullptr) info = registry->Describe(request.stream);
        } catch (...) {
            // A look-up that throws still gives an answer, an empty one, and the thread goes on to
            // the next request.
            info = CodecInfo{};
        }
        request.answer->info = std::move(info);
        request.answer->ready.store(true, std::memory_order_release);
        std::lock_guard lock(self->mutex);
        self->busy = false;
    }
}

}  // namespace fennix::codecs
