// --check's findings over hand-made listings: the health states and codec
// answers that real files here do not reach (Cues never looked for, decoders
// that could not be searched, a raw layout the reader does not take, a
// device's verdict).
#include "lister/health_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fennix::lister {
namespace {

// The baseline the cases start from: an opened file with one stream, its table row and its stream
// entry in step, and an idx1, which for an AVI must yield no finding. A case then changes only
// what it tests. Cases without streams clear `streams` but leave the row in the table, so
// no-streams has to come from `streams`.
FileListing Listed(Container container) {
    FileListing listing;
    listing.shown = "f";
    listing.table.opened = true;
    listing.table.rows.push_back(StreamRow{"vids", "X", "25", "1", "3"});
    listing.streams.resize(1);
    listing.health.container = container;
    listing.health.hasIdx1 = true;
    return listing;
}

codecs::CodecInfo Codec(bool searched, bool needsDecoder, bool decoders, bool rawReadable) {
    codecs::CodecInfo info;
    info.name = "C";
    info.searched = searched;
    info.needsDecoder = needsDecoder;
    info.rawReadable = rawReadable;
    // One default entry will do, because the cases here differ only in whether the list is empty.
    if (decoders) info.decoders.push_back({});
    return info;
}

// Joins the codes with single blanks in the order they were found, so a comparison pins their
// order as well as their presence; no findings give an empty string.
std::string Codes(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) out += (out.empty() ? "" : " ") + std::string(f.code);
    return out;
}

TEST(HealthCheck, FindingsOfEachHealthState) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*make)(FileListing&);
        const char* codes;
    };
    const Case cases[] = {
        {"a whole AVI with its index", [](FileListing&) {}, ""},
        {"an AVI without any index", [](FileListing& l) { l.health.hasIdx1 = false; }, "no-index"},
        {"an AVI with only an OpenDML index",
         [](FileListing& l) { l.health.hasIdx1 = false, l.health.hasOdmlIndex = true; }, ""},
        {"refused", [](FileListing& l) { l.table.opened = false; }, "refused"},
        {"cut short and without streams",
         [](FileListing& l) {
             l.health.cutShort = true;
             l.streams.clear();
         },
         "cut-short no-streams"},
        {"Matroska, Cues absent",
         [](FileListing& l) {
             l.health.container = Container::kMatroska;
             l.health.cues = CuesState::kAbsent;
         },
         "no-cues"},
        {"Matroska, Cues not looked for",
         [](FileListing& l) {
             l.health.container = Container::kMatroska;
             l.health.cues = CuesState::kNotLookedFor;
         },
         ""},
        {"MP4, moov at the end and fragmented",
         [](FileListing& l) {
             l.health.container = Container::kMp4;
             l.health.movieHeaderAtEnd = l.health.fragmented = true;
         },
         "moov-at-end fragmented"},
        {"MP4 without a moov",
         [](FileListing& l) {
             l.health.container = Container::kMp4;
             l.health.movieHeaderMissing = true;
             l.streams.clear();
         },
         "no-movie-header no-streams"},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so no change leaks into the next. It starts as an AVI, and
        // the Matroska and MP4 cases switch the container themselves. The null codec list keeps
        // findings about playing out of the result.
        FileListing listing = Listed(Container::kAvi);
        c.make(listing);
        EXPECT_EQ(Codes(FindingsOf(listing, nullptr)), c.codes) << c.what;
    }
}

// Codec answers come first, with the health left sound so that only playability can produce a
// code. The exact words and the device's verdict follow.
TEST(HealthCheck, PlayingHereAndThere) {
    struct Case {
        const char* what;
        codecs::CodecInfo info;
        const char* codes;
    };
    const Case cases[] = {
        {"a decoder installed", Codec(true, true, true, true), ""},
        {"no decoder installed", Codec(true, true, false, true), "not-playable-here"},
        {"decoders not searched: nothing is known", Codec(false, true, false, true), ""},
        {"raw data the reader takes", Codec(true, false, false, true), ""},
        {"raw data the reader does not take", Codec(true, false, false, false),
         "not-playable-here"},
    };
    for (const Case& c : cases) {
        // One answer for the one stream that Listed makes.
        const std::vector<codecs::CodecInfo> infos{c.info};
        EXPECT_EQ(Codes(FindingsOf(Listed(Container::kAvi), &infos)), c.codes) << c.what;
    }
    // The words name the stream, its codec and the package that would bring a decoder.
    codecs::CodecInfo missing = Codec(true, true, false, true);
    missing.package = "gstreamer1.0-libav";
    const std::vector<codecs::CodecInfo> one{missing};
    const std::vector<Finding> here = FindingsOf(Listed(Container::kAvi), &one);
    ASSERT_EQ(here.size(), 1u);
    // Streams count from 1 in the words, though the vectors count from 0.
    EXPECT_EQ(here[0].words, "stream 1 (vids X): C: no decoder here (package gstreamer1.0-libav)");

    // The first stream plays on the device, the second does not.
    FileListing two = Listed(Container::kAvi);
    // The row and the stream entry must both be added: the words take type and handler from the
    // row, and the verdict below holds one text per stream.
    two.table.rows.push_back(StreamRow{"auds", "\x01", "1", "1", "1"});
    two.streams.resize(2);
    const DeviceVerdict tv{"TV", {"", "no AC-3"}};
    const std::vector<Finding> there = FindingsOf(two, nullptr, &tv);
    ASSERT_EQ(Codes(there), "not-playable-there");
    // The tab in the name and the byte 0x01 in the handler both come out escaped, so a finding
    // stays one line of three tab-separated fields.
    EXPECT_EQ(FormatFindings("a\tb", there),
              "a\\x09b\tnot-playable-there\tstream 2 (auds \\x01): no AC-3 on TV\n");
}

}  // namespace
}  // namespace fennix::lister
