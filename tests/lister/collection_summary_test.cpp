// The census over hand-made listings: what is counted once per file, once
// per stream, and how each kind of format is keyed.
#include "lister/collection_summary.h"

#include <gtest/gtest.h>

#include "sample/avi_builder.h"

namespace fennix::lister {
namespace {

// An empty compression is allowed and gives the row whose code column is blank.
StreamInfo Video(const char* compression) {
    StreamInfo info;
    info.format.kind = FormatKind::kVideo;
    info.format.video.compression = fixtures::FourCc(compression);
    return info;
}

StreamInfo Audio(std::uint16_t tag) {
    StreamInfo info;
    info.format.kind = FormatKind::kAudio;
    info.format.audio.formatTag = tag;
    return info;
}

// The opened flag is what sets this apart from a default FileListing, which the census counts as
// refused. A listing without streams is still a listed file.
FileListing Listed(std::vector<StreamInfo> streams, bool cutShort = false) {
    FileListing listing;
    listing.table.opened = true;
    listing.streams = std::move(streams);
    listing.health.cutShort = cutShort;
    return listing;
}

class Census : public ::testing::Test {
protected:
    // The five calls give 4 listed, 1 refused and 2 cut short. H264 has 2 streams in the first
    // file and 1 in the second, hence 3 streams in 2 files.
    void SetUp() override {
        // The kind keeps its default value, which ends up in the "unknown" row, while kOther below
        // has a row of its own.
        StreamInfo unknown;  // no format chunk
        StreamInfo dv;
        dv.format.kind = FormatKind::kOther;
        // Two H264 streams in one file count as two streams of one file.
        summary.Add(Listed({Video("H264"), Video("H264"), Audio(0x55)}));
        summary.Add(Listed({Video("H264"), Audio(0x2000), unknown}, true));
        summary.Add(Listed({Video(""), Video("FMP4"), dv}, true));
        summary.Add(Listed({}));     // opened, without streams
        summary.Add(FileListing{});  // refused
    }
    // gtest builds a new fixture object for each test, so the counts start from zero every time.
    CollectionSummary summary;
};

TEST_F(Census, TextCountsFilesAndFormats) {
    // Rows are grouped by kind first and sorted by code within a kind, the empty code leading.
    // Audio tags are padded to four hex digits, so 0x55 prints as 0x0055. No line for containers
    // appears, as these files are all plain AVI.
    EXPECT_EQ(summary.Text(),
              "Summary: 4 files listed, 1 refused, 2 cut short\n"
              "kind\tcode\tstreams\tfiles\n"
              "video\t\t1\t1\n"
              "video\tFMP4\t1\t1\n"  // in the order of the texts, not of the numbers
              "video\tH264\t3\t2\n"
              "audio\t0x0055\t1\t1\n"
              "audio\t0x2000\t1\t1\n"
              "other\t\t1\t1\n"
              "unknown\t\t1\t1\n");
}

TEST_F(Census, JsonKeysEachKindAsItsFormatObjectDoes) {
    // The tags are decimal numbers here: 0x55 is 85 and 0x2000 is 8192. A video without a code
    // keeps an empty "compression", whereas the other and unknown kinds have no code key at all.
    EXPECT_EQ(summary.Json(),
              R"({"summary": {"files_listed": 4, "files_refused": 1, "files_cut_short": 2, )"
              R"("formats": [{"kind": "video", "compression": "", "streams": 1, "files": 1}, )"
              R"({"kind": "video", "compression": "FMP4", "streams": 1, "files": 1}, )"
              R"({"kind": "video", "compression": "H264", "streams": 3, "files": 2}, )"
              R"({"kind": "audio", "tag": 85, "streams": 1, "files": 1}, )"
              R"({"kind": "audio", "tag": 8192, "streams": 1, "files": 1}, )"
              R"({"kind": "other", "streams": 1, "files": 1}, )"
              R"({"kind": "unknown", "streams": 1, "files": 1}]}})");
}

// One file is "1 file", any other count "files"; the other counts read as
// adjectives and keep one form.
TEST(CensusWording, TheCountAgreesWithItsNoun) {
    // Zero and eleven are there because a rule that looked at "not more than one" or at the last
    // digit would get them wrong.
    const struct {
        int listed;
        int refused;
        const char* head;
    } cases[] = {
        {0, 1, "Summary: 0 files listed, 1 refused, 0 cut short\n"},
        {1, 0, "Summary: 1 file listed, 0 refused, 0 cut short\n"},
        {2, 1, "Summary: 2 files listed, 1 refused, 0 cut short\n"},
        {11, 0, "Summary: 11 files listed, 0 refused, 0 cut short\n"},
    };
    for (const auto& c : cases) {
        CollectionSummary summary;
        for (int i = 0; i < c.listed; ++i) summary.Add(Listed({}));
        for (int i = 0; i < c.refused; ++i) summary.Add(FileListing{});
        const std::string text = summary.Text();
        // Cuts out the first line with its newline. Without any newline, npos + 1 wraps to 0 and
        // the empty text fails the comparison.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.head) << c.listed;
    }
}

TEST(CensusCode, CodesAreEscapedAsInTheLines) {
    // The tab and the backslash are written as \x09 and \x5c, so a code cannot break the
    // tab-separated columns, and an escape cannot be confused with a literal backslash.
    EXPECT_EQ(FormatCodeText({FormatKind::kVideo, fixtures::FourCc("a\tb\\")}), "a\\x09b\\x5c");
    EXPECT_EQ(FormatCodeText({FormatKind::kAudio, 0xfffe}), "0xFFFE");
}

StreamInfo Track(FormatKind kind, const char* codec) {
    StreamInfo info;
    info.format.kind = kind;
    // The track record has to exist before the codec can be set through it. The format's own
    // compression or tag is left alone, so the code in the census can only come from the track.
    info.track = TrackInfo{};
    info.track->codec = codec;
    return info;
}

// Works on its own copy of the listing, so it can be wrapped around Listed in one expression.
FileListing In(Container container, FileListing listing) {
    listing.health.container = container;
    return listing;
}

// MP4 and Matroska tracks count by their container's codec code, and the
// files by container.
TEST(CensusContainers, TracksCountByTheirContainersCode) {
    CollectionSummary summary;
    // No container is set here, and the default one counts as avi in the expected line.
    summary.Add(Listed({Video("H264")}));
    summary.Add(In(Container::kMp4,
                   Listed({Track(FormatKind::kVideo, "avc1"), Track(FormatKind::kAudio, "mp4a")})));
    summary.Add(In(Container::kMatroska, Listed({Track(FormatKind::kVideo, "V_VP9"),
                                                 Track(FormatKind::kAudio, "A_OPUS")})));
    StreamInfo subtitles = Track(FormatKind::kUnknown, "S_TEXT/UTF8");
    subtitles.fccType = 0x73747874;  // "txts": no format record, but no unknown kind
    summary.Add(In(Container::kMatroska, Listed({Track(FormatKind::kVideo, "V_VP9"), subtitles})));
    // V_VP9 occurs once in each of two files, so it has 2 streams in 2 files. The order is
    // bytewise, with capitals first: H264, V_VP9, then avc1. The containers line appears once a
    // file is something other than AVI.
    EXPECT_EQ(summary.Text(),
              "Summary: 4 files listed, 0 refused, 0 cut short\n"
              "Containers: 1 avi, 1 mp4, 2 matroska\n"
              "kind\tcode\tstreams\tfiles\n"
              "video\tH264\t1\t1\n"
              "video\tV_VP9\t2\t2\n"
              "video\tavc1\t1\t1\n"
              "audio\tA_OPUS\t1\t1\n"
              "audio\tmp4a\t1\t1\n"
              "subtitle\tS_TEXT/UTF8\t1\t1\n");
    // Codes taken from a track use the key "container_code", while the AVI stream keeps
    // "compression", so a reader can tell which naming scheme a code belongs to.
    EXPECT_EQ(
        summary.Json(),
        R"({"summary": {"files_listed": 4, "files_refused": 0, "files_cut_short": 0, )"
        R"("containers": {"avi": 1, "mp4": 1, "matroska": 2}, )"
        R"("formats": [{"kind": "video", "compression": "H264", "streams": 1, "files": 1}, )"
        R"({"kind": "video", "container_code": "V_VP9", "streams": 2, "files": 2}, )"
        R"({"kind": "video", "container_code": "avc1", "streams": 1, "files": 1}, )"
        R"({"kind": "audio", "container_code": "A_OPUS", "streams": 1, "files": 1}, )"
        R"({"kind": "audio", "container_code": "mp4a", "streams": 1, "files": 1}, )"
        R"({"kind": "subtitle", "container_code": "S_TEXT/UTF8", "streams": 1, "files": 1}]}})");
}

}  // namespace
}  // namespace fennix::lister
