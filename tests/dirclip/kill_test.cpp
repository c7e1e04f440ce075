// dirclip killed at random moments while it rewrites a large file: the file
// is always either the original or the complete result. A killed run may
// leave its own temporary file beside it, and nothing else.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "rewrite.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;
using dirclip::testing::Bytes;
using dirclip::testing::ReadBytes;
using dirclip::testing::ScratchDir;
using dirclip::testing::TempFiles;
using dirclip::testing::WriteBytes;

Bytes LargePathRichFile(std::size_t size) {
    const char16_t* text = u"<item src=\"C:\\Projects\\Média\\2026\\clip-0000.avi\" n=\"7\"/>\n";
    Bytes unit;
    for (const char16_t* c = text; *c; ++c) {
        unit.push_back(std::uint8_t(*c & 0xFF));
        unit.push_back(std::uint8_t(*c >> 8));
    }
    Bytes b;
    b.reserve(size + unit.size());
    for (std::uint32_t n = 0; b.size() < size; ++n) {
        unit[2 * 38] = std::uint8_t('0' + n % 10);  // vary the name a little
        b.insert(b.end(), unit.begin(), unit.end());
    }
    return b;
}

TEST(Kill, TheFileIsTheOriginalOrTheResultNeverAMix) {
    ScratchDir dir;
    const fs::path f = dir / "big";
    const Bytes original = LargePathRichFile(64u << 20);
    Bytes result;
    ASSERT_GT(dirclip::RewritePaths(original, result).cuts, 0u);
    ASSERT_NE(result.size(), original.size());

    WriteBytes(f, original);
    const auto start = std::chrono::steady_clock::now();
    const auto whole = dirclip::testing::RunDirclip({f.string()});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(ReadBytes(f), result);

    // Kill moments spread over a little more than a whole run.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took) * 6 / 5;
    std::mt19937 rng(4242);
    int asBefore = 0, rewritten = 0, leftTemp = 0;
    for (int round = 0; round < 30; ++round) {
        WriteBytes(f, original);
        const pid_t pid = dirclip::testing::Start({dirclip::testing::DirclipPath(), f.string()},
                                                  dir / "out", dir / "err");
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (span.count() + 1)));
        ::kill(pid, SIGKILL);
        dirclip::testing::Wait(pid, dir / "out", dir / "err");

        const Bytes now = ReadBytes(f);
        if (now == original) {
            ++asBefore;
        } else {
            ASSERT_EQ(now.size(), result.size()) << "round " << round << ": a mix";
            ASSERT_TRUE(now == result) << "round " << round << ": a mix";
            ++rewritten;
        }
        const std::vector<std::string> temps = TempFiles(dir.path());
        ASSERT_LE(temps.size(), 1u) << "round " << round;
        for (const std::string& t : temps) {
            EXPECT_EQ(t.rfind(".big.dirclip-", 0), 0u) << t;
            fs::remove(dir / t);
            ++leftTemp;
        }
    }
    RecordProperty("as_before", asBefore);
    RecordProperty("rewritten", rewritten);
    RecordProperty("temporary_files_left", leftTemp);
    std::printf("kills: %d left the original, %d the result; %d temporary files left\n", asBefore,
                rewritten, leftTemp);
}

}  // namespace
