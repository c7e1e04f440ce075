// The Stream details box's lines for the chosen device: the file's verdict
// in words, each reason with its code.
#include <gtest/gtest.h>

#include "app/stream_facts_text.h"
#include "streams/riff_codes.h"

namespace fennix::details {
namespace {

TEST(DeviceLines, VerdictInWordsWithEachReasonsCode) {
    devices::ProfileError error;
    // The profile reads mp4 files only and takes AAC with at most 2 channels. The verdict uses its
    // title, "A TV", and not its id.
    const std::optional<devices::DeviceProfile> tv = devices::ParseDeviceProfile(
        "device tv\ntitle A TV\ncontainer mp4 source=https://x\n"
        "audio aac channels=2 source=https://x\n",
        "tv.device", error);
    // The profile is dereferenced below, so a failed parse must end the test here, with the
    // parser's own message.
    ASSERT_TRUE(tv) << error.Text();
    StreamInfo sound;
    sound.fccType = riff::kAudioType;
    sound.format.kind = FormatKind::kAudio;
    sound.format.audio.formatTag = 0x00FF;  // AAC
    sound.format.audio.channels = 6;
    FileHealth health;
    // Two things are wrong at once, the container and the 6 channels, and the lines list both,
    // container first.
    health.container = Container::kAvi;
    EXPECT_EQ(DeviceLines({sound}, health, *tv),
              (std::vector<std::string>{
                  "Does not play directly on A TV:",
                  "    This device does not read avi files (ContainerNotSupported).",
                  "    The sound (AAC) has 6 channels; this device plays at most 2 "
                  "(AudioChannelsNotSupported)."}));
    // With both causes removed, the same stream and profile leave the single line that says yes.
    health.container = Container::kMp4;
    sound.format.audio.channels = 2;
    EXPECT_EQ(DeviceLines({sound}, health, *tv),
              (std::vector<std::string>{"Plays directly on A TV."}));
}

}  // namespace
}  // namespace fennix::details
