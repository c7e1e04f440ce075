#include "streams/asf_header.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "streams/header_reader.h"
#include "streams/packet_streams.h"

// What is read of an ASF file (numbers little-endian):
//
//   every object   16 GUID, 8 size (header included), then its data
//   Header         4 object count, 2 reserved, then the header objects:
//     File Properties     play duration (100 ns) and preroll (ms)
//     Stream Properties   stream type, type-specific data (WAVEFORMATEX, or
//                         4 width, 4 height, 1, 2 size, BITMAPINFOHEADER),
//                         stream number
//     Header Extension    22 bytes, then Extended Stream Properties (the
//                         stream's language index) and the Language List
//   Data           its header only; then the objects after it (the indexes)

namespace fennix {
namespace {

using Guid = std::array<std::uint8_t, 16>;

// GUIDs as stored: the first three fields little-endian.
constexpr Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kExtendedStreamProperties = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                            0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
constexpr Guid kLanguageList = {0xA9, 0x46, 0x43, 0x7C, 0xE0, 0xEF, 0xFC, 0x4B,
                                0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85};
constexpr Guid kSimpleIndex = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                               0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
constexpr Guid kIndex = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                         0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

constexpr std::size_t kObjectHeader = 24;
constexpr int kMaxHeaderObjects = 1024;
constexpr int kMaxObjectsAfterData = 16;
constexpr std::size_t kMaxLanguages = 128;

struct Object {
    Guid guid{};
    std::uint64_t at = 0, data = 0, end = 0;
    std::uint64_t DataSize() const { return end - data; }
};

std::string FourCcText(std::uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) text.push_back(char((code >> (8 * i)) & 0xFF));
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string TagText(std::uint16_t tag) {
    const char* digits = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text.push_back(digits[(tag >> shift) & 15]);
    return text;
}

class AsfReader {
public:
    AsfReader(ByteSource& source, MediaHeader& header)
        : m_reads(source, header.refusal), m_header(header) {}
    // The walk, with a read the system failed anywhere as its refusal.
    ReadStatus Finish() { return m_reads.Finish(Parse(), "the file"); }

private:
    ReadStatus Parse();

    ReadStatus ReadObject(std::uint64_t at, std::uint64_t bound, const char* parent, Object& o);
    template <typename Visit>
    ReadStatus Children(const Object& parent, std::uint64_t from, const char* name, Visit&& visit);
    ReadStatus HeaderChild(const Object& o);
    ReadStatus StreamProperties(const Object& o);
    ReadStatus Extension(const Object& o);
    bool ReadData(const Object& o, std::uint64_t skip, std::span<std::uint8_t> out) {
        if (o.DataSize() < skip || o.DataSize() - skip < out.size()) return false;
        return m_reads.Read(o.data + skip, out, o.end);
    }
    void AfterHeader(std::uint64_t at);

