#include <gtest/gtest.h>

#include "codecs/debian_packages.h"

namespace fennix::codecs {
namespace {

TEST(DebianPackages, OnlyStanzasWithADecodersFieldEachPackageOnce) {
    const std::string records =
        "Package: gstreamer1.0-libav\n"
        "Version: 1.22.0-2\n"
        "Gstreamer-Decoders: video/x-h264; audio/mpeg, mpegversion=(int)1\n"
        "Description: codecs\n"
        " a continued description: Gstreamer-Decoders: not a field\n"
        "\n"
        "Package: libfoo\n"
        "Version: 1\n"
        "\n"
        // A second version of the first package, as apt-cache show gives it.
        "Package: gstreamer1.0-libav\n"
        "Gstreamer-Decoders: video/other\n"
        "\n\n"
        // Field names in any case, as deb822 allows.
        "package: gstreamer1.0-plugins-good\n"
        "GSTREAMER-DECODERS: audio/x-alaw;\n"
        "  audio/x-mulaw\r\n"
        "\n"
        "Package: gstreamer1.0-plugins-bad\n"
        "Gstreamer-Decoders: video/x-av1\n"
        "Package: no-blank-line-before-eof\n"
        "Gstreamer-Decoders: video/x-vp8";
    const auto packages = ParseDecoderPackages(records);
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].package, "gstreamer1.0-libav");
    EXPECT_EQ(packages[0].decoderCaps, "video/x-h264; audio/mpeg, mpegversion=(int)1");
    EXPECT_EQ(packages[1].package, "gstreamer1.0-plugins-good");
    EXPECT_EQ(packages[1].decoderCaps, "audio/x-alaw; audio/x-mulaw");
    // The last stanza runs into the one before it: one stanza, its last fields win.
    EXPECT_EQ(packages[2].package, "no-blank-line-before-eof");
    EXPECT_EQ(packages[2].decoderCaps, "video/x-vp8");
}

TEST(DebianPackages, ContinuationLinesJoinTheirField) {
    const auto packages = ParseDecoderPackages(
        "Package: gstreamer1.0-plugins-good\n"
        "Gstreamer-Decoders: audio/x-alaw;\n"
        "  audio/x-mulaw\r\n"
        "Description: x\n"
        " y\n");
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].decoderCaps, "audio/x-alaw; audio/x-mulaw");
}

TEST(DebianPackages, NothingFromEmptyOrFieldlessText) {
    EXPECT_TRUE(ParseDecoderPackages("").empty());
    EXPECT_TRUE(ParseDecoderPackages("\n\nPackage: a\nVersion: 1\n").empty());
    EXPECT_TRUE(ParseDecoderPackages("Gstreamer-Decoders: video/x-h264\n").empty());
}

}  // namespace
}  // namespace fennix::codecs
