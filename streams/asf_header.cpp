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

// A GUID as written ("75B22630-668E-11CF-A6D9-00AA0062CE6C") to its bytes
// as stored: the first three fields little-endian, the rest in order.
consteval Guid GuidOf(const char (&text)[37]) {
    constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    const auto digit = [](char c) { return std::uint8_t(c <= '9' ? c - '0' : c - 'A' + 10); };
    Guid guid{};
    for (int i = 0, at = 0; i < 16; ++i, at += 2) {
        if (text[at] == '-') ++at;
        guid[std::size_t(kOrder[i])] = std::uint8_t(digit(text[at]) << 4 | digit(text[at + 1]));
    }
    return guid;
}

constexpr Guid kHeader = GuidOf("75B22630-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid kFileProperties = GuidOf("8CABDCA1-A947-11CF-8EE4-00C00C205365");
constexpr Guid kStreamProperties = GuidOf("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
constexpr Guid kHeaderExtension = GuidOf("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
constexpr Guid kExtendedStreamProperties = GuidOf("14E6A5CB-C672-4332-8399-A96952065B5A");
constexpr Guid kLanguageList = GuidOf("7C4346A9-EFE0-4BFC-B229-393EDE415C85");
constexpr Guid kSimpleIndex = GuidOf("33000890-E5B1-11CF-89F4-00A0C90349CB");
constexpr Guid kIndex = GuidOf("D6E229D3-35DA-11D1-9034-00A0C90349BE");
constexpr Guid kAudioMedia = GuidOf("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
constexpr Guid kVideoMedia = GuidOf("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B");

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
