// fennix-list --device on files made by ffmpeg: one line per file with its
// verdict and reason codes, the same in JSON, with -r; the user's own
// profiles read from their configuration folder, a broken one reported.
#include <gtest/gtest.h>

#include <fstream>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"

namespace fennix {
namespace {

using testing::HaveProgram;
using testing::RunProcess;

// Runs fennix-list as a child process on two small encoded files and compares its output and exit
// status with exact words. SetUp builds the same folder for each test: a file the user profile
// my-box accepts, one it refuses, that profile, and a second profile that does not parse. List
// starts the program inside this folder with its configuration variables pointing there, so
// relative paths come back as they were given and profiles of the account running the tests stay
// out. The expected texts depend on the limits written in SetUp, so the two must change together.
class DeviceCli : public ::testing::Test {
protected:
    // A failed ASSERT in Make only leaves Make, but GoogleTest does not run a test's body once
    // SetUp has recorded a fatal failure, so no test sees a half-built folder.
    void SetUp() override {
        if (!HaveProgram("ffmpeg")) FENNIX_SKIP_OUTSIDE_CI("ffmpeg is not installed");
        std::filesystem::create_directories(m_dir / "media");
        std::filesystem::create_directories(m_dir / "config/fennix/devices");
        // Its header first: a 'moov' at the end would be a finding of its own.
        Make("media/high-4.0.mp4", {"-c:v", "libx264", "-profile:v", "high", "-level:v", "4.0",
                                    "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
        // Goes past my-box on four counts at once: Matroska against mp4, High 10 against high,
        // level 5.1 against 4.0, and 10 bits against 8. The tests below expect one reason for
        // each.
        Make("media/high10-5.1.mkv", {"-c:v", "libx264", "-profile:v", "high10", "-level:v", "5.1",
                                      "-pix_fmt", "yuv420p10le"});
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a child process reads it.
        std::ofstream(m_dir / "config/fennix/devices/box.device")
            << "# my box\ndevice my-box\ntitle My box\n"
               "container mp4 source=https://example.invalid/box\n"
               "video h264 profiles=high level=4.0 depth=8 source=https://example.invalid/box\n"
               "audio aac source=https://example.invalid/box\n";
        // The fault is on the third line, where level takes a number and gets a word; the error
        // expected below names that line and field.
        std::ofstream(m_dir / "config/fennix/devices/broken.device")
            << "device broken\ncontainer mp4 source=https://x\nvideo h264 level=high "
               "source=https://x\n";
    }

    // Both generated inputs run without end, so -t stops the output: 0.2 s at 25 frames a second
    // is five frames. The caller's options come after the inputs and so apply to the output file.
    void Make(const std::string& name, std::vector<std::string> video) {
        std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v",
                                            "error",  "-y",       "-f",
                                            "lavfi",  "-i",       "testsrc=size=128x128:rate=25",
                                            "-f",     "lavfi",    "-i",
                                            "sine",   "-t",       "0.2"};
        command.insert(command.end(), video.begin(), video.end());
        command.insert(command.end(), {"-c:a", "aac", (m_dir / name).string()});
        const auto made = RunProcess(command);
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // An empty config means the fixture's own folder; anything else reaches XDG_CONFIG_HOME
    // unchanged, which lets a test pass a relative path.
    testing::ProcessResult List(std::vector<std::string> args, std::string config = "") {
        if (config.empty()) config = (m_dir / "config").string();
        std::vector<std::string> command = {"env", "XDG_CONFIG_HOME=" + config,
                                            "HOME=" + (m_dir / "home").string(), FENNIX_LIST_PATH};
        command.insert(command.end(), args.begin(), args.end());
        return RunProcess(command, m_dir.path());
    }

    fixtures::TempDir m_dir;
};

TEST_F(DeviceCli, EachFileItsVerdictAndReasonCodes) {
    // The status stays 0 although one file is refused and one profile is broken: without --check
    // neither counts as a failure. The reasons follow the verdict on the same line, each after a
    // tab.
    const auto listed = List({"--device", "my-box", "-r", "media"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "media/high-4.0.mp4\tplays directly on my-box\n"
              "media/high10-5.1.mkv\tdoes not play directly on my-box\t"
              "ContainerNotSupported: this device does not read matroska files\t"
              "VideoProfileNotSupported: the video (H.264 / AVC) is High 10 profile, which this "
              "device does not play\t"
              "VideoLevelNotSupported: the video (H.264 / AVC)'s level 5.1 is above this "
              "device's 4.0\t"
              "VideoBitDepthNotSupported: the video (H.264 / AVC) has 10-bit samples, which this "
              "device does not play\n");
    // The broken profile is named with its line and field; the others loaded.
    EXPECT_NE(listed.err.find("broken.device:3: field 'level'"), std::string::npos) << listed.err;
}

// --check names each reason as a finding of the file; a file that plays
// there has none, and a finding makes the status 1.
TEST_F(DeviceCli, CheckFindsWhatDoesNotPlayThere) {
    const auto checked = List({"--check", "--device", "my-box", "-r", "media"});
    EXPECT_EQ(checked.status, 1) << checked.err;
    EXPECT_EQ(checked.out.find("media/high-4.0.mp4"), std::string::npos) << checked.out;
    for (const char* code : {"ContainerNotSupported", "VideoProfileNotSupported",
                             "VideoLevelNotSupported", "VideoBitDepthNotSupported"}) {
        EXPECT_NE(
            checked.out.find(std::string("not-playable-there\tstream 1 (vids V_MPEG4/ISO/AVC): ")),
            std::string::npos)
            << checked.out;
        EXPECT_NE(checked.out.find(code), std::string::npos) << code << "\n" << checked.out;
    }
    // Checked by itself, so that the status and the empty output come from the playing file and
    // not from its neighbour's findings.
    const auto plays = List({"--check", "--device", "my-box", "media/high-4.0.mp4"});
    EXPECT_EQ(plays.status, 0) << plays.out;
    EXPECT_EQ(plays.out, "");
}

TEST_F(DeviceCli, JsonCarriesCodesAndWords) {
    const auto listed = List({"--device", "my-box", "--json", "media/high10-5.1.mkv"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The fragment stops inside the second reason. The container reason has a null stream because
    // it concerns the file as a whole.
    EXPECT_NE(listed.out.find(R"("device": {"name": "my-box", "plays_directly": false, )"
                              R"("reasons": [{"code": "ContainerNotSupported", )"
                              R"("text": "this device does not read matroska files", )"
                              R"("stream": null}, {"code": "VideoProfileNotSupported")"),
              std::string::npos)
        << listed.out;
}

TEST_F(DeviceCli, ListShowsShippedAndUserProfiles) {
    const auto listed = List({"--device", "list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(
        listed.out.find("my-box\tMy box\t" + (m_dir / "config/fennix/devices/box.device").string()),
        std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("roku-4k\t"), std::string::npos);
    // The broken profile must not be offered as a choice on standard output.
    EXPECT_EQ(listed.out.find("broken"), std::string::npos);
    // A relative XDG_CONFIG_HOME is not a configuration folder: the user's profiles are not read.
    const auto relative = List({"--device", "list"}, "config");
    // The child runs in the temporary folder, where "config" does lead to the real profiles;
    // my-box would be listed if a relative value were followed.
    EXPECT_EQ(relative.out.find("my-box"), std::string::npos);
    const auto unknown = List({"--device", "no-such", "media"});
    // Status 2 keeps a wrong request apart from the 1 that --check gives for findings.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no device profile 'no-such'"), std::string::npos);
}

}  // namespace
}  // namespace fennix
