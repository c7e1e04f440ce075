#include "codecs/cache/cached_codec_registry.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "codecs/cache/answer_record.h"
#include "codecs/cache/cache_file.h"
#include "codecs/facts/caps_fields.h"
#include "codecs/facts/jpeg2000_sampling.h"
#include "codecs/knowledge/stream_naming.h"

namespace fennix::codecs {

namespace {

// The table's names over an answer: always today's table, whatever the
// cache was written with.
void Name(const StreamInfo& stream, CodecInfo& info) {
    const StreamNaming naming = NameStream(stream);
    if (naming.entry == nullptr) return;
    info.name = naming.name;
    info.handlerName = naming.handlerName;
    info.codecId = naming.entry->id;
    info.codeReversed = naming.reversed;
}

}  // namespace

std::string FormatKey(const StreamInfo& stream) {
    const StreamFormat& f = stream.format;
    std::string key;
    key.reserve(96);
    const auto add = [&key](std::uint64_t value) {
        char text[20];
        key.append(text, std::to_chars(text, text + sizeof text, value, 16).ptr);
        key += '.';
    };
    add(stream.fccType);
    add(stream.fccHandler);
    add(static_cast<unsigned>(f.kind));
    if (f.kind == FormatKind::kVideo) {
        add(f.video.compression);
        add(f.video.bitCount);
        add(f.video.planes);
        key += f.Extra().empty() ? '0' : 'x';
    } else if (f.kind == FormatKind::kAudio) {
        const AudioFormat& a = f.audio;
        add(a.formatTag);
        add(a.channels);
        add(a.samplesPerSec);
        add(a.blockAlign);
        add(a.bitsPerSample);
        key += f.Extra().empty() ? '0' : 'x';
        if (a.extensible)
            for (const std::uint8_t byte : a.extensible->subFormat) add(byte);
    }
    // An MP4 or Matroska track is its container's codec code, whatever the made format says.
    if (stream.track) {
        const TrackInfo& t = *stream.track;
        key += "track." + std::string(ContainerName(t.container)) + "." + t.codec + ".";
        add(t.objectType);
        key += t.wrapsAviFormat ? "avi" : "own";
        // MPEG-TS/PS: a stream type such as 0x06 names its codec only with its sub-code.
        if (!t.subCode.empty()) key += "." + t.subCode;
        // JPEG 2000: which decoders start on it hangs on its planes' sampling.
        if (t.codec == "mjp2")
            key += ".j2k." + facts::Jpeg2000Sampling(stream.firstFrame) +
                   (facts::Jpeg2000EntryStatesColour(t) ? ".colour" : "");
    }
    // The profile, level and depth in the caps decide which decoders take it.
    key += facts::CapsFieldsKey(facts::CapsFieldsOf(stream));
    return key;
}

CachedCodecRegistry::CachedCodecRegistry(Factory backend, Identity identity, std::string cacheName)
    : m_factory(std::move(backend)),
      m_identity(std::move(identity)),
      m_cacheName(std::move(cacheName)) {}

CachedCodecRegistry::~CachedCodecRegistry() {
    Save();
}

CodecRegistry* CachedCodecRegistry::Backend() {
    std::call_once(m_made, [this] {
        Result<std::unique_ptr<CodecRegistry>> made = m_factory();
        std::lock_guard lock(m_mutex);
        if (made) m_backend = std::move(*made);
        if (!m_backend)
            m_problem =
                made.Message().empty() ? "the codec registry did not start" : made.Message();
    });
    return m_backend.get();
}

Result<void> CachedCodecRegistry::DecoderSearch() const {
    std::lock_guard lock(m_mutex);
    if (m_problem.empty()) return {};
    return Failure(m_problem);
}

void CachedCodecRegistry::Load() {
    if (m_loaded) return;
    m_loaded = true;
    const std::string identity = m_identity ? m_identity() : "";
    if (identity.empty()) return;
    const std::string registry = Digest(identity);
    if (const auto lines = ReadCacheFile(m_cacheName, identity)) {
        for (const std::string& line : *lines) {
            std::optional<AnswerRecord> record = ParseAnswerRecord(line);
            if (record && record->registry == registry)
                m_answers.emplace(std::move(record->formatKey), Answer{std::move(record->info)});
        }
    }
}

CodecInfo CachedCodecRegistry::Describe(const StreamInfo& stream) {
    const std::string key = FormatKey(stream);
    {
        std::lock_guard lock(m_mutex);
        Load();
        if (const auto found = m_answers.find(key); found != m_answers.end()) {
            // The key holds every code the names depend on: named once, they hold.
            Answer& answer = found->second;
            if (!answer.named) {
                Name(stream, answer.info);
                answer.named = true;
            }
            return answer.info;
        }
    }
    CodecRegistry* backend = Backend();
    if (backend == nullptr) {
        // Names need no codec library; only the decoders stay unknown.
        CodecInfo info;
        Name(stream, info);
        const StreamNaming naming = NameStream(stream);
        if (naming.entry != nullptr && naming.entry->uncompressed) info.needsDecoder = false;
        info.searched = false;
        return info;
    }
    CodecInfo info;
    {
        std::lock_guard backendLock(m_backendMutex);
        info = backend->Describe(stream);
    }
    Name(stream, info);
    // Without the package data the answer lacks its package: asked again next run.
    if (info.searched && info.packageProblem.empty()) {
        std::lock_guard lock(m_mutex);
        m_answers.insert_or_assign(key, Answer{info, true});
        m_changed = true;
    }
    return info;
}

bool CachedCodecRegistry::RequestInstall(const CodecInfo& info,
                                         std::function<void(InstallOutcome)> done) {
    CodecRegistry* backend = Backend();
    if (backend == nullptr) return false;
    {
        // Whatever the installer brings, this run's answers are no longer sure.
        std::lock_guard lock(m_mutex);
        m_answers.clear();
        m_changed = false;
    }
    return backend->RequestInstall(info, std::move(done));
}

void CachedCodecRegistry::Save() {
    std::vector<AnswerRecord> answers;
    {
        std::lock_guard lock(m_mutex);
        if (!m_changed || !m_identity) return;
        m_changed = false;
        for (const auto& [key, answer] : m_answers) answers.push_back({key, "", answer.info});
    }
    const std::string identity = m_identity();
    if (identity.empty()) return;
    std::vector<std::string> lines;
    for (AnswerRecord& answer : answers) {
        answer.registry = Digest(identity);
        lines.push_back(FormatAnswerRecord(answer));
    }
    std::sort(lines.begin(), lines.end());
    WriteCacheFile(m_cacheName, identity, lines);
}

}  // namespace fennix::codecs
