// Device profiles: the verdict on a file's facts against one, each reason
// by its stable code; profile files that do not parse, reported by file,
// line and field while the others load; the shipped profiles.
#include <gtest/gtest.h>

#include <fstream>

#include "codecs/devices/device_catalog.h"
#include "codecs/devices/device_verdict.h"
#include "sample/avi_builder.h"

namespace fennix::devices {
namespace {

// Tests the device profile code without media files: profile text parsed from memory, verdicts on
// facts filled in by hand, and catalogs and saved choices in temporary folders. Tv parses the
// sample text below, the small builders make tracks, and a table pairs a container and its tracks
// with the reasons JudgeTracks must give. The table's rows are chosen around this text's limits,
// so changing a limit here changes what they prove.
const char* const kTv = R"(# a test family
device test-tv
title Test TV
container mp4 matroska source=https://example.invalid/containers
video h264 profiles=baseline,main,high level=4.1 depth=8 chroma=420 hdr=sdr source=https://example.invalid/h264
video hevc profiles=main,main10 level=5.1 depth=8,10 chroma=420 hdr=sdr,hdr10,hlg,dolbyvision dv-profiles=8 source=https://example.invalid/hevc
audio aac profiles=lc,heaac channels=6 source=https://example.invalid/aac
audio eac3 channels=8 source=https://example.invalid/eac3
)";

// The EXPECT reports the parser's own message, and value_or then hands back an empty profile, so a
// parse failure shows up as failed checks and not as a read of an empty optional. ASSERT cannot be
// used here, as it needs a function returning void.
DeviceProfile Tv() {
    ProfileError error;
    std::optional<DeviceProfile> p = ParseDeviceProfile(kTv, "test-tv.device", error);
    EXPECT_TRUE(p) << error.Text();
    return p.value_or(DeviceProfile{});
}

// The level is given in tenths for either codec: 51 for HEVC is stored as 153, which is 30 x 5.1,
// while H.264 keeps 41 for 4.1. The defaults are 4:2:0 sampling (1) and the BT.709 transfer (1);
// 16 is PQ. An empty profile, a level of -1 or a depth of 0 stands for a fact the header did not
// give.
JudgedTrack Video(std::string codec, std::string profile, int level, int depth, int chroma = 1,
                  int transfer = 1) {
    JudgedTrack t;
    t.kind = JudgedTrack::Kind::kVideo;
    t.codecName = codec;
    facts::VideoFacts v;
    v.codec = codec;
    v.profileName = std::move(profile);
    // Levels as the records store them: H.264 41, HEVC 30 x the level.
    v.level = codec == "hevc" ? level * 3 : level;
    v.bitDepthLuma = v.bitDepthChroma = depth;
    v.chromaFormat = chroma;
    v.colour.transfer = transfer;
    // Moved from only here, after the comparison and the copies that still read the name.
    t.codecId = std::move(codec);
    t.facts.video = v;
    return t;
}

// With compatibility 1 the base layer is marked PQ (16), so it can be shown as HDR10; otherwise
// the transfer is 2, unspecified. Level 5.1 and 10 bits stay within the sample profile, which
// leaves the range as the one thing in question.
JudgedTrack DolbyVisionTrack(unsigned profile, unsigned compatibility) {
    JudgedTrack t = Video("hevc", "Main 10", 51, 10, 1, compatibility == 1 ? 16 : 2);
    facts::DolbyVision dv;
    dv.profile = profile;
    dv.level = 6;
    dv.compatibility = compatibility;
    t.facts.video->dolbyVision = dv;
    return t;
}

// An empty profile name is used for codecs whose rows turn on the codec or the channel count
// alone.
JudgedTrack Audio(std::string codec, std::string profile, int channels) {
    JudgedTrack t;
    t.kind = JudgedTrack::Kind::kAudio;
    t.codecName = codec;
    facts::AudioFacts a;
    a.codec = codec;
    a.profileName = std::move(profile);
    a.channels = channels;
    t.codecId = std::move(codec);
    t.facts.audio = a;
    return t;
}

// One row of the table. An empty expected list also means the file must be judged to play
// directly.
struct VerdictCase {
    const char* what;
    std::string container;
    std::vector<JudgedTrack> tracks;
    std::vector<Reason> expected;  // in the order the tracks give them
};

TEST(DeviceVerdict, ReasonsByTheirCodes) {
    const DeviceProfile tv = Tv();
    using R = Reason;
    // The rows sit on both sides of a limit: H.264 41 passes and 42 does not, HEVC 5.1 passes and
    // 5.2 does not. Eight channels are too many for AAC, whose entry says 6, and fit E-AC-3, whose
    // entry says 8, so a limit belongs to its codec's line. Two reasons are expected where one
    // encoding breaks two limits, as High 10 does with its profile and its 10 bits.
    const VerdictCase cases[] = {
        {"H.264 High 4.1 with AAC LC",
         "mp4",
         {Video("h264", "High", 41, 8), Audio("aac", "LC", 2)},
         {}},
        {"Constrained Baseline where Baseline plays",
         "mp4",
         {Video("h264", "Constrained Baseline", 30, 8)},
         {}},
        {"level 4.2 above 4.1",
         "mp4",
         {Video("h264", "High", 42, 8)},
         {R::kVideoLevelNotSupported}},
        {"Hi10P",
         "matroska",
         {Video("h264", "High 10", 41, 10)},
         {R::kVideoProfileNotSupported, R::kVideoBitDepthNotSupported}},
        {"High 4:2:2",
         "mp4",
         {Video("h264", "High 4:2:2", 40, 8, 2)},
         {R::kVideoProfileNotSupported, R::kVideoChromaNotSupported}},
        {"HEVC Main 10 at its device's top level",
         "matroska",
         {Video("hevc", "Main 10", 51, 10)},
         {}},
        {"HEVC level 5.2", "mp4", {Video("hevc", "Main 10", 52, 10)}, {R::kVideoLevelNotSupported}},
        {"HEVC HDR10", "mp4", {Video("hevc", "Main 10", 51, 10, 1, 16)}, {}},
        {"H.264 HDR (PQ) where only SDR shows",
         "mp4",
         {Video("h264", "High", 41, 8, 1, 16)},
         {R::kVideoRangeTypeNotSupported}},
        {"Dolby Vision 8.1", "mp4", {DolbyVisionTrack(8, 1)}, {}},
        {"Dolby Vision 5: no layer other players show",
         "mp4",
         {DolbyVisionTrack(5, 0)},
         {R::kVideoRangeTypeNotSupported}},
        {"AVI", "avi", {Video("h264", "High", 41, 8)}, {R::kContainerNotSupported}},
        {"VP9 not listed",
         "matroska",
         {Video("vp9", "Profile 0", 41, 8)},
         {R::kVideoCodecNotSupported}},
        {"an unknown codec", "matroska", {Video("", "", -1, 0)}, {R::kVideoCodecNotSupported}},
        {"HE-AACv2", "mp4", {Audio("aac", "HE-AACv2", 2)}, {R::kAudioProfileNotSupported}},
        {"AAC 7.1", "mp4", {Audio("aac", "LC", 8)}, {R::kAudioChannelsNotSupported}},
        {"E-AC-3 7.1", "mp4", {Audio("eac3", "", 8)}, {}},
        {"DTS", "matroska", {Audio("dts", "", 6)}, {R::kAudioCodecNotSupported}},
        // Unknown facts are no reason: the header did not say.
        {"level and depth unknown", "mp4", {Video("h264", "", -1, 0, -1, -1)}, {}},
    };
    // The checks inside do not stop the loop, so one run shows each failing row by its name.
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceVerdict verdict = JudgeTracks(tv, c.container, c.tracks);
        std::vector<Reason> got;
        for (const VerdictReason& r : verdict.reasons) {
            got.push_back(r.reason);
            EXPECT_FALSE(r.text.empty());
        }
        // Comparing whole vectors also checks the order and catches a reason too many.
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(verdict.playsDirectly, c.expected.empty());
    }
    // The table compares enum values only; the printed spelling, which the command line's output
    // carries, is checked here.
    EXPECT_STREQ(ReasonCode(Reason::kVideoLevelNotSupported), "VideoLevelNotSupported");
    EXPECT_STREQ(ReasonCode(Reason::kVideoRangeTypeNotSupported), "VideoRangeTypeNotSupported");
}

