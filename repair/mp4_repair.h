// The repair of an MP4 or QuickTime file whose movie header ('moov') is whole
// and whose media data ('mdat') was cut: the sample tables trimmed to the
// whole samples there, the durations set to match, the torn tail dropped.
// The media data streams through unchanged; the movie header, the file's own
// index, is rebuilt in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repair/avi_repair.h"

namespace fennix::repair {

// A top-level box: where it starts, its header's and its whole length.
struct Mp4Box {
    std::uint32_t type = 0;
    std::uint64_t at = 0, header = 0, bytes = 0;
};

struct Mp4Plan {
    bool needed = false;
    std::string why;
    std::vector<Mp4Box> boxes;        // the whole boxes, then the cut one (if any), in file order
    std::size_t moov = 0;             // its index in `boxes`
    bool cut = false;                 // the last of `boxes` is cut
    bool movieMissing = false;        // no whole 'moov': only a reference file can rebuild it
    std::vector<std::uint8_t> movie;  // the 'moov' box, read whole
    // A whole file whose movie header is to come before its media data.
    bool moveMovie = false;
    std::size_t firstMedia = 0;  // the first 'mdat', where the header goes
};

// Reads the top-level boxes and the movie header; kWritten means "go on".
// With `faststart`, a whole file whose movie header follows its media data
// needs the header moved to the front.
RepairResult ExamineMp4(Input& input, Mp4Plan& plan, bool faststart = false);

RepairResult WriteMp4(Input& input, const Mp4Plan& plan, OutputSink& out, Findings& findings,
                      const Progress& progress = {});

}  // namespace fennix::repair
