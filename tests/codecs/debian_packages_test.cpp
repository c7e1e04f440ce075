/*
 * Feeds package records to ParseDecoderPackages as text and checks which packages come out, with
 * what caps and element names. The last test goes through IndexedDecoderPackages instead: a script
 * named apt-cache, put first on PATH, takes apt's place and logs its runs, so a read of the stored
 * index can be told from a new run. That test changes PATH and XDG_CACHE_HOME for the whole
 * process and sets them again at its end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "codecs/gst/debian_packages.h"
#include "codecs/gst/package_index.h"
#include "sample/avi_builder.h"
#include "tests/support/file_contents.h"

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
    // The first stanza of a package wins, so the video/other of its repeat is dropped. The field
    // name inside the description does not count either: its line starts with a space and so
    // continues Description.
    EXPECT_EQ(packages[0].decoderCaps, "video/x-h264; audio/mpeg, mpegversion=(int)1");
    EXPECT_EQ(packages[1].package, "gstreamer1.0-plugins-good");
    // The line break and the two spaces after it shrink to one space, and the carriage return at
    // the end is cut.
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

namespace fennix::codecs {
namespace {

TEST(DebianPackages, ElementsAreKeptForTheParsersTheyName) {
    const auto packages = ParseDecoderPackages(
        "Package: gstreamer1.0-plugins-bad\n"
        "Gstreamer-Elements: adpcmdec, h264parse,\n"
        " vc1parse\n"
        "\n"
        "Package: only-elements\n"
        "Gstreamer-Elements: x\n");
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0].elements,
              (std::vector<std::string>{"adpcmdec", "h264parse", "vc1parse"}));
    // Either field is enough to keep a package; the one it lacks stays empty.
    EXPECT_EQ(packages[0].decoderCaps, "");
    EXPECT_EQ(packages[1].elements, (std::vector<std::string>{"x"}));
}

// The package data is read through apt once; later hints read the small
// index, until apt-cache (or the lists it reads) changes.
TEST(DebianPackages, TheIndexIsReadFromAptOnlyWhenItsKeyChanges) {
    const fixtures::TempDir dir;
    const auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const auto log = dir / "apt-runs";
    // Each run appends its arguments to the log as one line, so the log counts the runs.
    testing::WriteWhole(bin / "apt-cache",
                        "#!/bin/sh\necho \"$@\" >> " + log.string() +
                            "\nprintf 'Package: gstreamer1.0-libav\\nGstreamer-Decoders: "
                            "video/x-h264\\nGstreamer-Elements: avdec_h264, avdec_mp3\\n\\n'\n");
    std::filesystem::permissions(bin / "apt-cache", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    // A copy, because setenv below may invalidate the pointer that getenv gave; oldCache itself is
    // later compared with null and not read.
    const std::string savedCache = oldCache != nullptr ? oldCache : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);

    const std::vector<DecoderPackage> want = {
        {"gstreamer1.0-libav", "video/x-h264", {"avdec_h264", "avdec_mp3"}}};
    // EXPECT and not ASSERT from here on, so that a failure still reaches the lines that restore
    // the environment.
    EXPECT_EQ(IndexedDecoderPackages(), want);
    EXPECT_EQ(IndexedDecoderPackages(), want);
    EXPECT_EQ(testing::ReadWhole(log), "dumpavail\n");
    // Moves the script's time to a minute before its folder's. The index must notice that the time
    // differs; a check for a newer time alone would miss this change.
    std::filesystem::last_write_time(
        bin / "apt-cache", std::filesystem::last_write_time(bin) - std::chrono::seconds(60));
    EXPECT_EQ(IndexedDecoderPackages(), want);
    EXPECT_EQ(testing::ReadWhole(log), "dumpavail\ndumpavail\n");

    setenv("PATH", oldPath.c_str(), 1);
    if (oldCache != nullptr)
        setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace fennix::codecs
