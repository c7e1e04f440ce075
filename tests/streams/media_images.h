// Test helper: ISO base media boxes and EBML elements put together by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fennix::images {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in the order given; an empty part adds nothing, which is how optional children
// are left out.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// `value` in `bytes` big-endian bytes; past eight, zeros lead.
inline Bytes Be(std::uint64_t value, int bytes) {
    Bytes b;
    // Be(0x0102, 4) gives 00 00 01 02. A value too big for the width loses its high bytes without
    // notice. The test on `i` also avoids shifting a 64-bit value by 64 or more, which is
    // undefined, so Be(0, 60) can serve as zero fill.
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(i < 8 ? std::uint8_t(value >> (8 * i)) : std::uint8_t{0});
    return b;
}

inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// --- ISO base media -------------------------------------------------------

inline Bytes Box(const std::string& type, const Bytes& payload) {
    // The size counts its own 4 bytes and the 4 of the type, so an empty box has size 8. `type`
    // must be four characters, or the size no longer matches.
    return Cat({Be(8 + payload.size(), 4), Text(type), payload});
}

// Size 1 and a 64-bit size; `size` replaces the true one when given.
inline Bytes Box64(const std::string& type, const Bytes& payload, std::uint64_t size = 0) {
    // The header is 16 bytes here: the marker 1, the type and the 64-bit size. Since 0 selects the
    // true size, a stored size of 0 cannot be asked for.
    return Cat({Be(1, 4), Text(type), Be(size != 0 ? size : 16 + payload.size(), 8), payload});
}

inline Bytes FullBox(const std::string& type, std::uint8_t version, const Bytes& payload) {
    // One byte of version, then three bytes of flags, which are always zero here.
    return Box(type, Cat({Be(version, 1), Be(0, 3), payload}));
}

inline Bytes Ftyp() {
    return Box("ftyp", Cat({Text("isom"), Be(512, 4), Text("isomiso2avc1mp41")}));
}

inline Bytes VisualEntry(const std::string& code, std::uint16_t width, std::uint16_t height,
                         const Bytes& children = {}) {
    // The 78 bytes are the fixed part of a visual sample entry, and child boxes such as avcC must
    // start right after them. Width sits at 24 and height at 26, both big-endian; byte 75 is the
    // low byte of the depth.
    Bytes fields(78, 0);
    fields[7] = 1;  // data reference index
    fields[24] = std::uint8_t(width >> 8), fields[25] = std::uint8_t(width);
    fields[26] = std::uint8_t(height >> 8), fields[27] = std::uint8_t(height);
    fields[75] = 24;
    return Box(code, Cat({fields, children}));
}

// `version` 1 and 2 are QuickTime's longer sound descriptions.
inline Bytes AudioEntry(const std::string& code, std::uint16_t channels, std::uint32_t rate,
                        const Bytes& children = {}, std::uint16_t version = 0) {
    // The 28 fixed bytes of a sound sample entry: version at 8, channels at 16, bits per sample at
    // 18, and the rate in the last four.
    Bytes fields(28, 0);
    fields[7] = 1;
    fields[8] = std::uint8_t(version >> 8), fields[9] = std::uint8_t(version);
    fields[16] = std::uint8_t(channels >> 8), fields[17] = std::uint8_t(channels);
    fields[19] = 16;
    // In versions 0 and 1 the rate is 16.16 fixed point: 44100 is 0xAC44 and is stored as AC 44 00
    // 00.
    const Bytes r = Be(std::uint64_t(version == 2 ? 0x10000 : rate) << 16, 4);
    std::memcpy(fields.data() + 24, r.data(), 4);
    // Version 1 has four more 32-bit fields before the children, left at zero here.
    if (version == 1) fields.resize(44, 0);
    // The 72 is the length of the description without its children: 8 bytes of box header, the 28
    // above and 36 added here. The rate goes in as the bits of a 64-bit float, copied with memcpy
    // so that they can be written big-endian.
    if (version == 2) {
        double real = rate;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &real, sizeof bits);
        fields = Cat({fields, Be(72, 4), Be(bits, 8), Be(channels, 4), Be(0x7F000000, 4), Be(16, 4),
                      Be(0, 4), Be(0, 4), Be(0, 4)});
    }
    return Box(code, Cat({fields, children}));
}

