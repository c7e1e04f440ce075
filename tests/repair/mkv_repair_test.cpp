// The Matroska repair on images built here, for what real writers rarely
// decide: BlockGroups and their ReferenceBlocks, Clusters of unknown size, a
// torn Cluster without a whole block, no key frame at all, foreign bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repair/ebml.h"
#include "repair/mkv_repair.h"
#include "streams/media_file.h"
#include "tests/streams/media_images.h"

namespace fennix::repair {
namespace {

using images::Bytes;
using images::Cat;
using images::El;
using images::Uint;

// A block's header (track, time, flags) and `size` bytes of `fill`.
Bytes BlockData(std::uint8_t track, std::int16_t time, std::uint8_t flags, std::size_t size,
                std::uint8_t fill) {
    // The first four bytes are overwritten below, so `size` counts the payload alone: 20 gives a
    // block of 24 bytes.
    Bytes b(4 + size, fill);
    // The track number is a one-byte EBML number, marked by its top bit: track 2 becomes 0x82. The
    // time that follows is signed, big-endian and relative to the Cluster.
    b[0] = std::uint8_t(0x80 | track);
    b[1] = std::uint8_t(std::uint16_t(time) >> 8);
    b[2] = std::uint8_t(time);
    b[3] = flags;
    return b;
}

// A SimpleBlock of `track` at `time` in its Cluster.
Bytes Simple(std::uint8_t track, std::int16_t time, bool key, std::size_t size = 20) {
    // In a SimpleBlock the top flag bit marks a key frame, so `key` alone decides between 0x80 and
    // 0.
    return El(0xA3, BlockData(track, time, key ? 0x80 : 0, size, 0x55));
}

// A BlockGroup: a delta frame when it has a ReferenceBlock.
Bytes Group(std::uint8_t track, std::int16_t time, bool reference) {
    // The inner Block's flags stay 0, since a Block has no key flag there. Whether the frame is a
    // key frame shows only in the presence of the ReferenceBlock (0xFB).
    return El(0xA0, Cat({El(0xA1, BlockData(track, time, 0, 20, 0x66)),
                         reference ? Uint(0xFB, 40) : Bytes{}}));
}

// The Cluster's own time comes first and the block times add to it: a block at 40 in a Cluster at
// 160 plays at 200 ms.
Bytes Cluster(std::uint64_t time, const Bytes& blocks) {
    return El(0x1F43B675, Cat({Uint(0xE7, time), blocks}));
}

// Written by hand because the size field holds the unknown-size mark. The Cluster then ends only
// where a reader meets the next one or the end of the file.
Bytes UnknownSizeCluster(std::uint64_t time, const Bytes& blocks) {
    return Cat({images::Id(0x1F43B675), images::kUnknownSize, Uint(0xE7, time), blocks});
}

// Track 2 is audio in both layouts, and `video` picks what track 1 is. The 40000000 ns make each
// video frame 40 ms long, which the expected durations below count on. `unknownSize` concerns the
// Segment only; the Clusters are passed in ready made.
Bytes File(const Bytes& clusters, bool video = true, bool unknownSize = false) {
    const Bytes tracks = images::Tracks(
        {video ? images::VideoTrack(1, "V_VP8", 40000000) : images::AudioTrack(1, "A_OPUS", 48000),
         images::AudioTrack(2, "A_OPUS", 48000)});
    const Bytes body = Cat({images::Info(0), tracks, clusters});
    if (unknownSize)
        return Cat({images::EbmlHeader(), images::Id(0x18538067), images::kUnknownSize, body});
    return Cat({images::EbmlHeader(), images::Segment(body)});
}

struct Cue {
    std::uint64_t time, track, cluster, block;  // the Cluster's and the block's number, from 0
    bool operator==(const Cue&) const = default;
};

// The copy's CuePoints, each checked to name a Cluster and a block in it.
std::vector<Cue> ReadCues(const Bytes& copy) {
    // Reads the element header at an absolute offset: `bytes` is the header's own length and
    // `size` that of the content after it, so the next element starts at offset + bytes + size.
    const auto at = [&](std::uint64_t offset) {
        return ebml::ReadHeader(std::span(copy).subspan(std::size_t(offset)));
    };
    const auto segment = at(*&at(0)->bytes + at(0)->size);
    // The start of the Segment's content, past the EBML header element and the Segment's own
    // header. Cluster positions in Cues count from here, not from the start of the file.
    const std::uint64_t data = at(0)->bytes + at(0)->size + segment->bytes;
    std::vector<std::uint64_t> clusters;
    std::vector<std::vector<std::uint64_t>> blocks;
    std::vector<Cue> cues;
    // Clusters are collected on the way and CuePoints looked up among those already seen, so the
    // walk expects the Cues to stand behind the Clusters they name.
    for (std::uint64_t p = data; p < copy.size();) {
        const auto h = at(p);
        if (!h) break;
        if (h->id == ebml::kCluster) {
            clusters.push_back(p - data);
            blocks.emplace_back();
            for (std::uint64_t c = p + h->bytes; c < p + h->bytes + h->size;) {
                // Block positions count from the first byte of the Cluster's content, so the
                // Cluster's time element, not its first block, sits at 0.
                const auto child = at(c);
                if (child->id == ebml::kSimpleBlock || child->id == ebml::kBlockGroup)
                    blocks.back().push_back(c - p - h->bytes);
                c += child->bytes + child->size;
            }
        }
        if (h->id == ebml::kCues) {
            for (std::uint64_t c = p + h->bytes; c < p + h->bytes + h->size;) {
                const auto point = at(c);
                const std::size_t v = std::size_t(c + point->bytes);
                // The fixed offsets hold while each number is 8 bytes wide behind a one-byte id
                // and a one-byte size: 2 + 8 + 2 + 2 = 14, 14 + 8 + 2 = 24, 24 + 8 + 2 = 34. A
                // writer that stores shorter numbers needs a real parse here.
                const auto value = [&](std::size_t off) {
                    return ebml::Uint(std::span(copy).subspan(v + off, 8));
                };
                // CueTime at 2, then CueTrackPositions: track at 14, cluster at 24, block at 34.
                const std::uint64_t cluster = value(24), block = value(34);
                const auto ci = std::find(clusters.begin(), clusters.end(), cluster);
                EXPECT_NE(ci, clusters.end()) << "a CuePoint names no Cluster";
                // Stays 0 when the Cluster was not found, because there is no block list to index
                // then.
                std::uint64_t bi = 0;
                if (ci != clusters.end()) {
                    const auto& list = blocks[std::size_t(ci - clusters.begin())];
                    const auto found = std::find(list.begin(), list.end(), block);
                    EXPECT_NE(found, list.end()) << "a CuePoint names no block";
                    bi = std::uint64_t(found - list.begin());
                }
                cues.push_back({value(2), value(14), std::uint64_t(ci - clusters.begin()), bi});
                c += point->bytes + point->size;
            }
        }
        // An element of unknown size cannot be stepped over, so the walk ends here.
        if (h->size == ebml::kUnknownSize) break;
        p += h->bytes + h->size;
    }
    return cues;
}

struct Case {
    const char* name;
    Bytes file;
    std::string why;
    std::vector<Cue> cues;
    std::uint64_t clusters;
    std::vector<std::uint64_t> blocks;  // per track
    bool torn;
    double duration;  // Info's, in ms: the last block's end
};

// Info's Duration in the copy.
double Duration(const Bytes& copy) {
    // Looks for the Duration id 0x4489 followed by the size byte 0x88, that is 8 bytes of content.
    // The bound of 11 covers id, size and value, so the read stays inside the copy.
    for (std::size_t i = 0; i + 11 <= copy.size(); ++i)
        if (copy[i] == 0x44 && copy[i + 1] == 0x89 && copy[i + 2] == 0x88)
            return ebml::Float(std::span(copy).subspan(i + 3, 8));
    // No case expects a negative duration, so a missing one shows as a mismatch.
    return -1;
}

TEST(RepairMatroska, CuesSizesAndTheTornTailAsTheBlocksSay) {
    // Block 3, the group at 80 ms without a reference, is a key frame and so gets a CuePoint,
    // while the group at 120 ms gets none.
    const Bytes first =
        Cluster(0, Cat({Simple(1, 0, true), Simple(2, 0, true), Simple(1, 40, false),
                        Group(1, 80, false), Group(1, 120, true)}));
    const Bytes second =
        Cluster(160, Cat({Simple(1, 0, true), Simple(2, 5, true), Simple(1, 40, false, 200)}));
    const Bytes whole = File(Cat({first, second}));
    // Cut inside the second Cluster's last block, or inside its first one.
    const std::size_t lastBlock = whole.size() - 100, firstBlock = whole.size() - 213 - 33 - 20;
    // Each Cluster opens with a different track, so the expected CuePoints show that the first
    // block counts, whichever track it is on.
    const Bytes audio = File(Cat({Cluster(0, Cat({Simple(2, 0, true), Simple(1, 3, true)})),
                                  Cluster(20, Cat({Simple(1, 0, true), Simple(2, 4, true)}))}),
                             false);
    // Without a key frame there is nothing to point at: the copy gets no Cues, yet both blocks are
    // kept.
    const Bytes noKey = File(Cluster(0, Cat({Simple(1, 0, false), Group(1, 40, true)})));
    // Durations are the last block's start plus its frame length: in the whole file 160 + 40 + 40
    // = 240. The audio tracks carry no frame length, so that case ends at the last start, 20 + 4 =
    // 24.
    const Case cases[] = {
        {"no Cues",
         whole,
         "it has no Cues",
         {{0, 1, 0, 0}, {80, 1, 0, 3}, {160, 1, 1, 0}},
         2,
         {6, 2},
         false,
         240},
        {"cut in the last block",
         Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(lastBlock)),
         "it is cut short",
         {{0, 1, 0, 0}, {80, 1, 0, 3}, {160, 1, 1, 0}},
         2,
         {5, 2},
         true,
         200},
        {"cut in a Cluster's first block",
         Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(firstBlock)),
         "it is cut short",
         {{0, 1, 0, 0}, {80, 1, 0, 3}},
         1,
         {4, 1},
         true,
         160},
        {"foreign bytes after a Cluster",
         File(Cat({first, Bytes(64, 0), second})),
         "it is cut short",
         {{0, 1, 0, 0}, {80, 1, 0, 3}},
         1,
         {4, 1},
         true,
         160},
        {"Clusters of unknown size",
         File(Cat({UnknownSizeCluster(0, Cat({Simple(1, 0, true), Simple(1, 40, false)})),
                   UnknownSizeCluster(80, Simple(1, 0, true))}),
              true, true),
         "it has no Cues",
         {{0, 1, 0, 0}, {80, 1, 1, 0}},
         2,
         {3, 0},
         false,
         120},
        {"audio only: a CuePoint per Cluster",
         audio,
         "it has no Cues",
         {{0, 2, 0, 0}, {20, 1, 1, 0}},
         2,
         {2, 2},
         false,
         24},
        {"no key frame", noKey, "it has no Cues", {}, 1, {2, 0}, false, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInput input(c.file);
        MatroskaPlan plan;
        // kWritten here means that the examination succeeded. The ASSERT guards the plan, which
        // WriteMatroska takes as its instructions.
        ASSERT_EQ(ExamineMatroska(input, plan).Kind(), Outcome::kWritten);
        EXPECT_TRUE(plan.needed);
        EXPECT_EQ(plan.why, c.why);
        MemoryOutput out;
        Findings findings;
        ASSERT_EQ(WriteMatroska(input, plan, out, findings).Kind(), Outcome::kWritten);
        EXPECT_EQ(findings.clusters, c.clusters);
        EXPECT_EQ(findings.streams.at(0).chunks, c.blocks[0]);
        EXPECT_EQ(findings.streams.at(1).chunks, c.blocks[1]);
        EXPECT_EQ(findings.tornBytes > 0, c.torn);
        EXPECT_EQ(ReadCues(out.Bytes()), c.cues);
        EXPECT_EQ(Duration(out.Bytes()), c.duration);
        MediaFile copy;
        ASSERT_EQ(copy.OpenBytes(out.Bytes()), ReadStatus::kOk);
        // The copy must be closed properly even when the source was torn or of unknown size: the
        // size it declares has to equal the bytes written.
        EXPECT_FALSE(copy.Health().cutShort);
        EXPECT_FALSE(copy.Health().unknownSize);
        EXPECT_EQ(copy.Health().declaredSize, out.Bytes().size());
        EXPECT_EQ(copy.Health().cues, c.cues.empty() ? CuesState::kAbsent : CuesState::kPresent);
        // Examined again, the copy needs nothing.
        MemoryInput again(out.Bytes());
        MatroskaPlan reexamined;
        ASSERT_EQ(ExamineMatroska(again, reexamined).Kind(), Outcome::kWritten);
        // Missing Cues are themselves a reason for repair, so the copy of the case without key
        // frames is still reported as needing one.
        EXPECT_EQ(reexamined.needed, c.cues.empty()) << reexamined.why;
    }
}

}  // namespace
}  // namespace fennix::repair