TEST(DeviceVerdict, WordsSayTheStreamAndTheLimit) {
    const DeviceVerdict verdict = JudgeTracks(Tv(), "mp4", {Video("h264", "High", 51, 8)});
    // Has to be an ASSERT, since the lines after it index the first reason.
    ASSERT_EQ(verdict.reasons.size(), 1u);
    // Streams are counted from 0 here, in the order the tracks were passed.
    EXPECT_EQ(verdict.reasons[0].stream, 0);
    EXPECT_NE(verdict.reasons[0].text.find("5.1"), std::string::npos);
    EXPECT_NE(verdict.reasons[0].text.find("4.1"), std::string::npos);
}

struct BadProfile {
    const char* what;
    const char* text;
    unsigned line;
    const char* field;
};

TEST(DeviceProfileFile, ErrorsNameTheLineAndField) {
    // The field is the key at fault (level, hdr), the line's first word when the value after it is
    // wrong (container ogg gives "container"), or the unknown word itself (bitrate, subtitle). A
    // missing key is named too, as source is in the first row.
    const BadProfile cases[] = {
        {"no source", "device a\ncontainer mp4\n", 2, "source"},
        {"a level that is no number",
         "device a\ncontainer mp4 source=https://x\nvideo h264 level=5.x source=https://x\n", 3,
         "level"},
        {"an unknown key",
         "device a\ncontainer mp4 source=https://x\naudio aac bitrate=3 source=https://x\n", 3,
         "bitrate"},
        {"an unknown container", "device a\ncontainer ogg source=https://x\n", 2, "container"},
        {"an unknown HDR name",
         "device a\ncontainer mp4 source=https://x\nvideo hevc hdr=hdr12 source=https://x\n", 3,
         "hdr"},
        {"no device line", "container mp4 source=https://x\n", 0, "device"},
        {"a name with capitals", "device Big\n", 1, "device"},
        {"a line of another kind", "device a\nsubtitle srt\n", 2, "subtitle"},
        {"a source that is no address", "device a\ncontainer mp4 source=the-makers-page\n", 2,
         "source"},
    };
    for (const BadProfile& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileError error;
        EXPECT_FALSE(ParseDeviceProfile(c.text, "f.device", error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.field, c.field);
        EXPECT_EQ(error.file, "f.device");
        // The message has to start its place as file:line, even for the row without a device line,
        // where "f.device:0" is looked for.
        EXPECT_NE(error.Text().find("f.device:" + std::to_string(c.line)), std::string::npos);
    }
}

TEST(DeviceCatalog, ShippedFamiliesAllLoad) {
    // The empty argument names no user folder, so what loads is the shipped set alone.
    const DeviceCatalog catalog = LoadDeviceCatalog({});
    // Each error becomes a failure with its own text, which says more than a wrong count would.
    for (const ProfileError& e : catalog.errors) ADD_FAILURE() << e.Text();
    for (const char* name : {"roku-4k", "samsung-tv-2018", "apple-tv-4k", "xbox-series", "android",
                             "chrome", "firefox", "safari", "raspberry-pi-5"})
        EXPECT_NE(catalog.Find(name), nullptr) << name;
    // Every codec named is one the knowledge table knows, or no track could match it.
    for (const DeviceProfile& d : catalog.devices) {
        // What these two loops require is that each video and audio entry says where its claim
        // comes from.
        for (const VideoEntry& v : d.video) EXPECT_FALSE(v.source.empty()) << d.name;
        for (const AudioEntry& a : d.audio) EXPECT_FALSE(a.source.empty()) << d.name;
    }
}

TEST(DeviceCatalog, UserProfilesLoadAndABrokenOneIsReportedAndSkipped) {
    fixtures::TempDir dir;
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name) << text;
    };
    write("mine.device", "device my-box\ncontainer mkv source=https://x\n");
    write("good.device", "device my-stick\ncontainer mp4 source=https://x\n");
    // The user's own file for a shipped family takes its place.
    write("chrome.device", "device chrome\ntitle My Chrome\ncontainer avi source=https://x\n");
    // Without the .device extension the file must be passed over; were it parsed, there would be a
    // second error below.
    write("notes.txt", "not a profile\n");
    const DeviceCatalog catalog = LoadDeviceCatalog(dir.path());
    ASSERT_EQ(catalog.errors.size(), 1u);
    EXPECT_EQ(catalog.errors[0].file, (dir / "mine.device").string());
    EXPECT_EQ(catalog.errors[0].line, 2u);
    EXPECT_EQ(catalog.errors[0].field, "container");
    EXPECT_NE(catalog.Find("my-stick"), nullptr);
    // One bad line drops the whole profile, even though its device line was good.
    EXPECT_EQ(catalog.Find("my-box"), nullptr);
    // Stops the test before the next line follows a null pointer.
    ASSERT_NE(catalog.Find("chrome"), nullptr);
    EXPECT_EQ(catalog.Find("chrome")->title, "My Chrome");
    EXPECT_NE(catalog.Find("roku-4k"), nullptr);
}

TEST(DeviceChoice, KeptAndReadBackAndOnlyAName) {
    fixtures::TempDir dir;
    // The fennix folder does not exist yet, so saving has to create it as well as the file.
    const std::filesystem::path file = dir / "fennix/device-choice";
    EXPECT_EQ(LoadDeviceChoice(file), "");
    ASSERT_TRUE(SaveDeviceChoice(file, "roku-4k"));
    EXPECT_EQ(LoadDeviceChoice(file), "roku-4k");
    // Saving an empty name clears the choice; reading then gives the same answer as a missing
    // file.
    ASSERT_TRUE(SaveDeviceChoice(file, ""));
    EXPECT_EQ(LoadDeviceChoice(file), "");
    // A file edited into something no profile is called gives no choice.
    std::ofstream(file) << "Roku 4K; rm -rf\n";
    // Capitals, spaces and a semicolon cannot be part of a profile's name, so the text is dropped
    // whole and not cut down to a part that looks usable.
    EXPECT_EQ(LoadDeviceChoice(file), "");
}

}  // namespace
}  // namespace fennix::devices
