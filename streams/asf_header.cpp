#include "streams/asf_header.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "streams/header_reader.h"
#include "streams/packet_streams.h"
#include "text/utf8.h"

// What is read of an ASF file (numbers little-endian):
//
//   every object   16 GUID, 8 size (header included), then its data
//   Header         4 object count, 2 reserved, then the header objects:
//     File Properties     play duration (100 ns) and preroll (ms)
//     Stream Properties   stream type, type-specific data (WAVEFORMATEX, or
//                         4 width, 4 height, 1, 2 size, BITMAPINFOHEADER),
//                         stream number
//     Header Extension    22 bytes, then Extended Stream Properties (the
//                         stream's language index and name), the Language
//                         List, and Metadata and Metadata Library (a
//                         stream's WM/Language)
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

constexpr Guid kMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                            0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr Guid kMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                   0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

constexpr std::size_t kObjectHeader = 24;
constexpr int kMaxHeaderObjects = 1024;
constexpr int kMaxObjectsAfterData = 16;
constexpr std::size_t kMaxLanguages = 128;
// Real lists and records are tens of bytes; what lies past these is not read.
constexpr std::size_t kMaxListBytes = 8192;
constexpr std::size_t kMaxMetadataBytes = 64u << 10;
constexpr std::size_t kMaxMetadataRecords = 1024;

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

// `bytes` bytes of UTF-16LE at `p` as UTF-8, up to the first NUL.
std::string Utf16Text(const std::uint8_t* p, std::size_t bytes) {
    std::wstring units;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const wchar_t unit = wchar_t(LoadLe16(p + i));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return text::Utf8FromUtf16(units);
}

// What the Header Extension says of one stream, by its number.
struct StreamExtras {
    unsigned number = 0;
    std::optional<unsigned> languageIndex;  // into the Language List
    std::string name;                       // the first of its Stream Names
    std::string metadataLanguage;           // a WM/Language record for it
};

class AsfReader {
public:
    AsfReader(ByteSource& source, MediaHeader& header)
        : m_reads(source, header.refusal), m_header(header) {}
    // The walk, with a read the system failed anywhere as its refusal.
    ReadStatus Finish() { return m_reads.Finish(Parse(), "the file"); }

private:
    ReadStatus Parse();

    ReadStatus ReadObject(std::uint64_t at, std::uint64_t bound, const std::string& parent,
                          Guid& guid, Node& node);
    template <typename Visit>
    ReadStatus Children(std::uint64_t from, std::uint64_t end, const std::string& name,
                        Visit&& visit);
    ReadStatus HeaderChild(const Guid& guid, const Node& o);
    ReadStatus StreamProperties(const Node& o);
    ReadStatus Extension(const Node& o);
    ReadStatus ExtendedStreamProperties(const Node& o);
    void LanguageList(const Node& o);
    void Metadata(const Node& o);
    bool ReadData(const Node& o, std::uint64_t skip, std::span<std::uint8_t> out) {
        if (o.DataSize() < skip || o.DataSize() - skip < out.size()) return false;
        return m_reads.Read(o.data + skip, out, o.end);
    }
    // The first min(size, `most`) bytes of `o`'s data; empty when the read fails.
    std::vector<std::uint8_t> DataUpTo(const Node& o, std::size_t most) {
        return o.Data(m_reads).PeekUpTo(most);
    }
    StreamExtras& Extras(unsigned number);
    void AfterHeader(std::uint64_t at);

    HeaderReader m_reads;
    MediaHeader& m_header;
    std::uint64_t m_durationMs = 0;
    std::vector<StreamExtras> m_extras;
    std::vector<std::string> m_languages;
};

