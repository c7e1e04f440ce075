#include "codecs/cache/cached_codec_registry.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <vector>

#include "codecs/cache/cache_file.h"
#include "codecs/facts/caps_fields.h"
#include "codecs/knowledge/stream_naming.h"

namespace fennix::codecs {

namespace {

constexpr std::size_t kFixedFields = 15;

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
    }
    // The profile, level and depth in the caps decide which decoders take it.
    key += facts::CapsFieldsKey(facts::CapsFieldsOf(stream));
    return key;
}

std::string AnswerRecord(const std::string& key, const CodecInfo& info) {
    const std::vector<std::string> fields = {
        key,
        info.name,
        info.handlerName,
        info.codecId,
        info.codeReversed ? "1" : "0",
        info.needsDecoder ? "1" : "0",
        info.rawReadable ? "1" : "0",
        info.canInstall ? "1" : "0",
        info.package,
        info.installRequest,
        std::to_string(static_cast<int>(info.missing)),
        info.missingElement,
        info.storeExtension,
        "-",
        std::to_string(info.decoders.size()),
    };
    std::string out;
    for (const std::string& field : fields) out += (out.empty() ? "" : "\t") + EscapeField(field);
    for (const Decoder& d : info.decoders)
        for (const std::string* field : {&d.element, &d.plugin, &d.source, &d.parser})
            out += "\t" + EscapeField(*field);
    return out;
}

bool ParseAnswerRecord(const std::string& record, std::string& key, CodecInfo& info) {
    const std::vector<std::string> f = SplitFields(record);
    if (f.size() < kFixedFields) return false;
    const std::size_t count = std::strtoul(f[14].c_str(), nullptr, 10);
    if (count > 1000 || f.size() != kFixedFields + 4 * count) return false;
    const int missing = std::atoi(f[10].c_str());
    if (missing < 0 || missing > static_cast<int>(Missing::kReader)) return false;
    info = CodecInfo{};
    key = f[0];
    info.name = f[1];
    info.handlerName = f[2];
    info.codecId = f[3];
    info.codeReversed = f[4] == "1";
    info.needsDecoder = f[5] == "1";
    info.rawReadable = f[6] == "1";
    info.canInstall = f[7] == "1";
    info.package = f[8];
    info.installRequest = f[9];
    info.missing = static_cast<Missing>(missing);
    info.missingElement = f[11];
    info.storeExtension = f[12];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kFixedFields + 4 * i;
        info.decoders.push_back({f[at], f[at + 1], f[at + 2], f[at + 3]});
    }
    return true;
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
        std::string error;
        std::unique_ptr<CodecRegistry> made = m_factory(error);
        std::lock_guard lock(m_mutex);
        m_backend = std::move(made);
        if (!m_backend) m_problem = error.empty() ? "the codec registry did not start" : error;
    });
    return m_backend.get();
}

std::string CachedCodecRegistry::Problem() const {
    std::lock_guard lock(m_mutex);
    return m_problem;
}

void CachedCodecRegistry::Load() {
    if (m_loaded) return;
    m_loaded = true;
    const std::string identity = m_identity ? m_identity() : "";
    if (identity.empty()) return;
    if (const auto records = ReadCacheFile(m_cacheName, identity)) {
        for (const std::string& record : *records) {
            std::string key;
            CodecInfo info;
            if (ParseAnswerRecord(record, key, info))
                m_answers.emplace(key, Answer{std::move(info)});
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
    CodecInfo info = backend->Describe(stream);
    Name(stream, info);
    if (info.searched) {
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
    std::vector<std::string> records;
    {
        std::lock_guard lock(m_mutex);
        if (!m_changed || !m_identity) return;
        m_changed = false;
        for (const auto& [key, answer] : m_answers)
            records.push_back(AnswerRecord(key, answer.info));
        std::sort(records.begin(), records.end());
    }
    if (const std::string identity = m_identity(); !identity.empty())
        WriteCacheFile(m_cacheName, identity, records);
}

}  // namespace fennix::codecs
