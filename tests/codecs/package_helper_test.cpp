// fennix-list --long where apt-cache misbehaves (first on PATH): the
// listing still names the codec and says the package data is not
// available, the failed answer is not kept, and no apt-cache (nor what it
// started) is left running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"

namespace {

namespace fs = std::filesystem;
namespace fx = fennix::fixtures;
using namespace std::chrono_literals;
using fennix::testing::RunProcess;
using fennix::testing::WriteWhole;

bool Ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

std::vector<std::string> StillRunning(const fs::path& pids) {
    std::vector<std::string> running;
    std::ifstream in(pids);
    for (std::string pid; in >> pid;) {
        for (int i = 0; i < 500 && !Ended(pid); ++i) std::this_thread::sleep_for(10ms);
        if (!Ended(pid)) running.push_back(pid);
    }
    return running;
}

class PackageHelper : public ::testing::Test {
protected:
    void SetUp() override {
        fx::AviSpec h264;
        h264.streams = {
            {.type = fx::FourCc("vids"),
             .handler = fx::FourCc("H264"),
             .extras = {fx::Leaf("strf", fx::BitmapInfo({.compression = fx::FourCc("H264")}))}}};
        ASSERT_TRUE(fx::WriteFile(m_dir / "h.avi", fx::BuildAvi(h264).bytes));
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "no-plugins");
    }

    // What apt-cache does; the program itself stays the same, so that the
    // package index's key (which holds apt-cache's stamp) does not change.
    void AptCache(const std::string& body) const {
        const fs::path path = m_dir / "bin" / "apt-cache";
        if (!fs::exists(path)) {
            WriteWhole(path, "#!/bin/sh\necho $$ >> " + (m_dir / "pids").string() + "\n. " +
                                 (m_dir / "behaviour").string() + "\n");
            fs::permissions(path, fs::perms::owner_all);
        }
        WriteWhole(m_dir / "behaviour", body);
    }

    // The decoder field of the listing's line, or what went wrong.
    std::string DecoderField(const fs::path& cacheHome) const {
        const auto result = RunProcess(
            {"timeout", "120", "env", "-u", "GST_PLUGIN_PATH_1_0", "-u", "GST_PLUGIN_PATH",
             "ASAN_OPTIONS=detect_leaks=0", "PATH=" + (m_dir / "bin").string() + ":/usr/bin:/bin",
             "XDG_CACHE_HOME=" + cacheHome.string(),
             "GST_REGISTRY_1_0=" + (m_dir / "registry.bin").string(),
             "GST_PLUGIN_SYSTEM_PATH_1_0=" + (m_dir / "no-plugins").string(), FENNIX_LIST_PATH,
             "--long", "h.avi"},
            m_dir.path());
        if (result.status != 0)
            return "status " + std::to_string(result.status) + ": " + result.err;
        std::string line = result.out;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line.substr(line.rfind('\t') + 1);
    }

    fx::TempDir m_dir;
};

constexpr char kStanza[] =
    "printf 'Package: gstreamer1.0-libav\\nGstreamer-Decoders: video/x-h264\\n"
    "Gstreamer-Elements: avdec_h264\\n\\n'\n";

TEST_F(PackageHelper, AMisbehavingAptCacheCostsOnlyThePackage) {
    const std::string pids = (m_dir / "pids").string();
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"dies", std::string(kStanza) + "exit 1\n"},
        {"sleeps, and a child of its own too",
         std::string(kStanza) + "sleep 600 &\necho $! >> " + pids + "\nsleep 600\n"},
        {"floods", "yes 'Package: x'\n"},
        {"prints a 1 GiB line without a newline", "head -c 1073741824 /dev/zero\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pids);
        const fs::path cache = m_dir / ("cache-" + std::to_string(n++));
        AptCache(c.body);
        EXPECT_EQ(DecoderField(cache), "missing (package data not available)");
        EXPECT_EQ(StillRunning(pids), std::vector<std::string>{});
        // Neither the index nor the answer keeps the failure: once apt-cache
        // answers, the package is named.
        AptCache(kStanza);
        EXPECT_EQ(DecoderField(cache), "missing gstreamer1.0-libav");
    }
}

// The package index opened as the answers are: a FIFO there is no index.
TEST_F(PackageHelper, APackageIndexThatIsAFifoIsMadeAnew) {
    AptCache(kStanza);
    fs::create_directories(m_dir / "cache" / "fennix");
    fs::permissions(m_dir / "cache", fs::perms::owner_all);
    fs::permissions(m_dir / "cache" / "fennix", fs::perms::owner_all);
    const fs::path index = m_dir / "cache" / "fennix" / "package-decoders";
    ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0);
    EXPECT_EQ(DecoderField(m_dir / "cache"), "missing gstreamer1.0-libav");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index)));
}

}  // namespace
