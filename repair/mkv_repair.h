// The repair of a Matroska or WebM file into a new copy: Cues rebuilt from
// the blocks' key-frame flags, a torn last Cluster cut to its whole blocks,
// the Segment's size and Info's Duration set to what is there, and one
// SeekHead at the front. The media data streams through unchanged.
#pragma once

#include <string>

#include "repair/avi_repair.h"

namespace fennix::repair {

struct MatroskaPlan {
    bool needed = false;
    std::string why;                // "it is cut short", "it has no Cues"...
    std::uint64_t segmentData = 0;  // where the Segment's children begin
    std::uint64_t segmentEnd = 0;   // as declared, clipped to the file; or the file's end
};

Result ExamineMatroska(Input& input, MatroskaPlan& plan, const Progress& progress = {});

Result WriteMatroska(Input& input, const MatroskaPlan& plan, OutputSink& out, Findings& findings,
                     const Progress& progress = {});

}  // namespace fennix::repair
