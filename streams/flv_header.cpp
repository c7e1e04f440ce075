#include "streams/flv_header.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "streams/header_reader.h"
#include "streams/packet_streams.h"
#include "streams/track_format.h"

// What is read of an FLV file (numbers big-endian):
//
//   header   "FLV", 1 version, 1 flags (4 audio, 1 video), 4 header size
//   tags     4 previous tag size, then 1 type (8 audio, 9 video, 18 script),
//            3 data size, 3+1 timestamp (ms), 3 stream id, the data
//     audio  4 bits sound format, 2 rate, 1 size, 1 channels; AAC: 1 packet
//            type, then the AudioSpecificConfig
//     video  4 bits frame type, 4 codec id; enhanced (bit 7 set): 4 bits
//            packet type and a FourCC
//     script "onMetaData" and an AMF0 array of its values
// Tags are walked from the first until the audio and video the header
// announces have shown (at most kMaxFlvTags and kHeadScanBytes); the last
// tag, found by the size at the end, gives the duration when no onMetaData does.

namespace fennix {
namespace {

constexpr std::size_t kTagHeader = 11;
constexpr std::size_t kTagBytesRead = 64;
constexpr std::size_t kMaxScriptBytes = 64u << 10;
// Decoder configuration records hold a few parameter sets of tens of bytes.
constexpr std::size_t kMaxFlvConfigBytes = 4096;
constexpr int kMaxAmfDepth = 8;

struct MetaData {
    double duration = 0, framerate = 0, width = 0, height = 0, fileSize = 0;
};

// A bounded AMF0 walk over the onMetaData values; false when it runs off its bytes.
class Amf {
public:
    explicit Amf(std::span<const std::uint8_t> b) : m_b(b) {}

    bool Value(MetaData& meta, const std::string& key, int depth) {
        if (depth > kMaxAmfDepth || m_at >= m_b.size()) return false;
        const std::uint8_t type = m_b[m_at++];
        switch (type) {
            case 0: {  // number
                if (m_b.size() - m_at < 8) return false;
                const std::uint64_t bits = LoadBe64(&m_b[m_at]);
                double v = 0;
                std::memcpy(&v, &bits, sizeof v);
                m_at += 8;
                if (!std::isfinite(v) || v < 0) return true;
                if (key == "duration") meta.duration = v;
                if (key == "framerate") meta.framerate = v;
                if (key == "width") meta.width = v;
                if (key == "height") meta.height = v;
                if (key == "filesize") meta.fileSize = v;
                return true;
            }
            case 1:  // boolean
                return Skip(1);
            case 2:  // string
                return String() != std::nullopt;
            case 3:  // object
                return Members(meta, depth);
            case 8:  // ECMA array: 4 count, then members as an object's
                return Skip(4) && Members(meta, depth);
            case 10: {  // strict array
                if (m_b.size() - m_at < 4) return false;
                const std::uint32_t count = LoadBe32(&m_b[m_at]);
                m_at += 4;
                for (std::uint32_t i = 0; i < count; ++i)
                    if (!Value(meta, "", depth + 1)) return false;
                return true;
            }
            case 11:  // date
                return Skip(10);
            case 12: {  // long string
                if (m_b.size() - m_at < 4) return false;
                return Skip(4 + std::size_t(LoadBe32(&m_b[m_at])));
            }
            case 5:  // null
            case 6:  // undefined
                return true;
            default:
                return false;
        }
    }

    std::optional<std::string> String() {
        if (m_b.size() - m_at < 2) return std::nullopt;
        const std::size_t length = LoadBe16(&m_b[m_at]);
        if (m_b.size() - m_at - 2 < length) return std::nullopt;
        std::string text(m_b.begin() + std::ptrdiff_t(m_at + 2),
                         m_b.begin() + std::ptrdiff_t(m_at + 2 + length));
        m_at += 2 + length;
        return text;
    }

    bool Type(std::uint8_t type) {
        if (m_at >= m_b.size() || m_b[m_at] != type) return false;
        ++m_at;
        return true;
    }

private:
    bool Skip(std::size_t n) {
        if (m_b.size() - m_at < n) return false;
        m_at += n;
        return true;
    }

