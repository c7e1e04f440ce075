/*
 * Turns plain spec structs into the bytes of an AVI file, in two stages. The format helpers pack
 * header values into byte vectors, which Leaf and List wrap into a Chunk tree; PutChunk then
 * flattens that tree recursively and fills in the sizes. BuildAvi joins the stages and measures
 * the offsets it reports on the way. Sizes and counts follow from the content unless a spec
 * overrides them, which is how inconsistent files are made.
 */
#include "sample/avi_builder.h"

#include <fstream>

namespace fennix::fixtures {
namespace {

// Low byte first, as RIFF stores numbers; bits above the low 16 are dropped, which PutU32 relies
// on for its upper half.
void PutU16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void PutU32(Bytes& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// The 56-byte 'strh' record, cut or zero-extended to `bytes`.
Bytes StreamHeader(const StreamSpec& s) {
    Bytes h;
    PutU32(h, s.type);
    PutU32(h, s.handler);
    PutU32(h, 0);  // flags
    PutU16(h, 0);  // priority
    PutU16(h, 0);  // language
    PutU32(h, 0);  // initial frames
    PutU32(h, s.scale);
    PutU32(h, s.rate);
    PutU32(h, s.start);
    PutU32(h, s.length);
    PutU32(h, 0);  // suggested buffer size
    PutU32(h, s.quality);
    PutU32(h, s.sampleSize);
    // The cast keeps the two's complement bits, so a side of -1 is stored as FF FF.
    for (const std::int16_t side : s.frame) PutU16(h, std::uint16_t(side));
    h.resize(s.headerBytes, 0);
    return h;
}

Bytes MainHeader(const MainHeaderSpec& m, std::size_t streams) {
    Bytes h;
    PutU32(h, m.microSecPerFrame);
    PutU32(h, 0);     // max bytes per second
    PutU32(h, 0);     // padding granularity
    PutU32(h, 0x10);  // has index
    PutU32(h, m.totalFrames);
    PutU32(h, 0);  // initial frames
    // A set count is written even when it disagrees with the 'strl' lists that follow.
    PutU32(h, m.streams.value_or(std::uint32_t(streams)));
    PutU32(h, 0);  // suggested buffer size
    PutU32(h, m.width);
    PutU32(h, m.height);
    for (int i = 0; i < 4; ++i) PutU32(h, 0);
    h.resize(m.bytes, 0);
    return h;
}

void PutChunk(Bytes& out, const Chunk& chunk) {
    PutU32(out, FourCc(chunk.id));
    // Kept as an index, not a pointer, because appending the children may reallocate `out`.
    const std::size_t sizeAt = out.size();
    PutU32(out, 0);
    const std::size_t start = out.size();
    if (chunk.listType) {
        PutU32(out, FourCc(*chunk.listType));
        for (const Chunk& child : chunk.children) PutChunk(out, child);
    } else {
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    }
    // Only the number is replaced, the data stays whole. An enclosing chunk measures the bytes
    // really written, so a false size here does not change its own.
    const std::uint32_t size = chunk.declaredSize.value_or(std::uint32_t(out.size() - start));
    for (std::size_t i = 0; i < 4; ++i) out[sizeAt + i] = std::uint8_t(size >> (8 * i));
    // Padding comes after the size is taken: 5 data bytes give size 5 but occupy 8 + 5 + 1 = 14
    // bytes, and the parent counts all 14.
    if ((out.size() - start) % 2 != 0) out.push_back(0);
}

// Movie data in chunks of at most 4 KiB, and the index that lists them.
void MovieAndIndex(std::size_t movieBytes, bool index, std::vector<Chunk>& riff) {
    std::vector<Chunk> frames;
    Bytes entries;
    // Index offsets count from the 'movi' list type, whose 4 bytes precede the first chunk.
    std::uint32_t offset = 4;
    for (std::size_t left = movieBytes; left > 0;) {
        const std::size_t n = left < 4096 ? left : 4096;
        Bytes payload(n);
        for (std::size_t i = 0; i < n; ++i) payload[i] = std::uint8_t(i * 7 + left);
        PutU32(entries, FourCc("00dc"));
        PutU32(entries, 0x10);  // key frame
        PutU32(entries, offset);
        PutU32(entries, std::uint32_t(n));
        // Header, payload and pad byte, matching what PutChunk writes. For 6000 movie bytes the
        // chunks hold 4096 and 1904, at offsets 4 and 4 + 8 + 4096 = 4108.
        offset += std::uint32_t(8 + n + n % 2);
        frames.push_back(Leaf("00dc", std::move(payload)));
        left -= n;
    }
    // Zero movie bytes still give a 'movi' list, with no children, and an empty 'idx1' if the
    // index is wanted.
    riff.push_back(List("movi", std::move(frames)));
    if (index) riff.push_back(Leaf("idx1", std::move(entries)));
}

}  // namespace

Chunk Leaf(std::string_view id, Bytes data) {
    Chunk c;
    c.id = std::string(id);
    c.data = std::move(data);
    return c;
}

Chunk Junk(std::size_t bytes) {
    return Leaf("JUNK", Bytes(bytes, 0));
}

Chunk List(std::string_view type, std::vector<Chunk> children) {
    Chunk c;
    c.id = "LIST";
    c.listType = std::string(type);
    c.children = std::move(children);
    return c;
}

// Differs from a LIST only in its id, so both share the layout in PutChunk.
Chunk Riff(std::string_view form, std::vector<Chunk> children) {
    Chunk c = List(form, std::move(children));
    c.id = "RIFF";
    return c;
}

Bytes Serialize(const Chunk& chunk) {
    Bytes out;
    PutChunk(out, chunk);
    return out;
}

Chunk StreamList(const StreamSpec& stream) {
    std::vector<Chunk> children;
    if (stream.headerBytes > 0) children.push_back(Leaf("strh", StreamHeader(stream)));
    children.insert(children.end(), stream.extras.begin(), stream.extras.end());
    return List("strl", std::move(children));
}

AviImage BuildAvi(const AviSpec& spec) {
    std::vector<Chunk> header;
    if (spec.mainHeader.bytes > 0)
        header.push_back(Leaf("avih", MainHeader(spec.mainHeader, spec.streams.size())));
    header.insert(header.end(), spec.inHeader.begin(), spec.inHeader.end());
    for (const StreamSpec& s : spec.streams) header.push_back(StreamList(s));

    std::vector<Chunk> riff = spec.beforeHeader;
    riff.push_back(List("hdrl", std::move(header)));
    AviImage image;
    // The RIFF id, its size and the form type take 12 bytes before the first child.
    image.headerEnd = 12;
    // At this point `riff` ends with 'hdrl', so the sum stops just past it; adding the later
    // chunks sooner would shift headerEnd. Serializing each chunk counts its header and pad byte
    // too.
    for (const Chunk& c : riff) image.headerEnd += Serialize(c).size();
    image.movieStart = image.headerEnd;
    for (const Chunk& c : spec.afterHeader) image.movieStart += Serialize(c).size();
    riff.insert(riff.end(), spec.afterHeader.begin(), spec.afterHeader.end());
    MovieAndIndex(spec.movieBytes, spec.index, riff);
    image.bytes = Serialize(Riff("AVI ", std::move(riff)));
    for (std::size_t i = 0; i < spec.extensions; ++i) {
        // Payloads grow by one byte per part, so each part differs in data size and odd ones
        // exercise the pad byte.
        const Bytes part =
            Serialize(Riff("AVIX", {List("movi", {Leaf("00dc", Bytes(100 + i, 1))})}));
        image.bytes.insert(image.bytes.end(), part.begin(), part.end());
    }
    return image;
}

std::vector<StreamSpec> NumberedStreams(std::size_t count) {
    std::vector<StreamSpec> streams(count);
    for (std::size_t i = 0; i < count; ++i) {
        StreamSpec& s = streams[i];
        s.type = FourCc(i % 2 == 0 ? "vids" : "auds");
        // The remainder keeps the number at three digits, so with the 'H' it always fills a
        // four-character code. Stream 5 is 'auds' with H105, scale 6, rate 1005 and length 35;
        // handlers repeat from stream 900 on, scales do not.
        std::string handler = std::to_string(100 + i % 900);
        handler.insert(handler.begin(), 'H');
        s.handler = FourCc(handler);
        s.scale = std::uint32_t(i + 1);
        s.rate = std::uint32_t(1000 + i);
        s.length = std::uint32_t(7 * i);
    }
    return streams;
}

AviImage SampleAvi() {
    StreamSpec video{.type = FourCc("vids"),
                     .handler = FourCc("DIVX"),
                     .scale = 1,
                     .rate = 25,
                     .length = 50,
                     .frame = {0, 0, 320, 240}};
    video.extras = {Leaf("strf", BitmapInfo({.compression = FourCc("DIVX"),
                                             .width = 320,
                                             .height = 240,
                                             .imageSize = 320 * 240 * 3})),
                    Leaf("strn", CString("video"))};
    // Rate over scale is 176400 / 4 = 44100 samples a second, so 88200 samples last 2 seconds, the
    // same as the video's 50 frames at 25 a second.
    StreamSpec audio{.type = FourCc("auds"),
                     .handler = 0,
                     .scale = 4,
                     .rate = 176400,
                     .length = 88200,
                     .sampleSize = 4};
    audio.extras = {Leaf("strf", WaveFormat({}))};  // PCM, 44.1 kHz, 16-bit stereo

    AviSpec spec;
    spec.streams = {video, audio};
    spec.mainHeader.totalFrames = 50;
    spec.inHeader = {Junk(12)};
    spec.movieBytes = 6000;
    return BuildAvi(spec);
}

Bytes BitmapInfo(const BitmapSpec& b) {
    Bytes h;
    PutU32(h, 40);
    PutU32(h, std::uint32_t(b.width));
    PutU32(h, std::uint32_t(b.height));
    PutU16(h, b.planes);
    PutU16(h, b.bitCount);
    PutU32(h, b.compression);
    PutU32(h, b.imageSize);
    for (int i = 0; i < 4; ++i) PutU32(h, 0);  // resolution, colours used and important
    return h;
}

Bytes WaveFormat(const WaveSpec& w) {
    Bytes h;
    PutU16(h, w.formatTag);
    PutU16(h, w.channels);
    PutU32(h, w.samplesPerSec);
    PutU32(h, w.avgBytesPerSec);
    PutU16(h, w.blockAlign);
    PutU16(h, w.bitsPerSample);
    PutU16(h, w.cbSize.value_or(std::uint16_t(w.extra.size())));
    // The cut comes before `extra` is appended, so a short header loses its tail but never the
    // extra bytes: 16 drops cbSize, 14 drops bitsPerSample as well.
    h.resize(w.bytes);
    h.insert(h.end(), w.extra.begin(), w.extra.end());
    return h;
}

Bytes WaveExtension(const WaveExtensionSpec& e) {
    Bytes h;
    PutU16(h, e.validBitsPerSample);
    PutU32(h, e.channelMask);
    h.insert(h.end(), e.subFormat.begin(), e.subFormat.end());
    return h;
}

// The GUID's first three fields are little-endian, so tag 1 begins 01 00 00 00 and 0010 is stored
// as 10 00; the last eight bytes keep their written order.
std::array<std::uint8_t, 16> StandardSubFormat(std::uint16_t tag) {
    return {std::uint8_t(tag),
            std::uint8_t(tag >> 8),
            0,
            0,
            0,
            0,
            0x10,
            0,
            0x80,
            0,
            0,
            0xAA,
            0,
            0x38,
            0x9B,
            0x71};
}

Bytes CString(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

bool WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error reaches the stream state before it is
    // tested. A failed open also ends as false.
    out.close();
    return bool(out);
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing, which would end the program from a
    // destructor; the result is ignored.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

}  // namespace fennix::fixtures