ReadStatus AsfReader::ReadObject(std::uint64_t at, std::uint64_t bound, const std::string& parent,
                                 Guid& guid, Node& node) {
    std::array<std::uint8_t, kObjectHeader> b{};
    if (bound - at < kObjectHeader)
        return m_reads.Refuse(ReadStatus::kRefused, "object header overruns " + parent, at);
    if (!m_reads.Read(at, b, std::min(bound, at + kReadWindowBytes)))
        return m_reads.RefuseRead("an object header", at);
    std::copy_n(b.begin(), 16, guid.begin());
    const std::uint64_t size = LoadLe64(&b[16]);
    if (size < kObjectHeader)
        return m_reads.Refuse(ReadStatus::kRefused, "object size below 24", at);
    if (size > bound - at)
        return m_reads.Refuse(ReadStatus::kRefused, "object overruns " + parent, at);
    node.type = LoadLe32(b.data());
    node.at = at;
    node.data = at + kObjectHeader;
    node.end = node.next = at + size;
    return ReadStatus::kOk;
}

// Visits the objects in [from, end) with their GUIDs.
template <typename Visit>
ReadStatus AsfReader::Children(std::uint64_t from, std::uint64_t end, const std::string& name,
                               Visit&& visit) {
    Guid guid{};
    return EachChild(
        m_reads, from, end, kObjectHeader, ChildLimit{kMaxHeaderObjects, "objects"}, name,
        [&](std::uint64_t at, Node& child) { return ReadObject(at, end, name, guid, child); },
        [&](const Node& child) { return visit(guid, child); });
}

