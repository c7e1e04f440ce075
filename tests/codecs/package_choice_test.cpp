// Which package is offered for a missing chain, over package data and
// plugin sets of the test's own: only a package with an element not here
// that completes the chain, never one whose elements are all here, and the
// parser's package only when the parser is what is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "codecs/gst/package_choice.h"

namespace fennix::codecs {
namespace {

class PackageChoice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Caps are parsed with no plugin loaded at all.
        const auto empty = std::filesystem::temp_directory_path() / "fennix-no-plugins";
        std::filesystem::create_directories(empty);
        setenv("GST_PLUGIN_SYSTEM_PATH_1_0", empty.c_str(), 1);
        setenv("GST_PLUGIN_PATH_1_0", "", 1);
        setenv("GST_REGISTRY_1_0", (empty / "registry.bin").c_str(), 1);
        gst_init(nullptr, nullptr);
    }

    static std::string ForDecoder(const std::set<std::string>& here, const char* caps,
                                  const char* parser = "", const char* broken = "") {
        GstCaps* parsed = gst_caps_from_string(caps);
        const std::string out = PackageForDecoder(
            Packages(), [&](const std::string& e) { return here.count(e) != 0; }, parsed, parser,
            broken);
        gst_caps_unref(parsed);
        return out;
    }

    // As Debian lists them: parsers' caps among the decoders'.
    static const std::vector<DecoderPackage>& Packages() {
        static const std::vector<DecoderPackage> packages = {
            {"gstreamer1.0-plugins-base",
             "application/x-ass; application/x-ssa; audio/x-vorbis",
             {"ssaparse", "subparse", "vorbisdec"}},
            {"gstreamer1.0-plugins-good",
             "audio/mpeg, mpegversion=(int){ 1, 2, 4 }; audio/x-ac3; audio/x-alaw",
             {"aacparse", "ac3parse", "mpegaudioparse", "alawdec"}},
            {"gstreamer1.0-libav",
             "audio/mpeg, mpegversion=(int){ 2, 4 }, stream-format=(string){ raw, adts }; "
             "audio/x-ac3; video/x-h264, alignment=(string)au, "
             "stream-format=(string){ avc, byte-stream }",
             {"avdec_aac", "avdec_ac3", "avdec_h264"}},
            {"gstreamer1.0-plugins-bad",
             "video/x-h264; audio/x-ac3; audio/mpeg, mpegversion=(int){ 2, 4 }",
             {"h264parse", "dvdspu", "fdkaacdec"}},
        };
        return packages;
    }
};

TEST_F(PackageChoice, OnlyAPackageWhoseMissingElementDecodes) {
    const std::set<std::string> all = {"ssaparse", "subparse",       "vorbisdec", "aacparse",
                                       "ac3parse", "mpegaudioparse", "alawdec"};
    std::set<std::string> noParsers = all;
    noParsers.erase("aacparse");
    noParsers.erase("ac3parse");
    noParsers.erase("mpegaudioparse");
    std::set<std::string> noSubparse = all;
    noSubparse.erase("ssaparse");
    struct Case {
        const char* what;
        const std::set<std::string>& here;
        const char* caps;
        const char* parser;
        const char* broken;
        const char* want;
    };
    const Case cases[] = {
        // -good lists audio/mpeg for its parser: installed, it is never offered.
        {"AAC without libav", all, "audio/mpeg, mpegversion=4, stream-format=raw", "aacparse", "",
         "gstreamer1.0-libav"},
        // -good's missing elements are parsers only: they decode nothing.
        {"AAC without libav and parsers", noParsers, "audio/mpeg, mpegversion=4, stream-format=raw",
         "aacparse", "", "gstreamer1.0-libav"},
        {"AC-3 without libav and parsers", noParsers, "audio/x-ac3, framed=true", "ac3parse", "",
         "gstreamer1.0-libav"},
        {"A-law with its decoder here", all, "audio/x-alaw, rate=8000, channels=1", "", "", ""},
        {"ASS with ssaparse here", all, "application/x-ass", "", "", ""},
        // Subtitle markup ends its chain at its parser: that parser's package brings it.
        {"ASS without ssaparse", noSubparse, "application/x-ass", "", "",
         "gstreamer1.0-plugins-base"},
        // An MP4's H.264 is in the decoder's form already: no parser's package.
        {"H.264 as a demuxer of MP4 gives it", all, "video/x-h264, stream-format=avc, alignment=au",
         "h264parse", "", "gstreamer1.0-libav"},
        // AVI's H.264 needs the parser as well, which is not here.
        {"H.264 as AVI's demuxer gives it", all, "video/x-h264", "h264parse", "",
         "gstreamer1.0-libav gstreamer1.0-plugins-bad"},
        {"a decoder that cannot start on it", all, "audio/mpeg, mpegversion=4, stream-format=raw",
         "", "avdec_aac", "gstreamer1.0-plugins-bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ForDecoder(c.here, c.caps, c.parser, c.broken), c.want);
    }
}

TEST_F(PackageChoice, TheParsersPackageOnlyWhenTheParserIsMissing) {
    const auto present = [](const std::set<std::string>& here) {
        return [here](const std::string& e) { return here.count(e) != 0; };
    };
    EXPECT_EQ(PackageForElement(Packages(), present({}), "aacparse"), "gstreamer1.0-plugins-good");
    EXPECT_EQ(PackageForElement(Packages(), present({"aacparse"}), "aacparse"), "");
    EXPECT_EQ(PackageForElement(Packages(), present({}), "nosuchparse"), "");
    EXPECT_EQ(PackageForElement(Packages(), present({}), ""), "");
}

}  // namespace
}  // namespace fennix::codecs
