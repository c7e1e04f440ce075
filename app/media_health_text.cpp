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
    }
    return lines;
}

}  // namespace fennix::details