StreamExtras& AsfReader::Extras(unsigned number) {
    for (StreamExtras& e : m_extras)
        if (e.number == number) return e;
    m_extras.push_back(StreamExtras{number, {}, {}, {}});
    return m_extras.back();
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
    if (const ReadStatus s =
            Children(30, headerSize, "the Header Object",
                     [this](const Guid& guid, const Node& o) { return HeaderChild(guid, o); });
        s != ReadStatus::kOk)
        return s;
    for (StreamInfo& stream : header.streams) {
        stream.rate = 1000;
        stream.scale = 1;
        stream.length = std::uint32_t(std::min<std::uint64_t>(m_durationMs, 0xFFFFFFFF));
        for (const StreamExtras& e : m_extras) {
            if (e.number != stream.track->trackId) continue;
            if (e.languageIndex && *e.languageIndex < m_languages.size())
                stream.track->language = m_languages[*e.languageIndex];
            if (stream.track->language.empty()) stream.track->language = e.metadataLanguage;
            stream.name = e.name;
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
    Guid guid{};
    EachChild(
        m_reads, at, size, kObjectHeader, ChildLimit{kMaxObjectsAfterData, "objects"}, "the file",
        [&](std::uint64_t from, Node& o) {
            return ReadObject(from, std::numeric_limits<std::uint64_t>::max(), "the file", guid, o);
        },
        [&](const Node& o) {
            health.declaredSize = std::max(health.declaredSize, o.end);
            if (guid == kSimpleIndex || guid == kIndex) health.hasSeekIndex = true;
            return ReadStatus::kOk;
        });
    m_header.refusal = kept;
}

ReadStatus AsfReader::HeaderChild(const Guid& guid, const Node& o) {
    if (guid == kFileProperties) {
        // 16 file id, 8 size, 8 date, 8 packets, 8 play duration, 8 send duration, 8 preroll.
        std::array<std::uint8_t, 64> b{};
        if (!ReadData(o, 0, b))
            return m_reads.Refuse(ReadStatus::kRefused, "File Properties shorter than 80 bytes",
                                  o.at);
        const std::uint64_t play = LoadLe64(&b[40]) / 10000, preroll = LoadLe64(&b[56]);
        m_durationMs = play > preroll ? play - preroll : 0;
    } else if (guid == kStreamProperties) {
        return StreamProperties(o);
    } else if (guid == kHeaderExtension) {
        return Extension(o);
    }
    return ReadStatus::kOk;
}

ReadStatus AsfReader::StreamProperties(const Node& o) {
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

ReadStatus AsfReader::Extension(const Node& o) {
    // 16 reserved GUID, 2 reserved, 4 size of the objects that follow.
    std::array<std::uint8_t, 22> b{};
    if (!ReadData(o, 0, b))
        return m_reads.Refuse(ReadStatus::kRefused, "Header Extension shorter than 46 bytes", o.at);
    const std::uint32_t inner = LoadLe32(&b[18]);
    if (inner > o.DataSize() - b.size())
        return m_reads.Refuse(ReadStatus::kRefused, "Header Extension data overruns its object",
                              o.at);
    const std::uint64_t from = o.data + b.size();
    return Children(from, from + inner, "the Header Extension",
                    [this](const Guid& guid, const Node& child) {
                        if (guid == kExtendedStreamProperties)
                            return ExtendedStreamProperties(child);
                        if (guid == kLanguageList && m_languages.empty()) LanguageList(child);
                        if (guid == kMetadata || guid == kMetadataLibrary) Metadata(child);
                        return ReadStatus::kOk;
                    });
}

ReadStatus AsfReader::ExtendedStreamProperties(const Node& o) {
    // 8 start, 8 end, 6 × 4 bitrates and buffers, 4 largest object, 4 flags,
    // 2 stream number, 2 language index, 8 frame time, 2 name count, 2
    // payload extension count; then each name: 2 language index, 2 length,
    // that many bytes of UTF-16LE.
    std::array<std::uint8_t, 64> e{};
    if (!ReadData(o, 0, e))
        return m_reads.Refuse(ReadStatus::kRefused,
                              "Extended Stream Properties shorter than 88 bytes", o.at);
    StreamExtras& extras = Extras(LoadLe16(&e[48]) & 0x7F);
    extras.languageIndex = LoadLe16(&e[50]);
    if (LoadLe16(&e[60]) == 0 || !extras.name.empty()) return ReadStatus::kOk;
    const std::vector<std::uint8_t> names = DataUpTo(o, kMaxListBytes);
    if (names.size() < e.size() + 4) return ReadStatus::kOk;
    const std::size_t length = LoadLe16(&names[e.size() + 2]);
    if (length <= names.size() - e.size() - 4)
        extras.name = Utf16Text(&names[e.size() + 4], length);
    return ReadStatus::kOk;
}

void AsfReader::LanguageList(const Node& o) {
    // 2 count, then per language 1 length and that many bytes of UTF-16LE.
    const std::vector<std::uint8_t> l = DataUpTo(o, kMaxListBytes);
    if (l.size() < 2) return;
    const std::size_t count = std::min<std::size_t>(LoadLe16(l.data()), kMaxLanguages);
    for (std::size_t i = 2, n = 0; n < count && i < l.size(); ++n) {
        const std::size_t length = l[i++];
        if (length > l.size() - i) break;
        m_languages.push_back(Utf16Text(&l[i], length));
        i += length;
    }
}

// Metadata and Metadata Library: 2 count, then each record: 2 reserved (the
// library's language index), 2 stream number, 2 name length, 2 data type,
// 4 data length, the name in UTF-16LE, the data. Only WM/Language, a
// stream's language, is shown; records of the whole file (stream 0) are not.
void AsfReader::Metadata(const Node& o) {
    const std::vector<std::uint8_t> m = DataUpTo(o, kMaxMetadataBytes);
    if (m.size() < 2) return;
    const std::size_t count = std::min<std::size_t>(LoadLe16(m.data()), kMaxMetadataRecords);
    const std::string wanted = "WM/Language";
    for (std::size_t i = 2, n = 0; n < count && m.size() - i >= 12; ++n) {
        const unsigned number = LoadLe16(&m[i + 2]) & 0x7F;
        const std::size_t nameLength = LoadLe16(&m[i + 4]);
        const unsigned type = LoadLe16(&m[i + 6]);
        const std::size_t dataLength = LoadLe32(&m[i + 8]);
        i += 12;
        if (nameLength > m.size() - i || dataLength > m.size() - i - nameLength) break;
        // Data type 0 is a UTF-16LE string.
        if (number != 0 && type == 0 && Utf16Text(&m[i], nameLength) == wanted)
            Extras(number).metadataLanguage = Utf16Text(&m[i + nameLength], dataLength);
        i += nameLength + dataLength;
    }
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
