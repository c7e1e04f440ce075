// "Plays here" with the stream's profile in its caps: under a plugin set
// whose only H.264 decoder takes four profiles (as hardware decoders list
// theirs), a High file plays with it and a High 10 file does not, saying
// why; decodebin, run under the same set, builds the same chains.
#include <gtest/gtest.h>

#include <filesystem>

#include "sample/avi_builder.h"
#include "tests/facts/test_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"

namespace {

using fennix::testing::HaveProgram;
using fennix::testing::RunProcess;

class ProfileCaps : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ffmpeg", "gst-launch-1.0"})
            if (!HaveProgram(tool)) FENNIX_SKIP_OUTSIDE_CI(std::string(tool) + " is not installed");
        const auto plugins = m_dir / "plugins";
        std::filesystem::create_directories(plugins);
        for (const char* plugin : {"libgstisomp4.so", "libgstcoreelements.so", "libgstplayback.so",
                                   "libgsttypefindfunctions.so"})
            std::filesystem::create_symlink(std::filesystem::path(GST_PLUGINS_DIR) / plugin,
                                            plugins / plugin);
        std::filesystem::create_symlink(PROFILE_LIMITED_PLUGIN,
                                        plugins / "libgstprofilelimited.so");
        for (const auto& [name, profile, pixels] :
             {std::tuple{"high.mp4", "high", "yuv420p"}, {"high10.mp4", "high10", "yuv420p10le"}}) {
            std::vector<std::string> command = fennix::testing::TestPictureCommand("libx264");
            command.insert(command.end(), {"-profile:v", profile, "-level:v", "4.1", "-pix_fmt",
                                           pixels, (m_dir / name).string()});
            const auto made = RunProcess(command);
            ASSERT_EQ(made.status, 0) << made.err;
        }
    }

    std::vector<std::string> Env(std::vector<std::string> command) const {
        std::vector<std::string> argv = {
            "env",
            "-u",
            "GST_PLUGIN_PATH",
            "-u",
            "GST_PLUGIN_PATH_1_0",
            "GST_REGISTRY_1_0=" + (m_dir / "registry.bin").string(),
            "GST_PLUGIN_SYSTEM_PATH_1_0=" + (m_dir / "plugins").string(),
            "XDG_CACHE_HOME=" + (m_dir / "cache").string(),
            "ASAN_OPTIONS=detect_leaks=0"};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }

    // What caps_probe prints for the two files.
    std::string Expected() const {
        return (m_dir / "high.mp4").string() + "\tfennixtesth264dec\t\n" +
               (m_dir / "high10.mp4").string() +
               "\t\tthe installed hardware decoder fennixtesth264dec takes "
               "constrained-baseline, baseline, main and high profiles; this stream is High "
               "10 at level 4.1\n";
    }

    fennix::fixtures::TempDir m_dir;
};

TEST_F(ProfileCaps, ADecoderThatListsProfilesTakesOnlyThose) {
    const auto probed = RunProcess(
        Env({CAPS_PROBE_PATH, (m_dir / "high.mp4").string(), (m_dir / "high10.mp4").string()}));
    ASSERT_EQ(probed.status, 0) << probed.err;
    EXPECT_EQ(probed.out, Expected());
}

// The answer cache keeps the note too: a run answered from it says what the
// run that asked GStreamer said.
TEST_F(ProfileCaps, AWarmRunSaysWhatTheColdRunSaid) {
    const auto command = Env({CAPS_PROBE_PATH, "--cached", (m_dir / "high.mp4").string(),
                              (m_dir / "high10.mp4").string()});
    const auto cold = RunProcess(command);
    ASSERT_EQ(cold.status, 0) << cold.err;
    EXPECT_EQ(cold.out, Expected());
    ASSERT_TRUE(std::filesystem::exists(m_dir / "cache" / "fennix" / "codec-answers"));
    const auto warm = RunProcess(command);
    ASSERT_EQ(warm.status, 0) << warm.err;
    EXPECT_EQ(warm.out, cold.out);
}

TEST_F(ProfileCaps, DecodebinChoosesAsTheAnswerSays) {
    for (const auto& [name, chosen] : {std::pair{"high.mp4", true}, {"high10.mp4", false}}) {
        SCOPED_TRACE(name);
        const auto run = RunProcess(
            Env({"timeout", "60", "gst-launch-1.0", "-v", "filesrc",
                 "location=" + (m_dir / name).string(), "!", "decodebin", "!", "fakesink"}));
        ASSERT_NE(run.status, 124) << "gst-launch-1.0 did not end";
        // The decoder is built into the pipeline only where its caps take the stream; its
        // caps or the error it ends the run with name it (whichever the bus gives first).
        const std::string said = run.out + run.err;
        EXPECT_EQ(said.find("ProfileLimitedDec:") != std::string::npos, chosen) << said;
    }
}

}  // namespace
