// fennix-list loads the codec module, and with it GStreamer, for --long only:
// the dynamic loader's own account of the libraries it opens shows it.
#include <gtest/gtest.h>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"

namespace {

using fennix::testing::RunProcess;

TEST(LazyCodecs, OnlyALongListingLoadsTheCodecLibraries) {
    const fennix::fixtures::TempDir dir;
    ASSERT_TRUE(
        fennix::fixtures::WriteFile(dir / "sample.avi", fennix::fixtures::SampleAvi().bytes));
    const auto run = [&](std::vector<std::string> options) {
        std::vector<std::string> argv = {"env", "LD_DEBUG=files", FENNIX_LIST_PATH};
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

}  // namespace