// An esds of object type `objectType`, decoder specific info `dsi` and the
// average bitrate `bitrate` (bit/s).
inline Bytes Esds(std::uint8_t objectType, const Bytes& dsi, std::uint32_t bitrate = 0) {
    // Every descriptor length is a single byte, which holds at most 127. The outermost is 20 plus
    // the size of `dsi`, so `dsi` may have up to 107 bytes.
    const Bytes config = Cat({Be(5, 1), Be(dsi.size(), 1), dsi});
    // The 13 are the object type, the stream type byte, 3 bytes of buffer size and two bitrates of
    // 4. The maximum bitrate is set a quarter above the average: 128000 gives 160000.
    const Bytes decoder = Cat({Be(4, 1), Be(13 + config.size(), 1), Be(objectType, 1), Be(0x15, 1),
                               Be(0, 3), Be(bitrate + bitrate / 4, 4), Be(bitrate, 4), config});
    const Bytes es = Cat({Be(3, 1), Be(3 + decoder.size(), 1), Be(1, 2), Be(0, 1), decoder});
    return FullBox("esds", 0, es);
}

// The defaults make a 25 fps video track, 12800 / 512. `stts` and `samples` are written
// independently, so a caller who changes one has to keep the counts' sum equal to the other.
struct Mp4Track {
    std::string handler = "vide";
    std::uint32_t timescale = 12800;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stts = {{3, 512}};  // count, delta
    std::uint32_t samples = 3;
    Bytes entry = VisualEntry("avc1", 64, 48, Box("avcC", Be(0x01640015, 4)));
    std::string language = "und";
    int languageNumber = -1;  // a QuickTime language number in place of `language`
    std::uint32_t id = 1;
    std::uint8_t tkhdVersion = 0, mdhdVersion = 0;  // 1: the times in 64 bits
    std::uint32_t chunkOffset = 0;                  // stco's one entry
    std::uint32_t sampleSize = 0;                   // stsz's size of all; 0: each its own
};

inline Bytes Trak(const Mp4Track& t) {
    const auto& l = t.language;
    // Three letters of five bits each, 'a' being 1: "und" is 21, 14, 4 and packs to 0x55C4.
    // `language` therefore needs three lowercase letters, unless a language number takes its
    // place.
    const std::uint16_t packed =
        t.languageNumber >= 0
            ? std::uint16_t(t.languageNumber)
            : std::uint16_t(((l[0] - 0x60) << 10) | ((l[1] - 0x60) << 5) | (l[2] - 0x60));
    // Version 1 widens the creation and modification times from 4 to 8 bytes each, and the
    // duration likewise; the fields between them keep their size.
    const int times = t.tkhdVersion == 1 ? 16 : 8, duration = t.tkhdVersion == 1 ? 8 : 4;
    const Bytes tkhd =
        FullBox("tkhd", t.tkhdVersion,
                Cat({Be(0, times), Be(t.id, 4), Be(0, 4), Be(0, duration), Be(0, 60)}));
    const int mdTimes = t.mdhdVersion == 1 ? 16 : 8, mdDuration = t.mdhdVersion == 1 ? 8 : 4;
    // The duration is 1000 whatever `stts` adds up to, so the two need not agree.
    const Bytes mdhd = FullBox(
        "mdhd", t.mdhdVersion,
        Cat({Be(0, mdTimes), Be(t.timescale, 4), Be(1000, mdDuration), Be(packed, 2), Be(0, 2)}));
    const Bytes hdlr = FullBox("hdlr", 0, Cat({Be(0, 4), Text(t.handler), Be(0, 12), Text("H\0")}));
    Bytes entries;
    for (const auto& [count, delta] : t.stts) entries = Cat({entries, Be(count, 4), Be(delta, 4)});
    // With a common sample size stsz ends after the count. Otherwise it has a 4-byte entry per
    // sample, each byte 1, so that 3 samples take 12 bytes.
    const Bytes stbl =
        Box("stbl", Cat({FullBox("stsd", 0, Cat({Be(1, 4), t.entry})),
                         FullBox("stts", 0, Cat({Be(t.stts.size(), 4), entries})),
                         FullBox("stsz", 0,
                                 t.sampleSize != 0
                                     ? Cat({Be(t.sampleSize, 4), Be(t.samples, 4)})
                                     : Cat({Be(0, 4), Be(t.samples, 4), Bytes(4 * t.samples, 1)})),
                         FullBox("stco", 0, Cat({Be(1, 4), Be(t.chunkOffset, 4)}))}));
    // A vmhd is written for sound tracks as well, so the handler and the sample entry are what
    // tell the kinds apart.
    const Bytes minf = Box("minf", Cat({FullBox("vmhd", 0, Be(0, 8)), stbl}));
    return Box("trak", Cat({tkhd, Box("mdia", Cat({mdhd, hdlr, minf}))}));
}

