/*
 * Turns a file's health record into translated sentences for display, one string per line of text.
 * The container picks the branch: MP4 and Matroska have their own, and the packet-stream helper
 * serves what remains except AVI. The order of the pushes is the order the reader sees, with a
 * missing header or program map told before the size. Nothing here reads the media file; each
 * sentence rests on flags and numbers already in the record.
 */
#include "app/media_health_text.h"

#include "streams/mkv_header.h"
#include "translation/translate.h"

namespace fennix::details {

using translation::Tr;
using translation::TrFormat;
using translation::TrPlural;

namespace {

// The declared size both chooses singular or plural and fills {1}; the braced list fills {2} and
// {3}. With 1000 bytes declared and 250 present, {1} is 1000 and {3} is 250.
std::string SizeLine(const FileHealth& health) {
    if (health.cutShort)
        return TrPlural(
            "The file ends at {2}% of its declared size ({3} of {1} byte): its "
            "download was probably cut short.",
            "The file ends at {2}% of its declared size ({3} of {1} bytes): its "
            "download was probably cut short.",
            health.declaredSize,
            {std::to_string(health.PercentPresent()), std::to_string(health.actualSize)});
    return TrPlural("The file holds all of its declared size ({1} byte).",
                    "The file holds all of its declared size ({1} bytes).", health.declaredSize);
}

// MPEG-TS/PS, ASF, FLV and Ogg: whether the file is whole, and what each
// container's own signs say.
void AppendPacketStreamLines(const FileHealth& health, std::vector<std::string>& lines) {
    if (health.programMapMissing)
        lines.push_back(
            Tr("No program map came in its first packets: which streams it holds cannot be "
               "told."));
    // Added even when the program map is missing, since the size can be judged without knowing the
    // streams.
    lines.push_back(SizeLine(health));
    if (health.continuityErrors != 0)
        lines.push_back(TrPlural("{1} packet was lost in the parts read: the recording has gaps.",
                                 "{1} packets were lost in the parts read: the recording has gaps.",
                                 health.continuityErrors));
    // Only ASF speaks of an index; for the other containers hasSeekIndex is not looked at, so its
    // value cannot mislead.
    if (health.container == Container::kAsf)
        lines.push_back(health.hasSeekIndex
                            ? Tr("It has an index, so players can seek in it.")
                            : Tr("It has no index: it plays, but players seek in it slowly."));
}

}  // namespace

std::vector<std::string> MediaHealthLines(const FileHealth& health) {
    std::vector<std::string> lines;
    if (health.container == Container::kMp4) {
        if (health.movieHeaderMissing)
            lines.push_back(
                Tr("The movie header is missing: the download probably stopped before the end; "
                   "a recovery tool that works from a similar complete file may rebuild it."));
        lines.push_back(SizeLine(health));
        // Fragmentation is tested first because it rules out the claim of a full sample index. A
        // fragmented file without its movie header gets both sentences; an unfragmented one gets
        // neither of these two.
        if (health.fragmented) {
            lines.push_back(
                Tr("It is fragmented: its samples are described fragment by fragment, so its "
                   "header gives no sample counts."));
        } else if (!health.movieHeaderMissing) {
            lines.push_back(
                Tr("Its movie header indexes every sample, so players can seek in it."));
        }
    } else if (health.container == Container::kMatroska) {
        // Without a declared size there is nothing to compare with, so the size line is left out;
        // the Cues sentence below still follows.
        if (health.unknownSize) {
            lines.push_back(
                Tr("Its Segment has no declared size, as a live recording leaves it: how much of "
                   "it should be there cannot be told."));
        } else {
            lines.push_back(SizeLine(health));
        }
        switch (health.cues) {
            case CuesState::kPresent:
                lines.push_back(Tr("It has Cues, so players can seek in it."));
                break;
            case CuesState::kAbsent:
                lines.push_back(Tr("It has no Cues: it plays, but players cannot seek in it."));
                break;
            case CuesState::kNotLookedFor:
                // The number comes from the constant itself, so the sentence stays true if that
                // limit changes.
                lines.push_back(
                    TrFormat("Whether it has Cues is not known: they would lie past the "
                             "first {1} Clusters.",
                             {std::to_string(kMaxClusterSteps)}));
                break;
            // No sentence about seeking is added, and the list ends with the size line.
            case CuesState::kNotApplicable:
                break;
        }
    } else if (health.container != Container::kAvi) {
        // Any container without a branch of its own lands here, including one added to the enum
        // later.
        AppendPacketStreamLines(health, lines);
    }
    return lines;
}

}  // namespace fennix::details
