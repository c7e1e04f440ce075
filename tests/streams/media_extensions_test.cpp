// The names that fennix-list -r lists by default and the Open dialog's
// "Video files" offers.
#include <gtest/gtest.h>

#include <string_view>

#include "streams/media_extensions.h"

namespace fennix {
namespace {

// What counts is the text after the last dot, compared whole and without regard to case: "a.b.mov"
// is listed, "film.mkv.part" is not, and neither a shorter "clip.mp" nor a longer "clip.mp4a" will
// do. A bare "webm" has no dot and fails, while ".mkv" passes with nothing before it.
TEST(MediaExtensions, EveryContainerInAnyCaseAndNothingElse) {
    const struct {
        std::string_view name;
        bool listed;
    } cases[] = {
        {"clip.avi", true},   {"clip.MP4", true},  {"clip.m4v", true},       {"song.M4a", true},
        {"clip.mov", true},   {"phone.3GP", true}, {"film.mkv", true},       {"film.WebM", true},
        {".mkv", true},       {"a.b.mov", true},   {"film.mkv.part", false}, {"clip.mp", false},
        {"clip.mp4a", false}, {"webm", false},     {"clip.m4", false},       {"clip.avix", false},
        {"notes.txt", false}, {"", false},         {"tv.ts", true},          {"cam.M2TS", true},
        {"cam.MTS", true},    {"dvd.VOB", true},   {"a.mpg", true},          {"a.mpeg", true},
        {"a.wmv", true},      {"a.WMA", true},     {"a.asf", true},          {"a.flv", true},
        {"a.ogg", true},      {"a.ogv", true},     {"a.oga", true},          {"a.opus", true},
        {"a.spx", true},      {"a.tsx", false},    {"a.mp2ts", false},       {"a.og", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasMediaExtension(c.name), c.listed) << c.name;
        // Windows walks folders in wide characters.
        const std::wstring wide(c.name.begin(), c.name.end());
        EXPECT_EQ(HasMediaExtension(std::wstring_view(wide)), c.listed) << c.name;
    }
}

}  // namespace
}  // namespace fennix