    // key/value pairs up to the empty key and the end marker 9.
    bool Members(MetaData& meta, int depth) {
        for (;;) {
            const std::optional<std::string> key = String();
            if (!key) return false;
            if (key->empty()) return Type(9);
            if (!Value(meta, *key, depth + 1)) return false;
        }
    }

    std::span<const std::uint8_t> m_b;
    std::size_t m_at = 0;
};

class FlvReader {
public:
    FlvReader(ByteSource& source, MediaHeader& header)
        : m_reads(source, header.refusal), m_header(header) {}
    // The walk, with a read the system failed anywhere as its refusal.
    ReadStatus Finish() { return m_reads.Finish(Parse(), "the file"); }

private:
    ReadStatus Parse();
    // Walks the tags from `at` until each stream the header names has shown
    // its first; `at` is left where the walk stopped, `declared` past a tag
    // that the file cuts.
    ReadStatus WalkTags(bool wantAudio, bool wantVideo, std::uint64_t& at, std::uint64_t& declared);
    // The streams found, with the length and frame size of onMetaData.
    void AddStreams(std::uint64_t at, std::uint64_t declared);

    void Audio(std::span<const std::uint8_t> d);
    void Video(std::span<const std::uint8_t> d, std::uint64_t at, std::uint32_t size);
    void Script(std::uint64_t at, std::uint32_t size);
    std::optional<std::uint32_t> LastTimestamp();

