// Codec answers kept between runs and within one: names come from our own
// table at once; what the platform's registry says of a format (its
// decoders, a package) is asked once per distinct format, and kept in a
// small cache file keyed by the registry's identity, so that a warm run
// never starts the platform's codec libraries at all.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

class CachedCodecRegistry final : public CodecRegistry {
public:
    using Factory = std::function<Result<std::unique_ptr<CodecRegistry>>()>;
    using Identity = std::function<std::string()>;

    // `backend` is made at the first answer the cache lacks; `identity` says
    // which registry the answers hold for ("" keeps them for this run only),
    // asked again before saving, since starting the backend may rebuild its
    // registry; `cacheName` is the file's name in the cache folder.
    CachedCodecRegistry(Factory backend, Identity identity, std::string cacheName);
    ~CachedCodecRegistry() override;
    CachedCodecRegistry(const CachedCodecRegistry&) = delete;
    CachedCodecRegistry& operator=(const CachedCodecRegistry&) = delete;

    CodecInfo Describe(const StreamInfo& stream) override;
    bool RequestInstall(const CodecInfo& info, std::function<void(InstallOutcome)> done) override;

    // A failure that says why the platform's registry could not be made, once it was tried.
    Result<void> DecoderSearch() const override;
    // Kept answers are served side by side; the backend is asked one call at a time.
    bool DescribesConcurrently() const override { return true; }

    // Writes the answers learnt in this run (the destructor does it too).
    void Save();

private:
    CodecRegistry* Backend();

    void Load();

    const Factory m_factory;
    const Identity m_identity;
    const std::string m_cacheName;
    // Installs are asked from the UI thread while answers come on the
    // look-up thread: the answers and the backend's making are guarded.
    mutable std::mutex m_mutex;
    std::mutex m_backendMutex;  // the backend's calls, one at a time
    std::once_flag m_made;
    std::unique_ptr<CodecRegistry> m_backend;
    std::string m_problem;
    bool m_loaded = false;   // the cache file has been read
    bool m_changed = false;  // answers the file lacks
    struct Answer {
        CodecInfo info;
        bool named = false;  // today's table's names are in it (a file's may be older)
    };
    std::unordered_map<std::string, Answer> m_answers;  // by FormatKey
};

// What decides a format's answer: the codes and the fields decoders look at
// (not the frame size nor the codec data's bytes), as one text.
std::string FormatKey(const StreamInfo& stream);

}  // namespace fennix::codecs
