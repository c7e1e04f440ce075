#include "app/media_health_text.h"

#include "streams/mkv_header.h"

namespace fennix::details {

namespace {

std::string SizeLine(const FileHealth& health) {
    if (health.cutShort)
        return "The file ends at " + std::to_string(health.PercentPresent()) +
               "% of its declared size (" + std::to_string(health.actualSize) + " of " +
               std::to_string(health.declaredSize) +
               " bytes): its download was probably cut short.";
    return "The file holds all of its declared size (" + std::to_string(health.declaredSize) +
           (health.declaredSize == 1 ? " byte)." : " bytes).");
}

// MPEG-TS/PS, ASF, FLV and Ogg: whether the file is whole, and what each
// container's own signs say.
void AppendPacketStreamLines(const FileHealth& health, std::vector<std::string>& lines) {
    if (health.programMapMissing)
        lines.push_back(
            "No program map came in its first packets: which streams it holds cannot be told.");
    lines.push_back(SizeLine(health));
    if (health.continuityErrors != 0)
        lines.push_back(std::to_string(health.continuityErrors) +
                        (health.continuityErrors == 1 ? " packet was" : " packets were") +
                        " lost in the parts read: the recording has gaps.");
    if (health.container == Container::kAsf)
        lines.push_back(health.hasSeekIndex
                            ? "It has an index, so players can seek in it."
                            : "It has no index: it plays, but players seek in it slowly.");
}

}  // namespace

std::vector<std::string> MediaHealthLines(const FileHealth& health) {
    std::vector<std::string> lines;
    if (health.container == Container::kMp4) {
        if (health.movieHeaderMissing)
            lines.push_back(
                "The movie header is missing: the download probably stopped before the end; a "
                "recovery tool that works from a similar complete file may rebuild it.");
        lines.push_back(SizeLine(health));
        if (health.fragmented) {
            lines.push_back(
                "It is fragmented: its samples are described fragment by fragment, so its "
                "header gives no sample counts.");
        } else if (!health.movieHeaderMissing) {
            lines.push_back("Its movie header indexes every sample, so players can seek in it.");
        }
    } else if (health.container == Container::kMatroska) {
        if (health.unknownSize) {
            lines.push_back(
                "Its Segment has no declared size, as a live recording leaves it: how much of it "
                "should be there cannot be told.");
        } else {
            lines.push_back(SizeLine(health));
        }
        switch (health.cues) {
            case CuesState::kPresent:
                lines.push_back("It has Cues, so players can seek in it.");
                break;
            case CuesState::kAbsent:
                lines.push_back("It has no Cues: it plays, but players cannot seek in it.");
                break;
            case CuesState::kNotLookedFor:
                lines.push_back("Whether it has Cues is not known: they would lie past the first " +
                                std::to_string(kMaxClusterSteps) + " Clusters.");
                break;
            case CuesState::kNotApplicable:
                break;
        }
    } else if (health.container != Container::kAvi) {
        AppendPacketStreamLines(health, lines);
    }
    return lines;
}

}  // namespace fennix::details