    HeaderReader m_reads;
    MediaHeader& m_header;
    bool m_audio = false, m_video = false;
    std::vector<StreamInfo> m_found;  // in the order of their first tags, as players number them
    MetaData m_meta;
};

ReadStatus FlvReader::Parse() {
    const std::uint64_t size = m_reads.FileSize();
    std::array<std::uint8_t, 9> h{};
    if (size < h.size() || !m_reads.Read(0, h, size))
        return m_reads.Refuse(ReadStatus::kRefused, "no FLV header", 0);
    if (h[0] != 'F' || h[1] != 'L' || h[2] != 'V')
        return m_reads.Refuse(ReadStatus::kRefused, "no FLV header", 0);
    const std::uint32_t headerSize = LoadBe32(&h[5]);
    if (headerSize < 9) return m_reads.Refuse(ReadStatus::kRefused, "FLV header size below 9", 5);
    std::uint64_t at = std::uint64_t{headerSize} + 4;
    std::uint64_t declared = size;
    if (const ReadStatus walked = WalkTags((h[4] & 4) != 0, (h[4] & 1) != 0, at, declared);
        walked != ReadStatus::kOk)
        return walked;
    AddStreams(at, declared);
    return ReadStatus::kOk;
}

ReadStatus FlvReader::WalkTags(bool wantAudio, bool wantVideo, std::uint64_t& at,
                               std::uint64_t& declared) {
    const std::uint64_t size = m_reads.FileSize();
    std::array<std::uint8_t, kTagHeader + kTagBytesRead> t{};
    for (int n = 0; n < kMaxFlvTags && at < kHeadScanBytes; ++n) {
        if ((!wantAudio || m_audio) && (!wantVideo || m_video) && n > 0) break;
        if (size - std::min(size, at) < kTagHeader) break;
        if (!m_reads.Read(at, std::span(t).first(kTagHeader),
                          std::min(size, at + kReadWindowBytes)))
            return m_reads.RefuseRead("a tag header", at);
        const std::uint8_t type = t[0] & 0x1F;
        const std::uint32_t dataSize = std::uint32_t(t[1] << 16 | t[2] << 8 | t[3]);
        const std::uint64_t end = at + kTagHeader + dataSize;
        if (type != 8 && type != 9 && type != 18)
            return m_reads.Refuse(ReadStatus::kRefused,
                                  "tag of unknown type " + std::to_string(type), at);
        if (end + 4 > size) {
            declared = end + 4;  // cut inside this tag
            break;
        }
        const std::size_t n2 = std::min<std::size_t>(dataSize, kTagBytesRead);
        if (!m_reads.Read(at + kTagHeader, std::span(t).subspan(kTagHeader, n2), end))
            return m_reads.RefuseRead("a tag", at);
        const std::span<const std::uint8_t> data(t.data() + kTagHeader, n2);
        if (type == 8 && !m_audio && dataSize > 0) Audio(data);
        if (type == 9 && !m_video && dataSize > 0) Video(data, at + kTagHeader, dataSize);
        if (type == 18) Script(at + kTagHeader, dataSize);
        at = end + 4;
    }
    return ReadStatus::kOk;
}

void FlvReader::AddStreams(std::uint64_t at, std::uint64_t declared) {
    FileHealth& health = m_header.health;
    const std::uint64_t size = m_reads.FileSize();
    std::uint64_t durationMs = std::uint64_t(std::llround(std::min(m_meta.duration, 4e6) * 1000));
    const std::optional<std::uint32_t> last = LastTimestamp();
    if (durationMs == 0 && last) durationMs = *last;
    // onMetaData's filesize is the only size an FLV declares; without it, a
    // last tag size that names no tag says the file stops inside a tag.
    if (m_meta.fileSize >= 1 && m_meta.fileSize < 1e15)
        declared = std::max(declared, std::uint64_t(m_meta.fileSize));
    else if (!last && declared == size && at < size)
        declared = size + 1;
    for (StreamInfo& info : m_found) {
        info.rate = 1000;
        info.scale = 1;
        info.length = std::uint32_t(std::min<std::uint64_t>(durationMs, 0xFFFFFFFF));
        if (info.fccType == kVideoKind && m_meta.width > 0 && m_meta.width < 65536 &&
            m_meta.height < 65536)
            info.format =
                TrackVideoFormat(0, std::uint64_t(m_meta.width), std::uint64_t(m_meta.height), 0);
        m_header.streams.push_back(std::move(info));
        ++health.trackCount;
    }
    health.declaredSize = declared;
    health.cutShort = declared > size;
}

std::optional<std::uint32_t> FlvReader::LastTimestamp() {
    const std::uint64_t size = m_reads.FileSize();
    std::array<std::uint8_t, kTagHeader> t{};
    if (size < 4 + kTagHeader || !m_reads.Read(size - 4, std::span(t).first(4), size))
        return std::nullopt;
    const std::uint32_t previous = LoadBe32(t.data());
    if (previous < kTagHeader || previous > size - 4) return std::nullopt;
    const std::uint64_t at = size - 4 - previous;
    if (!m_reads.Read(at, t, size)) return std::nullopt;
    const std::uint8_t type = t[0] & 0x1F;
    if ((type != 8 && type != 9) ||
        std::uint32_t(t[1] << 16 | t[2] << 8 | t[3]) + kTagHeader != previous)
        return std::nullopt;
    return std::uint32_t(t[4] << 16 | t[5] << 8 | t[6]) | std::uint32_t(t[7]) << 24;
}

void FlvReader::Audio(std::span<const std::uint8_t> d) {
    const unsigned format = d[0] >> 4;
    StreamInfo info = NewTrack(Container::kFlv, kAudioKind, std::to_string(format));
    constexpr std::uint32_t kRates[] = {5512, 11025, 22050, 44100};
    std::uint32_t rate = kRates[(d[0] >> 2) & 3];
    std::uint32_t channels = (d[0] & 1) + 1u;
    const std::uint32_t bits = (d[0] & 2) != 0 ? 16 : 8;
    // Nellymoser's 8 and 16 kHz forms, Speex and MP3 8 kHz name their rate.
    if (format == 5 || format == 14) rate = 8000;
    if (format == 4 || format == 11) rate = 16000;
    if (format == 11) channels = 1;
    if (format == 10 && d.size() >= 4 && d[1] == 0) {
        // AudioSpecificConfig: 5 bits object type, 4 rate index, 4 channels.
        constexpr std::uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                               22050, 16000, 12000, 11025, 8000,  7350};
        const unsigned index = unsigned((d[2] & 7) << 1 | d[3] >> 7);
        if (index < 13) rate = kAacRates[index];
        const unsigned layout = (d[3] >> 3) & 15;
        if (layout >= 1 && layout <= 7) channels = layout == 7 ? 8 : layout;
        info.track->audioObjectType = std::uint8_t(d[2] >> 3);
    }
    info.format = TrackAudioFormat(channels, rate, format == 10 ? 0 : bits);
    m_audio = true;
    m_found.push_back(std::move(info));
}

void FlvReader::Video(std::span<const std::uint8_t> d, std::uint64_t at, std::uint32_t size) {
    std::string code = std::to_string(d[0] & 15);
    // The packet that holds the decoder configuration record: AVC's sequence
    // header (packet type 0 after the codec id), enhanced FLV's SequenceStart.
    bool sequenceStart = code == "7" && d.size() >= 2 && d[1] == 0;
    if ((d[0] & 0x80) != 0) {
        // Enhanced FLV: the codec is a FourCC after the first byte.
        if (d.size() < 5) return;
        code.assign(d.begin() + 1, d.begin() + 5);
        sequenceStart = (d[0] & 0x0F) == 0;
    }
    StreamInfo info = NewTrack(Container::kFlv, kVideoKind, code);
    // The record follows 5 bytes: AVC's codec id, packet type and composition
    // time, or enhanced FLV's packet type and FourCC.
    const char* record = code == "7" || code == "avc1" ? "avcC"
                         : code == "hvc1"              ? "hvcC"
                         : code == "av01"              ? "av1C"
                         : code == "vp09"              ? "vpcC"
                                                       : nullptr;
    if (sequenceStart && record != nullptr && size > 5) {
        std::vector<std::uint8_t> config(std::min<std::size_t>(size - 5, kMaxFlvConfigBytes));
        if (m_reads.Read(at + 5, config, at + size)) {
            info.track->configType = record;
            info.track->config = std::move(config);
        }
    }
    std::uint32_t width = 0, height = 0;
    if (code == "2" && d.size() >= 9) {
        // Sorenson H.263: 17 bits start code, 5 version, 8 temporal ref, 3 size code.
        const std::uint64_t bits = LoadBe64(&d[1]);
        const unsigned sizeCode = unsigned(bits >> 31) & 7;
        constexpr std::uint32_t kSizes[][2] = {{0, 0},    {0, 0},     {352, 288}, {176, 144},
                                               {128, 96}, {320, 240}, {160, 120}, {0, 0}};
        if (sizeCode == 0) {
            width = std::uint32_t(bits >> 23) & 0xFF;
            height = std::uint32_t(bits >> 15) & 0xFF;
        } else if (sizeCode == 1 && d.size() >= 10) {
            // The height's last bit lies in the ninth byte.
            width = std::uint32_t(bits >> 15) & 0xFFFF;
            height = std::uint32_t(bits << 1 | std::uint64_t(d[9] >> 7)) & 0xFFFF;
        } else if (sizeCode > 1) {
            width = kSizes[sizeCode][0];
            height = kSizes[sizeCode][1];
        }
    }
    info.format = TrackVideoFormat(0, width, height, 0);
    m_video = true;
    m_found.push_back(std::move(info));
}

void FlvReader::Script(std::uint64_t at, std::uint32_t size) {
    std::vector<std::uint8_t> b(std::min<std::size_t>(size, kMaxScriptBytes));
    if (!m_reads.Read(at, b, at + size)) return;
    Amf amf(b);
    if (!amf.Type(2)) return;
    const std::optional<std::string> name = amf.String();
    if (name != "onMetaData") return;
    MetaData meta;
    amf.Value(meta, "", 0);
    m_meta = meta;
}

}  // namespace

bool LooksLikeFlv(std::span<const std::uint8_t> head) {
    return head.size() >= 9 && head[0] == 'F' && head[1] == 'L' && head[2] == 'V' && head[3] == 1;
}

ReadStatus ParseFlvHeader(ByteSource& source, MediaHeader& header) {
    header = MediaHeader{};
    header.health.container = Container::kFlv;
    header.health.actualSize = source.Size();
    FlvReader reader(source, header);
    const ReadStatus status = reader.Finish();
    if (status != ReadStatus::kOk) header.streams.clear();
    return status;
}

}  // namespace fennix
