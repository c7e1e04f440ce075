// Codec look-ups on a thread of their own: the first one builds the system's
// registry (a cold GStreamer registry takes a noticeable moment), and a
// window must not wait for it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "codecs/codec_registry.h"

namespace fennix::codecs {

class CodecLookup {
public:
    using Factory = std::function<std::unique_ptr<CodecRegistry>(std::string& error)>;

    // The registry is made by `factory` on the look-up thread, at the first request.
    explicit CodecLookup(Factory factory = CreateSystemCodecRegistry);
    ~CodecLookup();
    CodecLookup(const CodecLookup&) = delete;
    CodecLookup& operator=(const CodecLookup&) = delete;

    // The answer for `stream`, ready when the thread gets to it; an empty
    // CodecInfo (nothing known) when there is no registry.
    std::shared_future<CodecInfo> Describe(const AviStreamInfo& stream);

    // Forwards to the registry once it exists; false before that or when it
    // cannot start an installer.
    bool RequestInstall(const CodecInfo& info, std::function<void(InstallOutcome)> done);

    // Why there is no registry, once the thread has tried; "" otherwise.
    std::string Error() const;

private:
    struct Request {
        AviStreamInfo stream;
        std::promise<CodecInfo> answer;
    };
    void Run();

    Factory m_factory;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    bool m_stopping = false;
    std::unique_ptr<CodecRegistry> m_registry;  // set once, on the thread
    std::string m_error;
    std::thread m_thread;
};

}  // namespace fennix::codecs
