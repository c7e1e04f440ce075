/*
 * Answers codec queries on one worker thread, which the first Describe starts. Describe queues the
 * stream with a promise and hands back the matching future; Run builds the registry, then takes
 * requests in order and fulfils their promises. m_mutex guards the queue, the stop flag, the
 * registry pointer and the error text, and m_wake tells the worker of new work or of the stop.
 */
#include "codecs/codec_lookup.h"

#include <utility>

namespace fennix::codecs {

CodecLookup::CodecLookup(Factory factory) : m_factory(std::move(factory)) {}

// Setting the flag under the mutex keeps the worker from missing it between testing its condition
// and going to sleep. Requests still queued are dropped, so their futures report a broken promise.
CodecLookup::~CodecLookup() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

std::shared_future<CodecInfo> CodecLookup::Describe(const AviStreamInfo& stream) {
    Request request{stream, {}};
    std::shared_future<CodecInfo> answer = request.answer.get_future().share();
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
        // Checked under the lock, so two first callers cannot both start a thread.
        if (!m_thread.joinable()) m_thread = std::thread(&CodecLookup::Run, this);
    }
    m_wake.notify_one();
    return answer;
}

bool CodecLookup::RequestInstall(const CodecInfo& info, std::function<void(InstallOutcome)> done) {
    CodecRegistry* registry = nullptr;
    {
        std::lock_guard lock(m_mutex);
        registry = m_registry.get();
    }
    return registry != nullptr && registry->RequestInstall(info, std::move(done));
}

std::string CodecLookup::Error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void CodecLookup::Run() {
    std::string error;
    std::unique_ptr<CodecRegistry> made = m_factory(error);
    // The plain pointer can be used without the lock, because m_registry is not assigned again
    // after this.
    CodecRegistry* registry = made.get();
    {
        std::lock_guard lock(m_mutex);
        m_registry = std::move(made);
        m_error = registry == nullptr ? error : "";
    }
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
            if (m_stopping) return;
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        // An exception that left the thread function would end the program; here it travels to the
        // caller's future.
        try {
            request.answer.set_value(registry != nullptr ? registry->Describe(request.stream)
                                                         : CodecInfo{});
        } catch (...) {
            request.answer.set_exception(std::current_exception());
        }
    }
}

}  // namespace fennix::codecs
