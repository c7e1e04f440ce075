// Codec look-ups on a thread of their own: the first one builds the system's
// registry (a cold GStreamer registry takes a noticeable moment), and a
// window must not wait for it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

// One look-up's answer, which the look-up thread fills in; copies share it.
class CodecAnswer {
public:
    CodecAnswer() = default;  // one that never comes

    // The answer once it is there (an empty CodecInfo when the look-up
    // failed), nullptr until then; it lives as long as this handle's copies.
    const CodecInfo* Get() const;
    bool Ready() const { return Get() != nullptr; }

    struct State;

private:
    friend class CodecLookup;
    explicit CodecAnswer(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

class CodecLookup {
public:
    using Factory = std::function<Result<std::unique_ptr<CodecRegistry>>()>;

    // The registry is made by `factory` on the look-up thread, at the first request.
    explicit CodecLookup(Factory factory = CreateSystemCodecRegistry);
    // Never waits for a look-up under way: one that never returns (a plugin
    // that hangs while the registry is built) keeps its thread, and the
    // registry, until the process ends, and its answer never comes.
    ~CodecLookup();
    CodecLookup(const CodecLookup&) = delete;
    CodecLookup& operator=(const CodecLookup&) = delete;

    // The answer for `stream`, ready when the thread gets to it; an empty
    // CodecInfo (nothing known) when there is no registry.
    CodecAnswer Describe(const StreamInfo& stream);

    // Forwards to the registry once it exists; false before that or when it
    // cannot start an installer.
    bool RequestInstall(const CodecInfo& info, std::function<void(InstallOutcome)> done);

    // Why there is no registry, once the thread has tried; "" otherwise.
    std::string Error() const;

private:
    // What the thread shares with us, and keeps alive when we are gone first.
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace fennix::codecs
