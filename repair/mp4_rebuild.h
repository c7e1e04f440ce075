// The copy of an MP4 recording whose movie header was never written (a
// camera's battery, a crash), rebuilt with a reference file's: the media
// data walked for its video samples (length-prefixed NAL units), its audio
// frames where the reference shows them of one size, and chunks as they lie;
// then a new movie header after the data. The data streams through; the new
// tables wait in scratch files, so memory stays the same whatever the size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repair/avi_repair.h"
#include "repair/mp4_reference.h"
#include "repair/mp4_repair.h"

namespace fennix::repair {

// Where a recording's media data lies: the payload of its 'mdat' (to the end
// of the file when its size was never written), else what follows its
// leading boxes.
struct MediaSpan {
    std::uint64_t start = 0, end = 0;
    std::vector<std::uint8_t> ftyp;  // the recording's own, where it has one
};

MediaSpan FindMediaData(Input& input, const Mp4Plan& plan);

// Whether the media data begins as the reference's video would: kWritten, or
// why not. `referenceName` names the reference in the message.
RepairResult CheckFitsReference(Input& input, const MediaSpan& span, const Reference& reference,
                                const std::string& referenceName);

RepairResult WriteRebuilt(Input& input, const MediaSpan& span, const Reference& reference,
                          OutputSink& out, Findings& findings, const Progress& progress = {});

}  // namespace fennix::repair
