// The GStreamer registry of this machine under a controlled set of plugins:
// each case runs the probe with a registry file and a plugin folder of its
// own, holding only the plugins that the case wants.
#include <gtest/gtest.h>

#include <algorithm>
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

struct Answer {
    std::string name, handlerName, needs, decoders, installer, package, request;
};

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

class GstRegistry : public ::testing::Test {
protected:
    // A plugin folder with `plugins` (file names in the system's folder) and
    // a file that is no plugin at all, whose complaint must stay unseen.
    void UsePlugins(const std::vector<std::string>& plugins) {
        const auto folder = m_dir / "plugins";
        std::filesystem::create_directories(folder);
        for (const std::string& plugin : plugins) {
            const std::filesystem::path system = std::filesystem::path(GST_PLUGINS_DIR) / plugin;
            ASSERT_TRUE(std::filesystem::exists(system)) << system << ": see install-deps.sh";
            std::filesystem::create_symlink(system, folder / plugin);
        }
        WriteWhole(folder / "libgstbroken.so", "not a shared object");
    }

    std::vector<std::string> Env(const std::string& helper) const {
        return {"env",
                "-u",
                "GST_PLUGIN_PATH",
                "-u",
                "GST_PLUGIN_PATH_1_0",
                "-u",
                "GST_DEBUG",
                "GST_REGISTRY_1_0=" + (m_dir / "registry.bin").string(),
                "GST_REGISTRY=" + (m_dir / "registry.bin").string(),
                "GST_PLUGIN_SYSTEM_PATH_1_0=" + (m_dir / "plugins").string(),
                "GST_PLUGIN_SYSTEM_PATH=" + (m_dir / "plugins").string(),
                "GST_INSTALL_PLUGINS_HELPER=" + helper,
                "ASAN_OPTIONS=detect_leaks=0",
                CODEC_PROBE_PATH};
    }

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
            if (line.empty()) continue;
            const auto f = Split(line, '\t');
            if (f.size() != 8) {
                ADD_FAILURE() << "odd line: " << line;
                continue;
            }
            answers[f[0]] = {f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
        }
        EXPECT_EQ(answers.size(), cases.size()) << result.out;
        return answers;
    }

    fennix::fixtures::TempDir m_dir;
};

TEST_F(GstRegistry, DecoderInstalledNamesTheBestFirstWithPluginAndSource) {
    UsePlugins({"libgstlibav.so", "libgstalaw.so", "libgstjpeg.so"});
    auto a = Ask({"h264", "alaw", "mjpeg", "divx-over-xvid"});
    EXPECT_NE(a["h264"].name, "");
    EXPECT_EQ(a["h264"].needs, "needs");
    EXPECT_EQ(a["h264"].decoders.rfind("avdec_h264:libav:gst-libav", 0), 0u) << a["h264"].decoders;
    EXPECT_EQ(a["h264"].package, "");
    EXPECT_EQ(a["h264"].request, "");
    EXPECT_EQ(a["alaw"].decoders, "alawdec:alaw:gst-plugins-good");
    // jpegdec's primary rank puts it before libav's marginal one, whose name sorts first.
    EXPECT_EQ(a["mjpeg"].decoders.rfind("jpegdec:jpeg:gst-plugins-good,avdec_mjpeg:libav:", 0), 0u)
        << a["mjpeg"].decoders;
    // The handler names another codec than the frames use: both are named.
    EXPECT_NE(a["divx-over-xvid"].name, "");
    EXPECT_NE(a["divx-over-xvid"].handlerName, "");
    EXPECT_NE(a["divx-over-xvid"].name, a["divx-over-xvid"].handlerName);
}

TEST_F(GstRegistry, RawNeedsNoDecoderAndUnknownStaysUnnamed) {
    UsePlugins({});
    auto a = Ask({"rgb", "pcm", "extensible-pcm", "unknown-video", "unknown-audio"});
    for (const char* raw : {"rgb", "pcm", "extensible-pcm"}) {
        SCOPED_TRACE(raw);
        EXPECT_NE(a[raw].name, "");
        EXPECT_EQ(a[raw].needs, "none needed");
        EXPECT_EQ(a[raw].decoders, "");
        EXPECT_EQ(a[raw].request, "");
    }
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
    UsePlugins({"libgstalaw.so"});
    auto a = Ask({"h264"});
    const Answer& h264 = a["h264"];
    EXPECT_EQ(h264.needs, "needs");
    EXPECT_EQ(h264.decoders, "");
    EXPECT_EQ(h264.installer, "no installer");
    EXPECT_NE(h264.request.find("|decoder-video/x-h264"), std::string::npos) << h264.request;

    const auto apt = RunProcess({"apt-cache", "dumpavail"});
    if (apt.out.find("\nGstreamer-Decoders:") == std::string::npos) {
        EXPECT_EQ(h264.package, "") << "no package data, so no package can be known";
        FENNIX_SKIP_OUTSIDE_CI("this system's apt lists are empty (apt-get update fills them)");
    }
    ASSERT_NE(h264.package, "");
    const auto show = RunProcess({"apt-cache", "show", h264.package});
    EXPECT_NE(show.out.find("video/x-h264"), std::string::npos) << h264.package;
}

TEST_F(GstRegistry, InstallRequestReachesTheHelperWithTheDetail) {
    UsePlugins({});
    const auto helper = m_dir / "helper";
    const auto args = m_dir / "helper-args";
    // The helper's status 1: no package found for the request.
    WriteWhole(helper, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + args.string() +
                           "\nexit 1\n");
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);

    auto a = Ask({"h264"}, helper.string());
    EXPECT_EQ(a["h264"].installer, "can install");

    std::vector<std::string> argv = Env(helper.string());
    argv.insert(argv.end(), {"--install", "h264"});
    const auto result = RunProcess(argv);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "not found\n");
    const std::string seen = ReadWhole(args);
    EXPECT_NE(seen.find(a["h264"].request + "\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.rfind("gstreamer|1.0|", 0), seen.find("gstreamer|")) << seen;
}

// The request's fields are split at '|': a program started through a link
// named "evil|name|x" must not add fields of its own.
TEST_F(GstRegistry, InstallRequestCarriesAFixedProgramName) {
    UsePlugins({});
    const auto link = m_dir / "evil|name|x";
    std::filesystem::create_symlink(CODEC_PROBE_PATH, link);
    std::vector<std::string> argv = Env("/nonexistent/helper");
    argv.back() = link.string();
    argv.push_back("h264");
    const auto result = RunProcess(argv);
    EXPECT_EQ(result.status, 0) << result.err;
    const auto fields = Split(Split(result.out, '\n').at(0), '\t');
    ASSERT_EQ(fields.size(), 8u) << result.out;
    EXPECT_EQ(fields[7].rfind("gstreamer|1.0|fennix|", 0), 0u) << fields[7];
    EXPECT_EQ(std::count(fields[7].begin(), fields[7].end(), '|'), 4) << fields[7];
}

}  // namespace
