#include "sample/avi_builder.h"

#include <stdlib.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace fennix::fixtures {
namespace {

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
    PutU32(h, 0);  // start
    PutU32(h, s.length);
    PutU32(h, 0);                              // suggested buffer size
    PutU32(h, 0xFFFFFFFF);                     // quality: default
    PutU32(h, 0);                              // sample size
    for (int i = 0; i < 4; ++i) PutU16(h, 0);  // frame rectangle
    h.resize(s.headerBytes, 0);
    return h;
}

Bytes MainHeader(std::size_t streams) {
    Bytes h;
    PutU32(h, 40000);  // microseconds per frame
    PutU32(h, 0);      // max bytes per second
    PutU32(h, 0);      // padding granularity
    PutU32(h, 0x10);   // has index
    PutU32(h, 0);      // total frames
    PutU32(h, 0);      // initial frames
    PutU32(h, std::uint32_t(streams));
    PutU32(h, 0);  // suggested buffer size
    PutU32(h, 320);
    PutU32(h, 240);
    for (int i = 0; i < 4; ++i) PutU32(h, 0);
    return h;
}

void PutChunk(Bytes& out, const Chunk& chunk) {
    PutU32(out, FourCc(chunk.id));
    const std::size_t sizeAt = out.size();
    PutU32(out, 0);
    const std::size_t start = out.size();
    if (chunk.listType) {
        PutU32(out, FourCc(*chunk.listType));
        for (const Chunk& child : chunk.children) PutChunk(out, child);
    } else {
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    }
    const std::uint32_t size = chunk.declaredSize.value_or(std::uint32_t(out.size() - start));
    for (std::size_t i = 0; i < 4; ++i) out[sizeAt + i] = std::uint8_t(size >> (8 * i));
    if ((out.size() - start) % 2 != 0) out.push_back(0);
}

// Movie data in chunks of at most 4 KiB, and the index that lists them.
void MovieAndIndex(std::size_t movieBytes, std::vector<Chunk>& riff) {
    std::vector<Chunk> frames;
    Bytes index;
    std::uint32_t offset = 4;
    for (std::size_t left = movieBytes; left > 0;) {
        const std::size_t n = left < 4096 ? left : 4096;
        Bytes payload(n);
        for (std::size_t i = 0; i < n; ++i) payload[i] = std::uint8_t(i * 7 + left);
        PutU32(index, FourCc("00dc"));
        PutU32(index, 0x10);  // key frame
        PutU32(index, offset);
        PutU32(index, std::uint32_t(n));
        offset += std::uint32_t(8 + n + n % 2);
        frames.push_back(Leaf("00dc", std::move(payload)));
        left -= n;
    }
    riff.push_back(List("movi", std::move(frames)));
    riff.push_back(Leaf("idx1", std::move(index)));
}

}  // namespace

std::uint32_t FourCc(std::string_view code) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && i < code.size(); ++i)
        v |= std::uint32_t(std::uint8_t(code[i])) << (8 * i);
    return v;
}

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
    std::vector<Chunk> header{Leaf("avih", MainHeader(spec.streams.size()))};
    header.insert(header.end(), spec.inHeader.begin(), spec.inHeader.end());
    for (const StreamSpec& s : spec.streams) header.push_back(StreamList(s));

    std::vector<Chunk> riff = spec.beforeHeader;
    riff.push_back(List("hdrl", std::move(header)));
    AviImage image;
    image.headerEnd = 12;
    for (const Chunk& c : riff) image.headerEnd += Serialize(c).size();
    image.movieStart = image.headerEnd;
    MovieAndIndex(spec.movieBytes, riff);
    image.bytes = Serialize(Riff("AVI ", std::move(riff)));
    return image;
}

std::vector<StreamSpec> NumberedStreams(std::size_t count) {
    std::vector<StreamSpec> streams(count);
    for (std::size_t i = 0; i < count; ++i) {
        StreamSpec& s = streams[i];
        s.type = FourCc(i % 2 == 0 ? "vids" : "auds");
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
    StreamSpec video;
    video.type = FourCc("vids");
    video.handler = FourCc("DIVX");
    video.scale = 1;
    video.rate = 25;
    video.length = 50;
    Bytes bitmap;  // BITMAPINFOHEADER
    PutU32(bitmap, 40);
    PutU32(bitmap, 320);
    PutU32(bitmap, 240);
    PutU16(bitmap, 1);
    PutU16(bitmap, 24);
    PutU32(bitmap, FourCc("DIVX"));
    PutU32(bitmap, 320 * 240 * 3);
    for (int i = 0; i < 4; ++i) PutU32(bitmap, 0);
    video.extras = {Leaf("strf", std::move(bitmap)),
                    Leaf("strn", Bytes{'v', 'i', 'd', 'e', 'o', 0})};

    StreamSpec audio;
    audio.type = FourCc("auds");
    audio.handler = 0;
    audio.scale = 4;
    audio.rate = 176400;
    audio.length = 88200;
    Bytes wave;  // WAVEFORMATEX, PCM
    PutU16(wave, 1);
    PutU16(wave, 2);
    PutU32(wave, 44100);
    PutU32(wave, 176400);
    PutU16(wave, 4);
    PutU16(wave, 16);
    PutU16(wave, 0);
    audio.extras = {Leaf("strf", std::move(wave))};

    AviSpec spec;
    spec.streams = {video, audio};
    spec.inHeader = {Junk(12)};
    spec.movieBytes = 6000;
    return BuildAvi(spec);
}

bool WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, kept only when this call made the folder.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const std::filesystem::path name =
            std::filesystem::temp_directory_path() / ("fennix-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(name)) m_path = name;
    }
    if (m_path.empty()) throw std::runtime_error("no temporary folder");
#else
    std::string name = (std::filesystem::temp_directory_path() / "fennix-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = name;
    // Tests that drop privileges must be able to reach what is inside.
    std::filesystem::permissions(m_path, std::filesystem::perms(0755));
#endif
}

TempDir::~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

}  // namespace fennix::fixtures
