// fennix-list --device's line per file. Verdicts are kept per thread and
// reused for files judged from the same things, so files that differ in one
// of them only must still get their own.
#include "rows/device_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams/riff_codes.h"

namespace fennix::lister {
namespace {

FileListing Sound(const std::string& name, std::uint16_t channels, Container container,
                  std::vector<std::uint8_t> config = {}) {
    FileListing listing;
    listing.shown = name;
    listing.table.opened = true;
    listing.health.container = container;
    StreamInfo s;
    s.fccType = riff::kAudioType;
    s.format.kind = FormatKind::kAudio;
    s.format.audio.formatTag = 0x00FF;  // AAC
    s.format.audio.channels = channels;
    if (container != Container::kAvi) {
        s.track.emplace();
        s.track->container = container;
        s.track->codec = container == Container::kMatroska ? "A_AAC" : "mp4a";
        s.track->objectType = 0x40;
        s.track->configType = "CodecPrivate";
        s.track->config = std::move(config);
    }
    listing.streams.push_back(std::move(s));
    return listing;
}

TEST(DeviceLine, FilesJudgedFromDifferentThingsGetTheirOwnVerdicts) {
    devices::ProfileError error;
    const std::optional<devices::DeviceProfile> tv = devices::ParseDeviceProfile(
        "device tv\ntitle A TV\ncontainer matroska source=https://x\n"
        "audio aac profiles=lc channels=2 source=https://x\n",
        "tv.device", error);
    ASSERT_TRUE(tv) << error.Text();
    const std::string plays = "\tplays directly on tv\n";
    const std::string channels =
        "\tdoes not play directly on tv\tAudioChannelsNotSupported: the sound (AAC) has 6 "
        "channels; this device plays at most 2\n";
    // AudioSpecificConfig: LC (2) at 48 kHz, stereo; HE-AAC (5) signalled explicitly.
    const std::vector<std::uint8_t> lc = {0x11, 0x90}, he = {0x2B, 0x11, 0x88};
    const struct {
        FileListing listing;
        std::string line;
    } cases[] = {
        {Sound("a.mkv", 2, Container::kMatroska, lc), "a.mkv" + plays},
        {Sound("b.mkv", 2, Container::kMatroska, lc), "b.mkv" + plays},
        {Sound("c.mkv", 6, Container::kMatroska), "c.mkv" + channels},
        {Sound("d.mkv", 2, Container::kMatroska), "d.mkv" + plays},
        {Sound("e.avi", 2, Container::kAvi),
         "e.avi\tdoes not play directly on tv\tContainerNotSupported: this device does not "
         "read avi files\n"},
        {Sound("f.mkv", 2, Container::kMatroska, he),
         "f.mkv\tdoes not play directly on tv\tAudioProfileNotSupported: the sound (AAC) is "
         "HE-AAC, which this device does not play\n"},
        {Sound("g.mkv", 2, Container::kMatroska, lc), "g.mkv" + plays},
    };
    // Twice over: the second round is answered from the kept verdicts.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) EXPECT_EQ(DeviceLine(c.listing, *tv), c.line) << round;
}

}  // namespace
}  // namespace fennix::lister
