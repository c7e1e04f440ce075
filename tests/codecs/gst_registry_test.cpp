// The GStreamer registry of this machine under a controlled set of plugins:
// each case runs the probe with a registry file and a plugin folder of its
// own, holding only the plugins that the case wants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/file_contents.h"

namespace {

using fennix::testing::ReadWhole;
using fennix::testing::RunProcess;
using fennix::testing::WriteWhole;

// One output line of the probe without its first column, the case name. Ask fills the fields by
// position, so their order here must stay the order of the probe's columns.
struct Answer {
    std::string name, handlerName, needs, decoders, installer, package, request, plays, missing;
};

// Cuts a line at each separator and keeps empty fields, since the probe leaves a column empty when
// it has nothing to say. An empty line gives no fields at all.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    // getline reports no field after a final separator, so it is added here: "a\t" gives "a" and
    // "". Without this, a line whose last column, missing, is empty would come out one field short
    // and Ask would reject it.
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

// Runs the probe in a child process whose environment points GStreamer at files under Root(). A
// test calls UsePlugins to fill the plugin folder and then Ask; a test with a table calls NewCase
// before both, because that moves Root() to a fresh folder.
class GstRegistry : public ::testing::Test {
protected:
    // A plugin folder with `plugins` (file names in the system's folder) and
    // a file that is no plugin at all, whose complaint must stay unseen.
    void UsePlugins(const std::vector<std::string>& plugins) {
        const auto folder = Root() / "plugins";
        std::filesystem::create_directories(folder);
        for (const std::string& plugin : plugins) {
            const std::filesystem::path system = std::filesystem::path(GST_PLUGINS_DIR) / plugin;
            // ASSERT_TRUE returns from the function it stands in, which is why this helper returns
            // void and does its work by side effect.
            ASSERT_TRUE(std::filesystem::exists(system)) << system << ": see install-deps.sh";
            // Throws if the link is already there, so a plugin can be linked once per Root(); a
            // second set of plugins needs a NewCase first.
            std::filesystem::create_symlink(system, folder / plugin);
        }
        WriteWhole(folder / "libgstbroken.so", "not a shared object");
    }

    // The start of a command line, with the probe's path as its last element: callers append case
    // names or options, and one test replaces that last element to start the probe by another
    // name.
    std::vector<std::string> Env(const std::string& helper) const {
        // env wants its -u options before the assignments and the program last. The plugin path
        // variables are removed so that the caller's own plugins stay out, and GST_DEBUG because
        // its output would land on the standard error that Ask expects to be empty.
        return {"env",
                "-u",
                "GST_PLUGIN_PATH",
                "-u",
                "GST_PLUGIN_PATH_1_0",
                "-u",
                "GST_DEBUG",
                "GST_REGISTRY_1_0=" + (Root() / "registry.bin").string(),
                "GST_REGISTRY=" + (Root() / "registry.bin").string(),
                "GST_PLUGIN_SYSTEM_PATH_1_0=" + (Root() / "plugins").string(),
                "GST_PLUGIN_SYSTEM_PATH=" + (Root() / "plugins").string(),
                "XDG_CACHE_HOME=" + (m_dir / "cache").string(),
                "GST_INSTALL_PLUGINS_HELPER=" + helper,
                "ASAN_OPTIONS=detect_leaks=0",
                CODEC_PROBE_PATH};
    }

    // Asks about all the cases in one run of the probe and returns the answers by case name. The
    // default helper is a path that does not exist, so the probe finds no installer unless a test
    // supplies one.
    std::map<std::string, Answer> Ask(const std::vector<std::string>& cases,
                                      const std::string& helper = "/nonexistent/helper") {
        std::vector<std::string> argv = Env(helper);
        argv.insert(argv.end(), cases.begin(), cases.end());
        const auto result = RunProcess(argv);
        EXPECT_EQ(result.status, 0);
        // Not even the broken plugin may be heard of.
        EXPECT_EQ(result.err, "");
        std::map<std::string, Answer> answers;
        for (const std::string& line : Split(result.out, '\n')) {
            // The output ends in a newline, for which Split gives one more, empty, line.
            if (line.empty()) continue;
            const auto f = Split(line, '\t');
            // The case name and the nine fields of Answer. The failure is recorded with
            // ADD_FAILURE, as a fatal assertion cannot be used in a function that returns a value.
            if (f.size() != 10) {
                ADD_FAILURE() << "odd line: " << line;
                continue;
            }
            answers[f[0]] = {f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]};
        }
        // Catches a case that got no line. The map merges equal names, so callers must pass each
        // case once.
        EXPECT_EQ(answers.size(), cases.size()) << result.out;
        return answers;
    }

