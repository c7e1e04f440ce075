// Files past 2 GiB and 4 GiB: offsets and sizes must not wrap at 32 bits.
// The file is sparse, zeros but for three paths: one across the 2 GiB mark
// and one past 4 GiB. The result must stay sparse too, or every run would
// write 4 GiB to disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/dirclip/run.h"

namespace {

using namespace dirclip::testing;

struct Piece {
    std::uint64_t at;  // where the path starts in the original
    Bytes path;
    Bytes name;  // what it becomes
};

TEST(LargeFile, PathsAcrossTwoAndPastFourGibibytesAreCut) {
    const std::uint64_t size = (std::uint64_t(4) << 30) + 4096;
    const std::vector<Piece> pieces = {
        {10, U16(u"\"C:\\first\\a.txt\""), U16(u"\"a.txt\"")},
        {(std::uint64_t(1) << 31) - 7, U16(u"\"D:\\across\\two\\b.txt\""), U16(u"\"b.txt\"")},
        {(std::uint64_t(1) << 32) + 100, U16(u"\"E:\\past\\four\\c.txt\""), U16(u"\"c.txt\"")},
    };
    ScratchDir dir;
    const std::string f = (dir / "large").string();
    const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0) << "no room for a sparse file this large";
    for (const Piece& p : pieces)
        ASSERT_EQ(::pwrite(fd, p.path.data(), p.path.size(), off_t(p.at)), ssize_t(p.path.size()));
    ASSERT_EQ(::close(fd), 0);
    constexpr std::uint64_t kFewBlocks = 16u << 20;
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    const bool sparse = std::uint64_t(st.st_blocks) * 512 < kFewBlocks;

    const auto r = dirclip::testing::RunDirclip({f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Found\nFound\nFound\n"), std::string::npos);
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    if (sparse) {
        EXPECT_LT(std::uint64_t(st.st_blocks) * 512, kFewBlocks) << "the holes were filled in";
    }

    // The expected content, a run of zeros then a name, again and again.
    std::vector<std::pair<std::uint64_t, const Bytes*>> expected;
    std::uint64_t from = 0;
    for (const Piece& p : pieces) {
        expected.push_back({p.at - from, &p.name});
        from = p.at + p.path.size();
    }
    expected.push_back({size - from, nullptr});

    const int in = ::open(f.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    std::vector<std::uint8_t> chunk(std::size_t(1) << 20);
    const std::vector<std::uint8_t> zeros1M(chunk.size(), 0);
    std::uint64_t offset = 0;
    auto readExactly = [&](std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t k = ::pread(in, chunk.data() + got, n - got, off_t(offset + got));
            if (k <= 0) return false;
            got += std::size_t(k);
        }
        offset += n;
        return true;
    };
    for (const auto& [zeros, name] : expected) {
        for (std::uint64_t left = zeros; left > 0;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, chunk.size()));
            ASSERT_TRUE(readExactly(n)) << "short at " << offset;
            ASSERT_EQ(std::memcmp(chunk.data(), zeros1M.data(), n), 0) << "near " << offset - n;
            left -= n;
        }
        if (name == nullptr) break;
        ASSERT_TRUE(readExactly(name->size())) << "short at " << offset;
        ASSERT_EQ(Bytes(chunk.begin(), chunk.begin() + std::ptrdiff_t(name->size())), *name)
            << "at " << offset;
    }
    std::uint8_t extra;
    EXPECT_EQ(::pread(in, &extra, 1, off_t(offset)), 0) << "the file is longer than expected";
    ::close(in);
}

}  // namespace