    HeaderReader m_reads;
    MediaHeader& m_header;
    std::uint64_t m_durationMs = 0;
    std::vector<std::pair<unsigned, unsigned>> m_languageIndex;  // stream number, index
    std::vector<std::string> m_languages;
};

ReadStatus AsfReader::ReadObject(std::uint64_t at, std::uint64_t bound, const char* parent,
                                 Object& o) {
    std::array<std::uint8_t, kObjectHeader> b{};
    if (bound - at < kObjectHeader)
        return m_reads.Refuse(ReadStatus::kRefused, std::string("object header overruns ") + parent,
                              at);
    if (!m_reads.Read(at, b, std::min(bound, at + kReadWindowBytes)))
        return m_reads.RefuseRead("an object header", at);
    std::copy_n(b.begin(), 16, o.guid.begin());
    const std::uint64_t size = LoadLe64(&b[16]);
    if (size < kObjectHeader)
        return m_reads.Refuse(ReadStatus::kRefused, "object size below 24", at);
    if (size > bound - at)
        return m_reads.Refuse(ReadStatus::kRefused, std::string("object overruns ") + parent, at);
    o.at = at;
    o.data = at + kObjectHeader;
    o.end = at + size;
    return ReadStatus::kOk;
}

template <typename Visit>
ReadStatus AsfReader::Children(const Object& parent, std::uint64_t from, const char* name,
                               Visit&& visit) {
    std::uint64_t at = from;
    for (int n = 0; parent.end - at >= kObjectHeader; ++n) {
        if (n == kMaxHeaderObjects)
            return m_reads.Refuse(ReadStatus::kRefused,
                                  std::string("more than 1024 objects in ") + name, at);
        Object child;
        if (const ReadStatus s = ReadObject(at, parent.end, name, child); s != ReadStatus::kOk)
            return s;
        if (const ReadStatus s = visit(child); s != ReadStatus::kOk) return s;
        at = child.end;
    }
    return ReadStatus::kOk;
}

ReadStatus AsfReader::Parse() {
    MediaHeader& header = m_header;
    FileHealth& health = header.health;
    const std::uint64_t size = m_reads.FileSize();
    std::array<std::uint8_t, 30> b{};
    if (size < b.size() || !m_reads.Read(0, b, size))
        return m_reads.Refuse(ReadStatus::kRefused, "no Header Object", 0);
    if (!std::equal(kHeader.begin(), kHeader.end(), b.begin()))
        return m_reads.Refuse(ReadStatus::kRefused, "no Header Object", 0);
    const std::uint64_t headerSize = LoadLe64(&b[16]);
    if (headerSize < b.size())
        return m_reads.Refuse(ReadStatus::kRefused, "Header Object shorter than 30 bytes", 0);
    if (headerSize > size)
        return m_reads.Refuse(ReadStatus::kCutShort, "the file ends inside the Header Object", 0);
    const Object top{kHeader, 0, 30, headerSize};
    if (const ReadStatus s = Children(top, top.data, "the Header Object",
                                      [this](const Object& o) { return HeaderChild(o); });
        s != ReadStatus::kOk)
        return s;
    for (StreamInfo& stream : header.streams) {
        stream.rate = 1000;
        stream.scale = 1;
        stream.length = std::uint32_t(std::min<std::uint64_t>(m_durationMs, 0xFFFFFFFF));
        for (const auto& [number, index] : m_languageIndex) {
            if (number == stream.track->trackId && index < m_languages.size())
                stream.track->language = m_languages[index];
        }
    }
    health.declaredSize = headerSize;
    AfterHeader(headerSize);
    health.declaredSize = std::max(health.declaredSize, headerSize);
    health.cutShort = health.declaredSize > size;
    return ReadStatus::kOk;
}

// The Data Object's size, and the indexes after it. An odd object there
// ends the walk: the streams are known.
void AsfReader::AfterHeader(std::uint64_t at) {
    FileHealth& health = m_header.health;
    const std::uint64_t size = m_reads.FileSize();
    const ReadRefusal kept = m_header.refusal;
    for (int n = 0; n < kMaxObjectsAfterData && size - at >= kObjectHeader; ++n) {
        Object o;
        if (ReadObject(at, std::numeric_limits<std::uint64_t>::max(), "the file", o) !=
            ReadStatus::kOk)
            break;
        health.declaredSize = std::max(health.declaredSize, o.end);
        if (o.guid == kSimpleIndex || o.guid == kIndex) health.hasSeekIndex = true;
        if (o.end >= size) break;
        at = o.end;
    }
    m_header.refusal = kept;
}

ReadStatus AsfReader::HeaderChild(const Object& o) {
    if (o.guid == kFileProperties) {
        // 16 file id, 8 size, 8 date, 8 packets, 8 play duration, 8 send duration, 8 preroll.
        std::array<std::uint8_t, 64> b{};
        if (!ReadData(o, 0, b))
            return m_reads.Refuse(ReadStatus::kRefused, "File Properties shorter than 80 bytes",
                                  o.at);
        const std::uint64_t play = LoadLe64(&b[40]) / 10000, preroll = LoadLe64(&b[56]);
        m_durationMs = play > preroll ? play - preroll : 0;
    } else if (o.guid == kStreamProperties) {
        return StreamProperties(o);
    } else if (o.guid == kHeaderExtension) {
        return Extension(o);
    }
    return ReadStatus::kOk;
}

ReadStatus AsfReader::StreamProperties(const Object& o) {
    // 16 stream type, 16 error correction type, 8 time offset, 4 type-specific
    // length, 4 error correction length, 2 flags (stream number), 4 reserved.
    std::array<std::uint8_t, 54> b{};
    if (!ReadData(o, 0, b))
        return m_reads.Refuse(ReadStatus::kRefused, "Stream Properties shorter than 78 bytes",
                              o.at);
    const std::uint32_t specific = LoadLe32(&b[40]);
    const std::uint32_t correction = LoadLe32(&b[44]);
    if (std::uint64_t{specific} + correction > o.DataSize() - b.size())
        return m_reads.Refuse(ReadStatus::kRefused,
                              "type-specific data overruns its Stream Properties", o.at);
    MediaHeader& header = m_header;
    ++header.health.trackCount;
    if (header.streams.size() == kMaxStreams) return ReadStatus::kOk;
    Guid type;
    std::copy_n(b.begin(), 16, type.begin());
    const unsigned number = LoadLe16(&b[48]) & 0x7F;
    std::vector<std::uint8_t> data(std::min<std::size_t>(specific, kMaxFormatBytes));
    if (!ReadData(o, b.size(), data)) return m_reads.RefuseRead("Stream Properties", o.at);
    StreamInfo info;
    if (type == kVideoMedia) {
        // 4 width, 4 height, 1 reserved, 2 format size, then the BITMAPINFOHEADER.
        if (data.size() < 11 + 40)
            return m_reads.Refuse(ReadStatus::kRefused, "video format shorter than 51 bytes", o.at);
        const std::uint32_t formatSize = LoadLe16(&data[9]);
        std::vector<std::uint8_t> bitmap(
            data.begin() + 11,
            data.begin() + 11 +
                std::ptrdiff_t(std::min<std::size_t>(formatSize, data.size() - 11)));
        info = NewTrack(Container::kAsf, kVideoKind, "");
        info.format = ParseStreamFormat(kVideoKind, std::move(bitmap), formatSize);
        info.fccHandler = info.format.video.compression;
        info.track->codec = FourCcText(info.fccHandler);
    } else if (type == kAudioMedia) {
        info = NewTrack(Container::kAsf, kAudioKind, "");
        info.format = ParseStreamFormat(kAudioKind, data, specific);
        info.track->codec = TagText(info.format.audio.formatTag);
    } else {
        info = NewTrack(Container::kAsf, kDataKind, "");
    }
    info.track->wrapsAviFormat = true;
    info.track->trackId = number;
    header.streams.push_back(std::move(info));
    return ReadStatus::kOk;
}

ReadStatus AsfReader::Extension(const Object& o) {
    // 16 reserved GUID, 2 reserved, 4 size of the objects that follow.
    std::array<std::uint8_t, 22> b{};
    if (!ReadData(o, 0, b))
        return m_reads.Refuse(ReadStatus::kRefused, "Header Extension shorter than 46 bytes", o.at);
    const std::uint32_t inner = LoadLe32(&b[18]);
    if (inner > o.DataSize() - b.size())
        return m_reads.Refuse(ReadStatus::kRefused, "Header Extension data overruns its object",
                              o.at);
    const Object box{o.guid, o.at, o.data + b.size(), o.data + b.size() + inner};
    return Children(box, box.data, "the Header Extension", [this](const Object& child) {
        if (child.guid == kExtendedStreamProperties) {
            std::array<std::uint8_t, 64> e{};
            if (!ReadData(child, 0, e))
                return m_reads.Refuse(ReadStatus::kRefused,
                                      "Extended Stream Properties shorter than 88 bytes", child.at);
            m_languageIndex.emplace_back(LoadLe16(&e[48]) & 0x7F, LoadLe16(&e[50]));
        } else if (child.guid == kLanguageList && m_languages.empty()) {
            // 2 count, then per language 1 length and that many bytes of UTF-16LE.
            std::vector<std::uint8_t> l(
                std::size_t(std::min<std::uint64_t>(child.DataSize(), 8192)));
            if (!ReadData(child, 0, l) || l.size() < 2) return ReadStatus::kOk;
            const std::size_t count = std::min<std::size_t>(LoadLe16(l.data()), kMaxLanguages);
            for (std::size_t i = 2, n = 0; n < count && i < l.size(); ++n) {
                const std::size_t length = l[i++];
                if (length > l.size() - i) break;
                std::string text;
                for (std::size_t c = 0; c + 1 < length; c += 2)
                    if (l[i + c] != 0 && l[i + c + 1] == 0) text.push_back(char(l[i + c]));
                m_languages.push_back(text);
                i += length;
            }
        }
        return ReadStatus::kOk;
    });
}

}  // namespace

bool LooksLikeAsf(std::span<const std::uint8_t> head) {
    return head.size() >= 16 && std::equal(kHeader.begin(), kHeader.end(), head.begin());
}

ReadStatus ParseAsfHeader(ByteSource& source, MediaHeader& header) {
    header = MediaHeader{};
    header.health.container = Container::kAsf;
    header.health.actualSize = source.Size();
    AsfReader reader(source, header);
    const ReadStatus status = reader.Finish();
    if (status != ReadStatus::kOk) header.streams.clear();
    return status;
}

}  // namespace fennix
