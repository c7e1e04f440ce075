// The repair of a Matroska or WebM file into a new copy: Cues rebuilt from
// the blocks' key-frame flags (a CuePoint per video key frame, or per Cluster
// where there is no video), a torn last Cluster cut to its whole blocks, the
// Segment's size and Info's Duration set to what is there, and one SeekHead
// at the front naming Info, Tracks, Cues, Tags, Chapters and Attachments.
// The media data streams through unchanged: memory holds one read window and
// the CuePoints that do not fit it spill to a scratch file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repair/avi_repair.h"

namespace fennix::repair {

// A whole element of the Segment: where its header starts, and its length.
struct MatroskaElement {
    std::uint32_t id = 0;
    std::uint64_t at = 0, bytes = 0;
};

struct MatroskaTrack {
    std::uint64_t number = 0;
    std::uint64_t type = 0;             // 1 video, 2 audio, 17 subtitles...
    std::uint64_t defaultDuration = 0;  // nanoseconds; 0 when not given
};

struct MatroskaPlan {
    bool needed = false;
    std::string why;                // "it is cut short", "it has no Cues"...
    std::uint64_t ebmlEnd = 0;      // the EBML header's end
    std::uint64_t segmentData = 0;  // where the Segment's children begin
    std::uint64_t scanEnd = 0;      // where the whole elements end, the torn tail begins
    std::uint64_t tornBytes = 0;
    MatroskaElement info, tracksElement;
    std::vector<MatroskaElement> extras;  // Tags, Chapters, Attachments, in file order
    std::vector<MatroskaTrack> tracks;
    std::uint64_t timestampScale = 1000000;
};

// Reads the file's layout, up to the first element that is cut or not an
// element, and decides whether it needs a repair. kWritten means "go on".
RepairResult ExamineMatroska(Input& input, MatroskaPlan& plan, const Progress& progress = {});

RepairResult WriteMatroska(Input& input, const MatroskaPlan& plan, OutputSink& out,
                           Findings& findings, const Progress& progress = {});

}  // namespace fennix::repair
