// dirclip interrupted at random moments while it rewrites a large file: the
// file is always either the original or the complete result. A killed run
// may leave its own temporary file beside it, and nothing else; a run told to
// stop leaves none.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "dirclip/rewrite.h"
#include "tests/dirclip/run.h"

namespace {

namespace fs = std::filesystem;
using namespace dirclip::testing;

Bytes LargePathRichFile(std::size_t size) {
    Bytes unit = U16(u"<item src=\"C:\\Projects\\Média\\2026\\clip-0000.avi\" n=\"7\"/>\n");
    Bytes b;
    b.reserve(size + unit.size());
    for (std::uint32_t n = 0; b.size() < size; ++n) {
        unit[2 * 38] = std::uint8_t('0' + n % 10);  // vary the name a little
        b.insert(b.end(), unit.begin(), unit.end());
    }
    return b;
}

#if defined(DIRCLIP_SANITIZED)
constexpr std::size_t kSize = 16u << 20;  // the checks cost far more under the sanitizers
#else
constexpr std::size_t kSize = 64u << 20;
#endif

class Interrupted : public ::testing::Test {
protected:
    explicit Interrupted(const std::string& name = "big") : m_file(m_dir / name) {}

    void SetUp() override {
        m_original = LargePathRichFile(kSize);
        ASSERT_GT(dirclip::RewritePaths(m_original, m_result).cuts, 0u);
        ASSERT_NE(m_result.size(), m_original.size());

        WriteBytes(m_file, m_original);
        const auto start = std::chrono::steady_clock::now();
        const auto whole = dirclip::testing::RunDirclip({m_file.string()});
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(whole.status, 0) << whole.err;
        ASSERT_EQ(ReadBytes(m_file), m_result);
        // Moments spread over half as much again as a whole run, so that the
        // last ones come after the run's end even when it runs slower.
        m_span = std::chrono::duration_cast<std::chrono::microseconds>(took) * 3 / 2;
    }

    // Starts dirclip on the original, lets it run for `after` (a random
    // while when not given), then calls `interrupt`; returns how it ended.
    template <typename Interrupt>
    dirclip::testing::RunResult RunAndInterrupt(
        Interrupt interrupt, std::chrono::microseconds after = std::chrono::microseconds(-1)) {
        WriteBytes(m_file, m_original);
        const pid_t pid = fennix::testing::StartProcess(
            {dirclip::testing::DirclipPath(), m_file.string()}, m_dir / "out", m_dir / "err");
        EXPECT_GT(pid, 0);
        if (after.count() < 0)
            after =
                std::chrono::microseconds(m_rng() % static_cast<std::uint64_t>(m_span.count() + 1));
        std::this_thread::sleep_for(after);
        interrupt(pid);
        return fennix::testing::WaitProcess(pid, m_dir / "out", m_dir / "err");
    }

    // True when the file is the original, false when it is the result; a
    // failure when it is anything else.
    bool StillOriginal(int round) {
        const Bytes now = ReadBytes(m_file);
        if (now == m_original) return true;
        EXPECT_EQ(now.size(), m_result.size()) << "round " << round << ": a mix";
        EXPECT_TRUE(now == m_result) << "round " << round << ": a mix";
        return false;
    }

    // Kills at moments spread evenly over m_span; the file
    // must be whole each time, and at most one temporary file, named
    // `tempPrefix`..., may be left. Some kills must land inside the rewrite
    // (a temporary file left) and some before and after it, or the rounds
    // showed nothing.
    void KillRounds(int rounds, const std::string& tempPrefix) {
        int asBefore = 0, rewritten = 0, leftTemp = 0;
        for (int round = 0; round < rounds; ++round) {
            RunAndInterrupt([](pid_t pid) { ::kill(pid, SIGKILL); }, m_span * round / (rounds - 1));
            (StillOriginal(round) ? asBefore : rewritten)++;
            const std::vector<std::string> temps = TempFiles(m_dir.path());
            ASSERT_LE(temps.size(), 1u) << "round " << round;
            for (const std::string& t : temps) {
                EXPECT_EQ(t.rfind(tempPrefix, 0), 0u) << t;
                fs::remove(m_dir / t);
                ++leftTemp;
            }
            if (HasFailure()) return;
        }
        EXPECT_GT(asBefore, 0);
        EXPECT_GT(rewritten, 0);
        EXPECT_GT(leftTemp, 0) << "no kill landed inside the rewrite";
    }

    ScratchDir m_dir;
    fs::path m_file;
    Bytes m_original;
    Bytes m_result;
    std::chrono::microseconds m_span{};
    std::mt19937 m_rng{4242};
};

TEST_F(Interrupted, ByKillTheFileIsTheOriginalOrTheResultNeverAMix) {
    KillRounds(30, ".big.dirclip-");
}

// A name of 255 bytes leaves no room for the temporary name's additions: the
// name inside it is shortened, and the file is still replaced in one step.
class InterruptedLongName : public Interrupted {
protected:
    InterruptedLongName() : Interrupted(std::string(255, 'n')) {}
};

TEST_F(InterruptedLongName, ByKillTheFileIsTheOriginalOrTheResultNeverAMix) {
    KillRounds(10, "." + std::string(239, 'n') + ".dirclip-");
}

TEST_F(Interrupted, ByTermOrIntTheFileIsWholeAndNoTemporaryFileIsLeft) {
    for (int round = 0; round < 20; ++round) {
        const int sig = round % 2 ? SIGTERM : SIGINT;
        const auto r = RunAndInterrupt([sig](pid_t pid) { ::kill(pid, sig); });
        if (r.signal == 0) {
            EXPECT_EQ(r.status, 0) << "round " << round << ": " << r.err;
        }
        StillOriginal(round);
        EXPECT_EQ(TempFiles(m_dir.path()), std::vector<std::string>{}) << "round " << round;
        if (HasFailure()) return;
    }
}

// Someone else cuts the file short while dirclip works on it: dirclip must
// end by itself, status 0 or 1, and take its temporary file with it.
TEST_F(Interrupted, ATruncationMeanwhileEndsInAnOrderlyWay) {
    int failed = 0;
    for (int round = 0; round < 20; ++round) {
        const auto r = RunAndInterrupt(
            [&](pid_t) { ASSERT_EQ(::truncate(m_file.c_str(), off_t(m_original.size() / 2)), 0); });
        EXPECT_EQ(r.signal, 0) << "round " << round;
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "round " << round << ": " << r.status;
        if (r.status == 1) {
            ++failed;
            EXPECT_NE(r.err, "");
        }
        EXPECT_EQ(TempFiles(m_dir.path()), std::vector<std::string>{}) << "round " << round;
        if (HasFailure()) return;
    }
    std::printf("truncations: %d runs refused\n", failed);
}

}  // namespace
