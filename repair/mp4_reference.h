// What a complete MP4 file from the same camera and settings tells about a
// recording whose movie header was never written: its tracks' sample
// descriptions and time scales, how its video units are framed, and how its
// audio frames and chunks run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "repair/avi_repair.h"
#include "repair/nal_units.h"

namespace fennix::repair {

struct ReferenceTrack {
    std::uint32_t handler = 0;       // 'vide', 'soun'
    std::uint32_t codec = 0;         // its sample description's type: 'avc1', 'sowt'...
    std::vector<std::uint8_t> trak;  // the whole box, that the copy's is made from
    std::uint32_t timeScale = 0;
    std::uint32_t sampleDuration = 0;  // the most common, in the time scale
    // Video.
    NalFormat units;
    // The composition offsets of the samples from a key frame on, where the
    // reference has them: the pattern its B-frames follow.
    std::vector<std::uint32_t> compositionOffsets;
    std::uint32_t compositionVersion = 0;  // ctts's version and flags
    // Audio.
    std::uint32_t frameBytes = 0;            // every frame's size; 0 when they vary
    std::vector<std::uint32_t> chunkFrames;  // the frames a chunk holds, each count once, ascending
};

struct Reference {
    std::vector<std::uint8_t> ftyp, moov;  // whole boxes
    std::uint32_t movieScale = 0;
    ReferenceTrack video;
    std::optional<ReferenceTrack> audio;
    std::string audioLeftOut;       // why the audio tracks cannot be rebuilt, where there are any
    std::uint64_t otherTracks = 0;  // neither video nor audio: left out
};

// Reads the reference; `name` names it in the messages. kWritten: it can serve.
RepairResult ReadReference(Input& input, const std::string& name, Reference& reference);

}  // namespace fennix::repair