inline Bytes Moov(const std::vector<Mp4Track>& tracks, const Bytes& more = {}) {
    // The movie header is all zeros, its timescale and duration included, so times can come only
    // from the tracks.
    Bytes body = FullBox("mvhd", 0, Bytes(96, 0));
    for (const Mp4Track& t : tracks) {
        const Bytes trak = Trak(t);
        body.insert(body.end(), trak.begin(), trak.end());
    }
    return Box("moov", Cat({body, more}));
}

inline Mp4Track AacTrack() {
    Mp4Track t;
    t.handler = "soun";
    t.timescale = 44100;
    // Nine full frames and a short last one: 9 * 1024 + 300 = 9516 ticks, about 0.216 s at 44100,
    // in 10 samples. The entry below states two channels while its decoder config says mono.
    t.stts = {{9, 1024}, {1, 300}};
    t.samples = 10;
    // AAC LC (2), 44.1 kHz (index 4), mono: 00010 0100 0001 000
    t.entry = AudioEntry("mp4a", 2, 44100, Esds(0x40, {0x12, 0x08}));
    t.language = "fra";
    t.id = 2;
    return t;
}

// --- EBML ---------------------------------------------------------------

// An element ID as stored: its bytes with the marker, leading zeros dropped.
inline Bytes Id(std::uint32_t id) {
    Bytes b;
    // Zeros are dropped only before the first byte stored: 0xAE becomes one byte and 0x4286 two,
    // and a zero further in is kept. An ID of 0 would give no bytes at all.
    for (int shift = 24; shift >= 0; shift -= 8)
        if (!b.empty() || (id >> shift) != 0) b.push_back(std::uint8_t(id >> shift));
    return b;
}

// A size in eight bytes, as some writers leave room to rewrite it.
inline Bytes Size8(std::uint64_t size) {
    // The first byte 01 marks a length of eight bytes and leaves seven for the value.
    return Cat({Be(0x01, 1), Be(size, 7)});
}

inline const Bytes kUnknownSize = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline Bytes El(std::uint32_t id, const Bytes& payload) {
    return Cat({Id(id), Size8(payload.size()), payload});
}

// A size in `width` bytes (1 to 8), its length marker in the first byte.
inline Bytes SizeIn(std::uint64_t size, int width) {
    Bytes b = Be(size, width);
    // The marker is the highest bit for width 1 and moves down one for each further byte: size 5
    // in two bytes is 40 05. The size must fit in 7 bits per byte, and all ones must be avoided,
    // since 127 in one byte is FF, the unknown size.
    b[0] |= std::uint8_t(0x80 >> (width - 1));
    return b;
}