    // Each case of a table gets a plugin folder and a registry of its own.
    std::filesystem::path Root() const { return m_case.empty() ? m_dir.path() : m_case; }
    // Must come before UsePlugins and Ask, which both look up Root() when they are called.
    void NewCase(const std::string& name) {
        m_case = m_dir / name;
        std::filesystem::create_directories(m_case);
    }

    // The cache folder in Env lies here and not under Root(), so the cases of a table share it. An
    // answer kept from one plugin set must therefore not show up under the next.
    fennix::fixtures::TempDir m_dir;
    // Empty until NewCase is called; Root() is m_dir itself until then.
    std::filesystem::path m_case;
};

TEST_F(GstRegistry, DecoderInstalledNamesTheBestFirstWithPluginAndSource) {
    UsePlugins({"libgstlibav.so", "libgstalaw.so", "libgstjpeg.so"});
    // Not const, as operator[] is used below. For a case the probe left out it gives an empty
    // Answer, and the comparison fails with that.
    auto a = Ask({"alaw", "mjpeg", "divx-over-xvid"});
    // An entry reads decoder, plugin, source package, and then the parser in front of the decoder
    // if there is one. Entries are separated by commas.
    EXPECT_EQ(a["alaw"].decoders, "alawdec:alaw:gst-plugins-good");
    EXPECT_EQ(a["alaw"].plays, "plays");
    // jpegdec's primary rank puts it before libav's marginal one, whose name sorts first.
    EXPECT_EQ(a["mjpeg"].decoders.rfind("jpegdec:jpeg:gst-plugins-good,avdec_mjpeg:libav:", 0), 0u)
        << a["mjpeg"].decoders;
    // The handler names another codec than the frames use: both are named.
    EXPECT_EQ(a["divx-over-xvid"].name, "MPEG-4 Part 2 (Xvid)");
    EXPECT_EQ(a["divx-over-xvid"].handlerName, "MPEG-4 Part 2 (DivX)");
}

