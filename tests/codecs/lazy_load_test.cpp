// fennix-list loads the codec module, and with it GStreamer, for --long only:
// the dynamic loader's own account of the libraries it opens shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"

namespace {

using fennix::testing::RunProcess;

TEST(LazyCodecs, OnlyALongListingLoadsTheCodecLibraries) {
    const fennix::fixtures::TempDir dir;
    ASSERT_TRUE(
        fennix::fixtures::WriteFile(dir / "sample.avi", fennix::fixtures::SampleAvi().bytes));
    const auto run = [&](std::vector<std::string> options) {
        // A cache folder of its own: the first --long here is a cold one.
        std::vector<std::string> argv = {"env", "LD_DEBUG=files",
                                         "XDG_CACHE_HOME=" + (dir / "cache").string(),
                                         FENNIX_LIST_PATH};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("sample.avi");
        const auto result = RunProcess(argv, dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        return result.err;
    };
    for (const auto& options : {std::vector<std::string>{}, {"--json"}, {"--summary"}}) {
        const std::string loaded = run(options);
        EXPECT_EQ(loaded.find("fennix-codecs"), std::string::npos) << loaded;
        EXPECT_EQ(loaded.find("libgst"), std::string::npos) << loaded;
    }
    const std::string loaded = run({"--long"});
    EXPECT_NE(loaded.find("fennix-codecs.so"), std::string::npos);
    EXPECT_NE(loaded.find("libgstriff"), std::string::npos);
}

// A warm --long answers from the cache of decoder answers and starts no
// GStreamer; a change of the registry's identity (a plugin folder's time)
// sends it back to GStreamer once.
TEST(LazyCodecs, AWarmLongListingLoadsNoCodecLibrary) {
    const fennix::fixtures::TempDir dir;
    ASSERT_TRUE(
        fennix::fixtures::WriteFile(dir / "sample.avi", fennix::fixtures::SampleAvi().bytes));
    std::filesystem::create_directories(dir / "plugins");
    const auto run = [&] {
        const auto result =
            RunProcess({"env", "LD_DEBUG=files", "XDG_CACHE_HOME=" + (dir / "cache").string(),
                        "GST_PLUGIN_PATH=" + (dir / "plugins").string(), FENNIX_LIST_PATH, "--long",
                        "sample.avi"},
                       dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        return std::make_pair(result.out, result.err.find("fennix-codecs.so") != std::string::npos);
    };
    const auto [cold, coldLoaded] = run();
    EXPECT_TRUE(coldLoaded);
    const auto [warm, warmLoaded] = run();
    EXPECT_FALSE(warmLoaded);
    EXPECT_EQ(warm, cold);
    std::filesystem::last_write_time(
        dir / "plugins",
        std::filesystem::last_write_time(dir / "plugins") + std::chrono::seconds(5));
    const auto [changed, changedLoaded] = run();
    EXPECT_TRUE(changedLoaded);
    EXPECT_EQ(changed, cold);
    EXPECT_FALSE(run().second);
}

}  // namespace