// The unknown size, all ones after the marker, in `width` bytes.
inline Bytes UnknownSizeIn(int width) {
    Bytes b(std::size_t(width), 0xFF);
    // Width 1 gives FF, width 2 gives 7F FF, and width 8 the same bytes as kUnknownSize.
    b[0] = std::uint8_t(0xFF >> (width - 1));
    return b;
}

inline Bytes ElIn(std::uint32_t id, const Bytes& payload, int width) {
    return Cat({Id(id), SizeIn(payload.size(), width), payload});
}

inline Bytes Uint(std::uint32_t id, std::uint64_t value) {
    return El(id, Be(value, 8));
}

inline Bytes Float(std::uint32_t id, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return El(id, Be(bits, 8));
}

inline Bytes Str(std::uint32_t id, const std::string& s) {
    return El(id, Text(s));
}

inline Bytes EbmlHeader(const std::string& docType = "webm") {
    // The header allows IDs of up to 4 bytes and sizes of up to 8, the longest that Id and the
    // size helpers here write.
    return El(0x1A45DFA3,
              Cat({Uint(0x4286, 1), Uint(0x42F2, 4), Uint(0x42F3, 8), Str(0x4282, docType)}));
}

inline Bytes Info(double duration, std::uint64_t scale = 1000000) {
    // The duration counts ticks of `scale` nanoseconds: at the default of 1000000 a duration of
    // 2000 is two seconds.
    return El(0x1549A966, Cat({Uint(0x2AD7B1, scale), Float(0x4489, duration)}));
}

inline Bytes VideoTrack(std::uint64_t number, const std::string& codec,
                        std::uint64_t defaultDuration, const Bytes& more = {}) {
    // Track type 1 is video, always 64x48 here. The default duration is in nanoseconds per frame,
    // so 40000000 means 25 fps.
    return El(0xAE, Cat({Uint(0xD7, number), Uint(0x83, 1), Str(0x86, codec),
                         Uint(0x23E383, defaultDuration),
                         El(0xE0, Cat({Uint(0xB0, 64), Uint(0xBA, 48)})), more}));
}

inline Bytes AudioTrack(std::uint64_t number, const std::string& codec, double rate,
                        const Bytes& more = {}) {
    // Track type 2 is audio, always with two channels; `more` lands in the track entry itself,
    // after its audio settings.
    return El(0xAE, Cat({Uint(0xD7, number), Uint(0x83, 2), Str(0x86, codec),
                         El(0xE1, Cat({Float(0xB5, rate), Uint(0x9F, 2)})), more}));
}

inline Bytes Tracks(std::initializer_list<Bytes> entries) {
    return El(0x1654AE6B, Cat(entries));
}

inline Bytes Cluster(std::size_t bytes) {
    // A timestamp of 0 and one block of zeros. The headers add 38 bytes, so Cluster(100) is 138
    // bytes long, which helps when working out positions.
    return El(0x1F43B675, Cat({Uint(0xE7, 0), El(0xA3, Bytes(bytes, 0))}));
}

inline Bytes Cues() {
    return El(0x1C53BB6B, El(0xBB, Uint(0xB3, 0)));
}

// A SeekHead whose entries name `id` at `position` (from the Segment's data).
inline Bytes SeekHead(std::initializer_list<std::pair<std::uint32_t, std::uint64_t>> seeks) {
    Bytes body;
    // Each position takes eight bytes whatever its value, so the SeekHead's length is known before
    // the positions are, and they can be worked out from it.
    for (const auto& [id, position] : seeks)
        body = Cat({body, El(0x4DBB, Cat({El(0x53AB, Id(id)), Uint(0x53AC, position)}))});
    return El(0x114D9B74, body);
}

inline Bytes Segment(const Bytes& body) {
    // The ID and size take 12 bytes, so a SeekHead position of 0 is the segment's twelfth byte
    // counted from zero.
    return El(0x18538067, body);
}

}  // namespace fennix::images