// The chains decodebin would build, under plugin sets with parts taken
// away: a decoder counts only when the stream's caps are a subset of its
// sink template, after a parser where the caps are not yet in its form.
TEST_F(GstRegistry, PlaysOnlyThroughAChainDecodebinWouldBuild) {
    // plays and missing are compared whole, decoders as the start of the list. An empty decoders
    // means that the list must be empty.
    struct Case {
        const char* what;
        std::vector<std::string> plugins;
        const char* stream;
        const char* plays;
        const char* decoders;  // the start of the list, best first
        const char* missing;
    };
    // A comma at the end of an expected entry matters: "avdec_mp3:libav:gst-libav," shows that no
    // parser follows, while the same text without the comma would also match an entry that goes on
    // with ":mpegaudioparse".
    const Case cases[] = {
        {"H.264 from AVI needs h264parse, which is not here",
         {"libgstlibav.so"},
         "h264",
         "does not play",
         "",
         "parser h264parse"},
        {"no H.264 decoder at all",
         {"libgstaudioparsers.so"},
         "h264",
         "does not play",
         "",
         "decoder"},
        {"MP3 through its parser",
         {"libgstlibav.so", "libgstaudioparsers.so"},
         "mp3",
         "plays",
         "avdec_mp3:libav:gst-libav:mpegaudioparse",
         ""},
        {"MP3 straight to a decoder when no parser is here",
         {"libgstlibav.so"},
         "mp3",
         "plays",
         "avdec_mp3:libav:gst-libav,",
         ""},
        {"AAC: the LATM decoder takes another form",
         {"libgstlibav.so", "libgstaudioparsers.so"},
         "aac",
         "plays",
         "avdec_aac:libav:gst-libav:aacparse,avdec_aac_fixed:libav:gst-libav:aacparse",
         ""},
        {"WMV1: MS Screen's decoder shares the caps name only",
         {"libgstlibav.so"},
         "wmv1",
         "plays",
         "avdec_wmv1:libav:gst-libav",
         ""},
        {"H.263: the H.263+ decoder is not one for it",
         {"libgstlibav.so"},
         "h263",
         "plays",
         "avdec_h263:libav:gst-libav",
         ""},
        {"DVI ADPCM: libav's decoder cannot start on it",
         {"libgstlibav.so"},
         "dvi-adpcm",
         "does not play",
         "",
         "decoder"},
        {"a reversed code: named, but no demuxer hands it on",
         {"libgstlibav.so"},
         "h264-reversed",
         "does not play",
         "",
         "reader"},
        // An MP4's or Matroska's demuxer hands the stream on in its decoder's form.
        {"H.264 from MP4 needs no parser",
         {"libgstlibav.so"},
         "mp4-h264",
         "plays",
         "avdec_h264:libav:gst-libav",
         ""},
        // h264parse converts between stream formats when what follows asks for another.
        {"H.264 from MP4 to openh264's byte-stream through h264parse",
         {"libgstopenh264.so", "libgstvideoparsersbad.so"},
         "mp4-h264",
         "plays",
         "openh264dec:openh264:gst-plugins-bad:h264parse",
         ""},
        {"H.264 in avc3 from MP4 brought to libav's form by h264parse",
         {"libgstlibav.so", "libgstvideoparsersbad.so"},
         "mp4-avc3",
         "plays",
         "avdec_h264:libav:gst-libav:h264parse",
         ""},
        {"H.264 in avc3 from MP4 without h264parse",
         {"libgstlibav.so"},
         "mp4-avc3",
         "does not play",
         "",
         "parser h264parse"},
        // openjpegdec takes subsampled planes for RGB and stops; decodebin tries no other.
        {"JPEG 2000 4:2:0 from MOV, openjpegdec first",
         {"libgstopenjpeg.so", "libgstlibav.so", "libgstvideoparsersbad.so"},
         "mp4-jpeg2000-420",
         "does not play",
         "",
         "decoder"},
        {"JPEG 2000 4:4:4 from MOV, openjpegdec first",
         {"libgstopenjpeg.so", "libgstlibav.so", "libgstvideoparsersbad.so"},
         "mp4-jpeg2000-444",
         "plays",
         "openjpegdec:openjpeg:gst-plugins-bad:jpeg2000parse,avdec_jpeg2000",
         ""},
        {"JPEG 2000 4:2:0 from MOV without openjpegdec",
         {"libgstlibav.so", "libgstvideoparsersbad.so"},
         "mp4-jpeg2000-420",
         "plays",
         "avdec_jpeg2000:libav:gst-libav",
         ""},
        // tsdemux and mpegpsdemux hand on elementary streams in their own types.
        {"MPEG-2 video from a program stream is no system stream",
         {"libgstlibav.so", "libgstmpegpsdemux.so"},
         "ps-mpeg2",
         "plays",
         "avdec_mpeg2video:libav:gst-libav",
         ""},
        {"DVD AC-3 through ac3parse, from private stream 1's own type",
         {"libgstlibav.so", "libgstaudioparsers.so", "libgstmpegpsdemux.so"},
         "ps-ac3",
         "plays",
         "avdec_ac3:libav:gst-libav:ac3parse",
         ""},
        {"DVD AC-3 without ac3parse: libav does not take private stream 1's type",
         {"libgstlibav.so", "libgstmpegpsdemux.so"},
         "ps-ac3",
         "does not play",
         "",
         "decoder"},
        {"MJPEG in mp4v, by its object type",
         {"libgstlibav.so"},
         "mp4-mjpeg",
         "plays",
         "avdec_mjpeg:libav:gst-libav",
         ""},
        {"MP3 from MP4 leaves its layer to the parser",
         {"libgstlibav.so", "libgstaudioparsers.so"},
         "mp4-mp3",
         "plays",
         "avdec_mp3:libav:gst-libav:mpegaudioparse",
         ""},
        {"MP3 from MP4 without its parser",
         {"libgstlibav.so"},
         "mp4-mp3",
         "does not play",
         "",
         "parser mpegaudioparse"},
        {"DNxHR in MOV: the demuxer names no caps",
         {"libgstlibav.so"},
         "mp4-dnxhr",
         "does not play",
         "",
         "reader"},
        {"ALAC in Matroska: the demuxer names no caps",
         {"libgstlibav.so"},
         "mkv-alac",
         "does not play",
         "",
         "reader"},
        {"SubRip text passes through", {}, "mkv-srt", "plays", "", ""},
        {"ASS through ssaparse",
         {"libgstsubparse.so"},
         "mkv-ass",
         "plays",
         "ssaparse:subparse:gst-plugins-base",
         ""},
        {"ASS without ssaparse", {}, "mkv-ass", "does not play", "", "decoder"},
        {"16-bit RGB needs no decoder, but the reader does not take it",
         {"libgstlibav.so"},
         "rgb16",
         "does not play",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad and ugly plugin sets may be absent outside CI.
        const auto absent = std::find_if(c.plugins.begin(), c.plugins.end(), [](const auto& p) {
            return !std::filesystem::exists(std::filesystem::path(GST_PLUGINS_DIR) / p);
        });
        // In CI an absent plugin is no reason to skip: the case goes on to UsePlugins, whose
        // assertion then fails. Elsewhere just this row is passed over and the rest of the table
        // still runs.
        if (absent != c.plugins.end() && !fennix::testing::InCi()) {
            std::printf("skipped, %s is not installed: %s\n", absent->c_str(), c.what);
            continue;
        }
        // The row's index in the table, so the first row gets the folder "0". This works because c
        // is a reference into the array; a copy would have an unrelated address.
        NewCase(std::to_string(&c - cases));
        UsePlugins(c.plugins);
        auto a = Ask({c.stream});
        const Answer& answer = a[c.stream];
        EXPECT_EQ(answer.plays, c.plays);
        // Each string starts with the empty one, so the prefix check below would accept whatever
        // list came back.
        if (*c.decoders == '\0')
            EXPECT_EQ(answer.decoders, "");
        else
            EXPECT_EQ(answer.decoders.rfind(c.decoders, 0), 0u) << answer.decoders;
        // True for the AAC row alone. Its prefix covers just the first two decoders, so the rest
        // of the list is searched for a LATM decoder here.
        if (std::string(c.decoders).find("aac") != std::string::npos) {
            EXPECT_EQ(answer.decoders.find("latm"), std::string::npos) << answer.decoders;
        }
        EXPECT_EQ(answer.missing, c.missing);
    }
    // The name must not depend on a decoder being installed: with no working plugin the reversed
    // code is still recognised.
    NewCase("none");
    UsePlugins({});
    auto reversed = Ask({"h264-reversed"});
    EXPECT_EQ(reversed["h264-reversed"].name, "H.264 / AVC");
}

TEST_F(GstRegistry, RawNeedsNoDecoderAndUnknownStaysUnnamed) {
    // With no working plugin in the folder, the raw formats cannot owe their result to a decoder.
    UsePlugins({});
    auto a = Ask({"rgb", "pcm", "extensible-pcm", "unknown-video", "unknown-audio"});
    for (const char* raw : {"rgb", "pcm", "extensible-pcm"}) {
        SCOPED_TRACE(raw);
        EXPECT_NE(a[raw].name, "");
        EXPECT_EQ(a[raw].plays, "plays");
        EXPECT_EQ(a[raw].needs, "none needed");
        EXPECT_EQ(a[raw].decoders, "");
        EXPECT_EQ(a[raw].request, "");
    }
    // Without a name there is nothing to ask an installer for, so the request stays empty too.
    for (const char* unknown : {"unknown-video", "unknown-audio"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(a[unknown].name, "");
        EXPECT_EQ(a[unknown].decoders, "");
        EXPECT_EQ(a[unknown].request, "");
    }
}

// With no installer helper, the package comes from the system's package data:
// one whose Gstreamer-Decoders field takes H.264.
TEST_F(GstRegistry, MissingDecoderWithoutInstallerNamesAPackage) {
    // A decoder for another codec is present, which must not count for H.264.
    UsePlugins({"libgstalaw.so"});
    auto a = Ask({"h264"});
    const Answer& h264 = a["h264"];
    EXPECT_EQ(h264.needs, "needs");
    EXPECT_EQ(h264.decoders, "");
    EXPECT_EQ(h264.installer, "no installer");
    EXPECT_EQ(h264.missing, "decoder");
    // The wanted caps are the request's last field, after a bar and the word decoder.
    EXPECT_NE(h264.request.find("|decoder-video/x-h264"), std::string::npos) << h264.request;

    const auto apt = RunProcess({"apt-cache", "dumpavail"});
    // The newline in front makes this match a field at the start of a line, not the same words
    // inside a description.
    if (apt.out.find("\nGstreamer-Decoders:") == std::string::npos) {
        EXPECT_EQ(h264.package, "") << "no package data, so no package can be known";
        FENNIX_SKIP_OUTSIDE_CI("this system's apt lists are empty (apt-get update fills them)");
    }
    ASSERT_NE(h264.package, "");
    // The decoder's package first, then the one with the parser AVI's H.264
    // needs before any decoder takes it.
    const auto names = Split(h264.package, ' ');
    // Fatal, because names[0] and names[1] are read below.
    ASSERT_EQ(names.size(), 2u) << h264.package;
    // Package names differ between systems, so the test does not spell them out; it asks apt for
    // each named package's record and looks there for what the package should bring.
    const auto show = RunProcess({"apt-cache", "show", names[0]});
    EXPECT_NE(show.out.find("video/x-h264"), std::string::npos) << h264.package;
    const auto parser = RunProcess({"apt-cache", "show", names[1]});
    EXPECT_NE(parser.out.find("h264parse"), std::string::npos) << h264.package;
}

TEST_F(GstRegistry, InstallRequestReachesTheHelperWithTheDetail) {
    UsePlugins({});
    // The helper writes each of its arguments on a line of its own, so the request can be found in
    // the file as a whole line.
    const auto helper = m_dir / "helper";
    const auto args = m_dir / "helper-args";
    // The helper's status 1: no package found for the request.
    WriteWhole(helper, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + args.string() +
                           "\nexit 1\n");
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);

    // The first run just asks. Its request is kept to be compared with what the helper receives in
    // the second run.
    auto a = Ask({"h264"}, helper.string());
    EXPECT_EQ(a["h264"].installer, "can install");

    // Run directly and not through Ask, since --install prints a result and not the table of
    // columns.
    std::vector<std::string> argv = Env(helper.string());
    argv.insert(argv.end(), {"--install", "h264"});
    const auto result = RunProcess(argv);
    // The helper's status 1 is an answer and not a failure of the probe: it comes out as text, and
    // the probe itself ends with 0.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "not found\n");
    const std::string seen = ReadWhole(args);
    EXPECT_NE(seen.find(a["h264"].request + "\n"), std::string::npos) << seen;
    // Both sides are 0 when the request is the helper's first argument. With another argument
    // ahead of it, rfind would give npos and find a later position.
    EXPECT_EQ(seen.rfind("gstreamer|1.0|", 0), seen.find("gstreamer|")) << seen;
}

// The request's fields are split at '|': a program started through a link
// named "evil|name|x" must not add fields of its own.
TEST_F(GstRegistry, InstallRequestCarriesAFixedProgramName) {
    UsePlugins({});
    const auto link = m_dir / "evil|name|x";
    std::filesystem::create_symlink(CODEC_PROBE_PATH, link);
    std::vector<std::string> argv = Env("/nonexistent/helper");
    // Env ends with the probe's path, so this starts the same program under the link's name.
    argv.back() = link.string();
    argv.push_back("h264");
    const auto result = RunProcess(argv);
    EXPECT_EQ(result.status, 0) << result.err;
    // One case was asked, so the first line holds its answer; at() throws if there was no output.
    const auto fields = Split(Split(result.out, '\n').at(0), '\t');
    ASSERT_EQ(fields.size(), 10u) << result.out;
    // Column 7 is Answer's request, counted with the case name as column 0.
    EXPECT_EQ(fields[7].rfind("gstreamer|1.0|fennix|", 0), 0u) << fields[7];
    // Five fields have four bars between them. The link's name in place of fennix would bring two
    // more and make six.
    EXPECT_EQ(std::count(fields[7].begin(), fields[7].end(), '|'), 4) << fields[7];
}

}  // namespace
