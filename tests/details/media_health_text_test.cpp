// The health sentences of the MP4, Matroska, MPEG-TS, ASF and Ogg files, one table of states.
#include "app/media_health_text.h"

#include <gtest/gtest.h>

namespace fennix::details {
namespace {

// A file counts as cut short when it holds fewer bytes than it declares. Equal sizes give a whole
// file, so most states below start from 1000 of 1000.
FileHealth Health(Container container, std::uint64_t actual, std::uint64_t declared) {
    FileHealth h;
    h.container = container;
    h.actualSize = actual;
    h.declaredSize = declared;
    h.cutShort = actual < declared;
    return h;
}

TEST(MediaHealthLines, EachStateHasItsSentences) {
    FileHealth whole = Health(Container::kMp4, 1000, 1000);
    FileHealth noMoov = Health(Container::kMp4, 630, 1000);
    // Two sentences are due here, and the missing movie header goes before the 63% (630 of 1000
    // bytes), as it is what keeps the file from being read.
    noMoov.movieHeaderMissing = true;
    FileHealth fragmented = Health(Container::kMp4, 1000, 1000);
    fragmented.fragmented = true;
    FileHealth cues = Health(Container::kMatroska, 1000, 1000);
    cues.cues = CuesState::kPresent;
    FileHealth cutNoCues = Health(Container::kMatroska, 250, 1000);
    cutNoCues.cues = CuesState::kAbsent;
    FileHealth live = Health(Container::kMatroska, 1000, 1000);
    // An undeclared size replaces the sentence about the size, even though both numbers are filled
    // in and equal.
    live.unknownSize = true;
    // Not having looked for the Cues is a third state, apart from having found none: the sentence
    // then says that it is not known.
    live.cues = CuesState::kNotLookedFor;
    // 376 bytes are two whole packets of 188 bytes.
    FileHealth noMap = Health(Container::kMpegTs, 376, 376);
    noMap.programMapMissing = true;
    // 1128 bytes are six packets of 188, and 1000 end inside the sixth. The share is 88.65%, shown
    // as 88%, so the percentage is rounded down.
    FileHealth gaps = Health(Container::kMpegTs, 1000, 1128);
    gaps.continuityErrors = 2;
    // Lost packets are reported apart from the size: this file is whole and still has a gap. A
    // count of 1 also tests the singular.
    FileHealth oneLost = Health(Container::kMpegTs, 1128, 1128);
    oneLost.continuityErrors = 1;
    // The ASF row without an index uses the same sizes, so the two rows differ only in the
    // sentence about seeking.
    FileHealth indexed = Health(Container::kAsf, 1000, 1000);
    indexed.hasSeekIndex = true;
    // These two sentences are shared by several rows, so a change of wording is made once for
    // them.
    const std::string seeks = "Its movie header indexes every sample, so players can seek in it.";
    const std::string allThere = "The file holds all of its declared size (1000 bytes).";
    const struct {
        std::string name;
        FileHealth health;
        std::vector<std::string> lines;
    } cases[] = {
        {"whole mp4", whole, {allThere, seeks}},
        {"mp4 cut before moov",
         noMoov,
         {"The movie header is missing: the download probably stopped before the end; a recovery "
          "tool that works from a similar complete file may rebuild it.",
          "The file ends at 63% of its declared size (630 of 1000 bytes): its download was "
          "probably cut short."}},
        {"fragmented",
         fragmented,
         {allThere,
          "It is fragmented: its samples are described fragment by fragment, so its "
          "header gives no sample counts."}},
        {"matroska with cues", cues, {allThere, "It has Cues, so players can seek in it."}},
        {"cut matroska without cues",
         cutNoCues,
         {"The file ends at 25% of its declared size (250 of 1000 bytes): its download was "
          "probably cut short.",
          "It has no Cues: it plays, but players cannot seek in it."}},
        {"live",
         live,
         {"Its Segment has no declared size, as a live recording leaves it: how much of it should "
          "be there cannot be told.",
          "Whether it has Cues is not known: they would lie past the first 4096 Clusters."}},
        {"ts without its map",
         noMap,
         {"No program map came in its first packets: which streams it holds cannot be told.",
          "The file holds all of its declared size (376 bytes)."}},
        {"ts cut mid-packet with gaps",
         gaps,
         {"The file ends at 88% of its declared size (1000 of 1128 bytes): its download was "
          "probably cut short.",
          "2 packets were lost in the parts read: the recording has gaps."}},
        {"ts with one packet lost",
         oneLost,
         {"The file holds all of its declared size (1128 bytes).",
          "1 packet was lost in the parts read: the recording has gaps."}},
        {"asf with an index", indexed, {allThere, "It has an index, so players can seek in it."}},
        {"asf without",
         Health(Container::kAsf, 1000, 1000),
         {allThere, "It has no index: it plays, but players seek in it slowly."}},
        {"ogg says its size alone", Health(Container::kOgg, 1000, 1000), {allThere}},
        {"avi has its own", Health(Container::kAvi, 10, 20), {}},
    };
    // The AVI row is cut short, 10 of 20 bytes, and still wants no lines: this function leaves AVI
    // files out, and their sentences come from HealthLines.
    for (const auto& c : cases) EXPECT_EQ(MediaHealthLines(c.health), c.lines) << c.name;
}

}  // namespace
}  // namespace fennix::details
