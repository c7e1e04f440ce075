// Files made at test time with the encoders' own options, each track's
// profile, level, chroma, bit depth and transfer read from its header and
// checked against ffprobe (and mediainfo's HDR format, which ffprobe lacks).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codecs/facts/track_facts.h"
#include "sample/avi_builder.h"
#include "streams/media_file.h"
#include "tests/facts/test_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"

namespace fennix::facts {
namespace {

using fennix::testing::HaveProgram;
using fennix::testing::RunProcess;

// Encodes short clips with ffmpeg, reads each back through MediaFile and FactsOf, and compares the
// facts with what ffprobe and mediainfo say of the same file. Files holds the table of encodings,
// Probe turns ffprobe's text into one map per stream, and the small functions after it translate
// between ffprobe's names and the numbers the facts hold. Streams are paired by index, so their
// counts are compared first. Rows whose encoder this ffmpeg lacks are left out. The second test
// carries mastering data through Matroska and MP4 and checks it in both.
struct Made {
    const char* file;
    const char* encoder;  // the encoder the row needs, skipped with its reason when absent
    std::vector<std::string> options;
    // Must not be null: the test reads its first character to see whether there is a word to look
    // for.
    const char* mediainfoHdr = "";  // a word mediainfo's HDR format holds, or ""
};

// The colour description goes both to ffmpeg and to x265 itself. In master-display the coordinates
// count in steps of 0.00002 and the luminance in steps of 0.0001 cd/m2, so WP(15635,16450) is
// 0.3127, 0.3290 and L(10000000,1) is 1000 down to 0.0001 cd/m2.
const std::vector<std::string> kHdr10 = {
    "-pix_fmt",
    "yuv420p10le",
    "-color_primaries",
    "bt2020",
    "-color_trc",
    "smpte2084",
    "-colorspace",
    "bt2020nc",
    "-x265-params",
    "log-level=none:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:"
    "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):"
    "max-cll=1000,400:hdr10=1:repeat-headers=1"};

// Takes its list by value, so the caller's options stay as they were. The tag is the codec's
// FourCC in the container.
std::vector<std::string> Tagged(std::vector<std::string> options, const char* tag) {
    options.insert(options.end(), {"-tag:v", tag});
    return options;
}

std::vector<Made> Files() {
    const auto x264 = [](const char* profile, const char* level, const char* pixels) {
        return std::vector<std::string>{"-c:v",     "libx264", "-profile:v", profile,
                                        "-level:v", level,     "-pix_fmt",   pixels};
    };
    // Takes the pixel format before the level, the other way round from x264 above; the arguments
    // are all strings, so a swap would still compile. The level goes through level-idc in x265's
    // own parameters.
    const auto x265 = [](const char* profile, const char* pixels, const char* level) {
        return std::vector<std::string>{
            "-c:v",         "libx265",
            "-profile:v",   profile,
            "-pix_fmt",     pixels,
            "-x265-params", std::string("log-level=none:level-idc=") + level};
    };
    // No profile or level is asked for, so x265 picks them and ffprobe's reading is what the facts
    // are held to.
    std::vector<std::string> hdr10 = {"-c:v", "libx265"};
    hdr10.insert(hdr10.end(), kHdr10.begin(), kHdr10.end());
    // Has the HLG transfer but no mastering display or light levels, and so no word for mediainfo
    // to find.
    std::vector<std::string> hlg = {"-c:v",
                                    "libx265",
                                    "-pix_fmt",
                                    "yuv420p10le",
                                    "-color_trc",
                                    "arib-std-b67",
                                    "-color_primaries",
                                    "bt2020",
                                    "-colorspace",
                                    "bt2020nc",
                                    "-x265-params",
                                    "log-level=none:colorprim=bt2020:transfer=arib-std-b67:"
                                    "colormatrix=bt2020nc"};
    // The same codec appears in several containers because each keeps the decoder's configuration
    // in its own place. A row without -vn also gets a sound stream in the container's default
    // codec, as the command has two inputs, and that stream is checked too.
    return {
        {"baseline-3.0.mp4", "libx264", x264("baseline", "3.0", "yuv420p")},
        {"main-3.1.mp4", "libx264", x264("main", "3.1", "yuv420p")},
        {"high-4.0.mp4", "libx264", x264("high", "4.0", "yuv420p")},
        {"high-5.1.mkv", "libx264", x264("high", "5.1", "yuv420p")},
        {"high10-4.1.mp4", "libx264", x264("high10", "4.1", "yuv420p10le")},
        {"high10-5.0.mkv", "libx264", x264("high10", "5.0", "yuv420p10le")},
        {"high422-4.2.mp4", "libx264", x264("high422", "4.2", "yuv422p")},
        {"high422-10.mkv", "libx264", x264("high422", "4.1", "yuv422p10le")},
        // AVI carries the parameter sets in the first frame, not its format chunk.
        {"high10-4.1.avi", "libx264", x264("high10", "4.1", "yuv420p10le")},
        {"hevc-main.mp4", "libx265", x265("main", "yuv420p", "4.1")},
        {"hevc-main10.mkv", "libx265", x265("main10", "yuv420p10le", "5.1")},
        {"hevc-main422-10.mp4", "libx265", x265("main422-10", "yuv422p10le", "5.2")},
        {"hevc-main10.avi", "libx265", Tagged(x265("main10", "yuv420p10le", "4.1"), "HEVC")},
        {"hdr10.mp4", "libx265", hdr10, "HDR10"},
        {"hdr10.mkv", "libx265", hdr10, "HDR10"},
        {"hlg.mp4", "libx265", hlg},
        // ffmpeg's WebM carries VP9 without CodecPrivate: the first frame's header says it.
        {"vp9-p0.webm", "libvpx-vp9", {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p"}},
        {"vp9-p2.webm", "libvpx-vp9", {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p10le"}},
        {"vp9-p2.mp4", "libvpx-vp9", {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p10le"}},
        {"av1-8.mp4", "libsvtav1", {"-c:v", "libsvtav1", "-pix_fmt", "yuv420p"}},
        {"av1-10.mkv", "libsvtav1", {"-c:v", "libsvtav1", "-pix_fmt", "yuv420p10le"}},
        {"aac-lc.mp4", "aac", {"-vn", "-c:a", "aac", "-ac", "2"}},
        {"aac-lc-51.mkv", "aac", {"-vn", "-c:a", "aac", "-ac", "6"}},
        {"eac3-51.mp4", "eac3", {"-vn", "-c:a", "eac3", "-ac", "6"}},
    };
}

using Fields = std::map<std::string, std::string>;

// ffprobe's streams as key=value blocks.
std::vector<Fields> Probe(const std::filesystem::path& file) {
    // nw=0 keeps the [STREAM] wrapper lines, by which the loop below tells one stream from the
    // next.
    const auto result =
        RunProcess({"ffprobe", "-v", "error", "-show_entries",
                    "stream=codec_type,profile,level,pix_fmt,color_transfer,color_range,channels",
                    "-of", "default=nw=0", file.string()});
    std::vector<Fields> streams;
    std::size_t p = 0;
    while (p < result.out.size()) {
        // A last line without a newline makes find return npos, and min turns that into the end of
        // the text; p then lies past the end and the loop stops.
        const std::size_t end = std::min(result.out.find('\n', p), result.out.size());
        const std::string line = result.out.substr(p, end - p);
        p = end + 1;
        if (line == "[STREAM]") streams.emplace_back();
        // Splits at the first equals sign, so a value may hold another. The closing [/STREAM] line
        // has none and is ignored.
        const std::size_t equals = line.find('=');
        // A key ahead of the first [STREAM] has no map to go into, and back() on an empty vector
        // is undefined.
        if (equals != std::string::npos && !streams.empty())
            streams.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return streams;
}

// What ffprobe names our profiles: HEVC's range extensions are "Rext".
std::string ProbeProfileName(const VideoFacts& v) {
    // Ours are named by their sampling and depth, as the extensions' profiles are.
    if (v.codec == "hevc" && v.profile == 4 &&
        (v.profileName.starts_with("Main 4:") || v.profileName == "Main 12"))
        return "Rext";
    // Other names are compared as they are. A 10-bit 4:2:2 HEVC stream, profile 4, has left above
    // as "Rext".
    return v.profileName;
}

// pix_fmt's chroma and depth: yuv420p, yuv422p10le...
void PixelFormat(const std::string& pixels, int& chroma, int& depth) {
    // The codes are those of the H.264 and HEVC headers: yuv420p gives 1 and yuv422p10le gives 2.
    // A name with another beginning gives -1.
    chroma = pixels.starts_with("yuv420")   ? 1
             : pixels.starts_with("yuv422") ? 2
             : pixels.starts_with("yuv444") ? 3
                                            : -1;
    // Eight bits is the fallback, since names such as yuv420p do not state their depth.
    depth = pixels.find("p10") != std::string::npos   ? 10
            : pixels.find("p12") != std::string::npos ? 12
                                                      : 8;
}

// Turns ffprobe's word into the number the stream headers carry, so smpte2084 becomes 16 and
// arib-std-b67 becomes 18. A name outside the table gives -1.
int TransferCode(const std::string& name) {
    static const std::map<std::string, int> kCodes = {
        {"bt709", 1}, {"smpte2084", 16}, {"arib-std-b67", 18}, {"bt470bg", 5}, {"smpte170m", 6}};
    const auto found = kCodes.find(name);
    return found == kCodes.end() ? -1 : found->second;
}

TEST(RealFacts, ProfileLevelChromaDepthAndTransferAreThoseFfprobeFinds) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe"))
        FENNIX_SKIP_OUTSIDE_CI("ffmpeg and ffprobe are not installed");
    const std::string encoders = RunProcess({"ffmpeg", "-hide_banner", "-encoders"}).out;
    // Optional in this test: without it the HDR rows are still checked against ffprobe's transfer.
    const bool mediainfo = HaveProgram("mediainfo");
    fixtures::TempDir dir;
    // A set, so that an encoder several rows need is reported once.
    std::set<std::string> missing;
    int checked = 0;
    for (const Made& made : Files()) {
        SCOPED_TRACE(made.file);
        // The spaces make it a whole-word match: "aac" must not be found inside a longer encoder
        // name.
        if (encoders.find(std::string(" ") + made.encoder + " ") == std::string::npos) {
            missing.insert(made.encoder);
            continue;
        }
        const std::filesystem::path path = dir / made.file;
        std::vector<std::string> command = {"ffmpeg",
                                            "-nostdin",
                                            "-v",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=128x128:rate=25",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=sample_rate=48000:duration=0.2",
                                            "-t",
                                            "0.2"};
        // The row's options follow both inputs and so apply to the output, whose path has to come
        // last.
        command.insert(command.end(), made.options.begin(), made.options.end());
        command.push_back(path.string());
        const auto written = RunProcess(command);
        // Ends the whole test, not just the row: an encoder that is listed but fails is an error
        // and not a reason to skip.
        ASSERT_EQ(written.status, 0) << written.err;
        MediaFile file;
        ASSERT_EQ(file.Open(path), ReadStatus::kOk) << file.Refusal().Text();
        const std::vector<Fields> probed = Probe(path);
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(probed.size(), file.StreamCount());
        for (std::size_t i = 0; i < probed.size(); ++i) {
            SCOPED_TRACE("stream " + std::to_string(i));
            const Fields& f = probed[i];
            const StreamFacts facts = FactsOf(*file.GetStream(i));
            // A record that could not be read fully fails the row even if the fields compared
            // below happen to agree.
            for (const FactError& e : facts.errors) ADD_FAILURE() << e.Text();
            // at() throws when ffprobe left a field out, which GoogleTest reports as a failure;
            // operator[] is not available on a const map.
            if (f.at("codec_type") == "video") {
                ASSERT_TRUE(facts.video);
                const VideoFacts& v = *facts.video;
                EXPECT_EQ(ProbeProfileName(v), f.at("profile"));
                // ffprobe gives VP9's level as -99: the stream's header has none.
                if (f.at("level") != "-99") {
                    // Both sides are the header's raw number: level 4.1 is 41 for H.264 and 123
                    // for HEVC, which is 30 x 4.1.
                    EXPECT_EQ(std::to_string(v.level), f.at("level"));
                }
                int chroma = 0, depth = 0;
                PixelFormat(f.at("pix_fmt"), chroma, depth);
                EXPECT_EQ(v.chromaFormat, chroma);
                EXPECT_EQ(v.bitDepthLuma, depth);
                // VP9's frame header says its range; others' ranges come from elsewhere.
                if (v.codec == "vp9" && f.count("color_range") != 0 &&
                    f.at("color_range") != "unknown") {
                    // "pc" is ffprobe's word for full range and "tv" its word for limited.
                    EXPECT_EQ(v.colour.fullRange, f.at("color_range") == "pc");
                }
                // An unknown transfer is not compared as a number, but the format derived from it
                // is still checked below and has to be SDR.
                if (f.at("color_transfer") != "unknown") {
                    EXPECT_EQ(v.colour.transfer, TransferCode(f.at("color_transfer")));
                }
                const HdrFormat hdr = v.Hdr();
                // The expected format follows from ffprobe's transfer alone: PQ means HDR10 here,
                // since no row makes Dolby Vision or HDR10+.
                if (f.at("color_transfer") == "smpte2084") {
                    EXPECT_EQ(hdr, HdrFormat::kHdr10);
                } else if (f.at("color_transfer") == "arib-std-b67") {
                    EXPECT_EQ(hdr, HdrFormat::kHlg);
                } else {
                    EXPECT_EQ(hdr, HdrFormat::kSdr);
                }
                if (mediainfo && made.mediainfoHdr[0] != '\0') {
                    // The template makes mediainfo print this one field, so the word cannot be
                    // found in some other part of its report.
                    const auto info = RunProcess(
                        {"mediainfo", "--Inform=Video;%HDR_Format_Compatibility%", path.string()});
                    EXPECT_NE(info.out.find(made.mediainfoHdr), std::string::npos) << info.out;
                }
            } else if (f.at("codec_type") == "audio") {
                ASSERT_TRUE(facts.audio);
                const AudioFacts& a = *facts.audio;
                // Only AAC's profile is compared; for other sound codecs the channel count is the
                // whole check.
                if (a.codec == "aac") {
                    EXPECT_EQ(a.profileName, f.at("profile"));
                }
                EXPECT_EQ(std::to_string(a.channels), f.at("channels"));
            }
            // Counts streams, not files, so a clip with picture and sound adds two.
            ++checked;
        }
    }
    // Printed even when the test passes, so a run that covered fewer rows says so.
    for (const std::string& encoder : missing)
        std::printf("skipped: ffmpeg here has no encoder %s\n", encoder.c_str());
    // A skip is reported only when no stream at all was checked; a partly covered table still
    // passes or fails on what it has.
    if (checked == 0) GTEST_SKIP() << "no encoder of the table is installed";
}

// Mastering display and light levels, which ffprobe's stream fields lack:
// set by mkvmerge in Matroska's Colour, copied by ffmpeg into MP4's mdcv
// and clli, each read back and checked against mediainfo.
TEST(RealFacts, MasteringAndLightLevelsAreThoseMediainfoFinds) {
    for (const char* tool : {"ffmpeg", "mkvmerge", "mediainfo"})
        if (!HaveProgram(tool)) FENNIX_SKIP_OUTSIDE_CI(std::string(tool) + " is not installed");
    if (RunProcess({"ffmpeg", "-hide_banner", "-encoders"}).out.find(" libx265 ") ==
        std::string::npos)
        GTEST_SKIP() << "ffmpeg here has no encoder libx265";
    fixtures::TempDir dir;
    // The three files form a chain: the plain PQ encode, the Matroska file made from it, and the
    // MP4 copied from that.
    const std::string plain = (dir / "pq.mp4").string(), mkv = (dir / "hdr10.mkv").string(),
                      mp4 = (dir / "hdr10.mp4").string();
    std::vector<std::string> encode = fennix::testing::TestPictureCommand("libx265");
    // Sets the PQ transfer but no mastering display or light levels, so the values checked below
    // come from mkvmerge's options and not from x265.
    encode.insert(encode.end(),
                  {"-pix_fmt", "yuv420p10le", "-color_trc", "smpte2084", "-color_primaries",
                   "bt2020", "-colorspace", "bt2020nc", "-x265-params", "log-level=none", plain});
    // Order matters, as each step reads the file the one before it wrote. In mkvmerge's options
    // the leading "0:" is the track's number. The last step copies the stream without encoding it
    // again.
    const std::vector<std::vector<std::string>> steps = {
        encode,
        {"mkvmerge", "-q", "-o", mkv, "--max-content-light", "0:1000", "--max-frame-light", "0:400",
         "--chromaticity-coordinates", "0:0.708,0.292,0.170,0.797,0.131,0.046",
         "--white-colour-coordinates", "0:0.3127,0.3290", "--max-luminance", "0:1000",
         "--min-luminance", "0:0.005", plain},
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", mkv, "-c", "copy", mp4},
    };
    for (const auto& step : steps) {
        const auto ran = RunProcess(step);
        // mkvmerge ends with 1 when it has written the file but gave warnings, and with 2 on an
        // error; the other programs have to return 0.
        ASSERT_TRUE(ran.status == 0 || (step[0] == "mkvmerge" && ran.status == 1)) << ran.err;
    }
    for (const std::string& path : {mkv, mp4}) {
        SCOPED_TRACE(path);
        MediaFile file;
        ASSERT_EQ(file.Open(path), ReadStatus::kOk) << file.Refusal().Text();
        const StreamFacts facts = FactsOf(*file.GetStream(0));
        ASSERT_TRUE(facts.video);
        const ColourFacts& c = facts.video->colour;
        // Needed before the mastering values are read through the optional below.
        ASSERT_TRUE(c.mastering);
        // "min: 0.0050 cd/m2, max: 1000 cd/m2|1000 cd/m2|400 cd/m2"
        const std::string info =
            RunProcess({"mediainfo",
                        "--Inform=Video;%MasteringDisplay_Luminance%|%MaxCLL%|%MaxFALL%", path})
                .out;
        double low = 0, high = 0;
        unsigned cll = 0, fall = 0;
        // If there is no bar at all, npos + 1 wraps round to 0 and the second search finds nothing
        // either, so the one ASSERT after it covers both positions.
        const std::size_t bar = info.find('|'), second = info.find('|', bar + 1);
        ASSERT_NE(second, std::string::npos) << info;
        ASSERT_EQ(std::sscanf(info.c_str(), "min: %lf cd/m2, max: %lf", &low, &high), 2) << info;
        // Reading starts just after the bar, and %u stops at the space before the unit: "1000
        // cd/m2" gives 1000.
        ASSERT_EQ(std::sscanf(info.c_str() + bar + 1, "%u", &cll), 1) << info;
        ASSERT_EQ(std::sscanf(info.c_str() + second + 1, "%u", &fall), 1) << info;
        // The facts count luminance in steps of 0.0001 cd/m2: 0.005 becomes 50 and 1000 becomes
        // 10000000. Adding 0.5 rounds to the nearest step, because the product may fall just under
        // a whole number and the cast cuts off the fraction.
        EXPECT_EQ(c.mastering->minLuminance, unsigned(low * 10000 + 0.5));
        EXPECT_EQ(c.mastering->maxLuminance, unsigned(high * 10000 + 0.5));
        EXPECT_EQ(c.maxCll, cll);
        EXPECT_EQ(c.maxFall, fall);
        // The white point's x of 0.3127 in steps of 0.00002 is 15635.
        EXPECT_EQ(c.mastering->whitePoint[0], 15635);
        EXPECT_EQ(facts.video->Hdr(), HdrFormat::kHdr10);
    }
}

}  // namespace
}  // namespace fennix::facts
