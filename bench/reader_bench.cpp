// Opening and listing AVI files of four shapes. Besides the time, each run
// reports how many bytes the reader read ("bytes_read"): about the header's
// size whatever the file's size ("file_bytes"), and far less than the header
// where it holds megabytes of reserved index space.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sample/avi_builder.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

namespace {

using namespace fennix;
using namespace fennix::fixtures;

void PutU32At(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(value >> (8 * i));
}

// Streams as a real writer lays them out: 'strh', a 40-byte 'strf', and
// the 'indx' space ffmpeg reserves, as JUNK (4 to 20 KiB a stream).
std::vector<StreamSpec> WriterLikeStreams(std::size_t count) {
    std::vector<StreamSpec> streams = NumberedStreams(count);
    for (StreamSpec& s : streams) s.extras = {Leaf("strf", Bytes(40, 0)), Junk(4120)};
    return streams;
}

// A 4.5 GiB OpenDML layout, sparse on disk: RIFF 'AVI ' of 1 GiB holding the
// header and a movie list, then RIFF 'AVIX' parts up to the end.
bool WriteLargeFile(const std::filesystem::path& path, std::uint64_t& size) {
    constexpr std::uint64_t kPart = std::uint64_t(1) << 30;
    size = 4 * kPart + kPart / 2;
    AviSpec spec;
    spec.streams = WriterLikeStreams(2);
    AviImage image = BuildAvi(spec);
    image.bytes.resize(image.movieStart + 12);
    PutU32At(image.bytes, 4, std::uint32_t(kPart - 8));
    PutU32At(image.bytes, image.movieStart + 4, std::uint32_t(kPart - image.movieStart - 8));
    if (!WriteFile(path, image.bytes)) return false;

    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    bool ok = true;
    for (std::uint64_t at = kPart; at < size && ok; at += kPart) {
        const std::uint64_t partSize = std::min(kPart, size - at);
        Bytes head(24);
        std::copy_n("RIFF", 4, head.begin());
        PutU32At(head, 4, std::uint32_t(partSize - 8));
        std::copy_n("AVIXLIST", 8, head.begin() + 8);
        PutU32At(head, 16, std::uint32_t(partSize - 20));
        std::copy_n("movi", 4, head.begin() + 20);
        ok = ::pwrite(fd, head.data(), head.size(), off_t(at)) == ssize_t(head.size());
    }
    ok = ok && ::ftruncate(fd, off_t(size)) == 0;
    return ::close(fd) == 0 && ok;
}

// Two streams, each with 6 MiB of index space reserved in its 'strl'.
AviSpec ReservedIndexSpace() {
    AviSpec spec;
    spec.streams = NumberedStreams(2);
    for (StreamSpec& s : spec.streams)
        s.extras = {Leaf("strf", Bytes(40, 0)), Leaf("indx", Bytes(6u << 20, 0))};
    return spec;
}

struct Files {
    TempDir dir;
    std::filesystem::path small = dir / "small.avi";
    std::filesystem::path streams100 = dir / "streams100.avi";
    std::filesystem::path large = dir / "large.avi";
    std::filesystem::path reserved = dir / "reserved.avi";
    std::uint64_t largeSize = 0;

    Files() {
        AviSpec many;
        many.streams = WriterLikeStreams(100);
        if (!WriteFile(small, SampleAvi().bytes) || !WriteFile(streams100, BuildAvi(many).bytes) ||
            !WriteFile(reserved, BuildAvi(ReservedIndexSpace()).bytes) ||
            !WriteLargeFile(large, largeSize)) {
            std::fprintf(stderr, "reader_bench: cannot write the files in %s\n",
                         dir.path().c_str());
            std::exit(1);
        }
    }
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

void OpenAndList(benchmark::State& state, const std::filesystem::path& path) {
    std::uint64_t bytesRead = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        MediaFile file;
        file.Open(path);
        const StreamTable table = BuildStreamTable(file);
        benchmark::DoNotOptimize(table.rows.data());
        bytesRead = file.BytesRead();
        rows = table.opened ? table.rows.size() : 0;
    }
    if (rows == 0) state.SkipWithError("the file did not list");
    state.counters["bytes_read"] = double(bytesRead);
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    state.counters["rows"] = double(rows);
}

void BM_SmallFile(benchmark::State& state) {
    OpenAndList(state, TheFiles().small);
}
void BM_HundredStreams(benchmark::State& state) {
    OpenAndList(state, TheFiles().streams100);
}
void BM_LargeFile(benchmark::State& state) {
    OpenAndList(state, TheFiles().large);
}
void BM_ReservedIndexSpace(benchmark::State& state) {
    OpenAndList(state, TheFiles().reserved);
}

// The parse alone, without the system calls, on the 100-stream header.
void BM_HundredStreamsInMemory(benchmark::State& state) {
    AviSpec many;
    many.streams = WriterLikeStreams(100);
    const Bytes bytes = BuildAvi(many).bytes;
    for (auto _ : state) {
        MediaFile file;
        file.OpenBytes(bytes);
        benchmark::DoNotOptimize(file.GetStream(99));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

BENCHMARK(BM_SmallFile);
BENCHMARK(BM_HundredStreams);
BENCHMARK(BM_LargeFile);
BENCHMARK(BM_ReservedIndexSpace);
BENCHMARK(BM_HundredStreamsInMemory);

}  // namespace

BENCHMARK_MAIN();
