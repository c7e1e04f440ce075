// The state of a media file as its header and a few chunk or box headers
// show it, without reading the media data.
#pragma once

#include <cstdint>
#include <optional>

#include "streams/track_info.h"

namespace fennix {

// The main header, 'avih'.
struct MainHeader {
    std::uint32_t microSecPerFrame = 0;
    std::uint32_t totalFrames = 0;
    std::uint32_t streams = 0;  // what the header claims; the 'strl' lists are what counts
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// How an MP4 or Matroska file's index stands: Matroska's Cues, or none
// needed (MP4, whose sample tables are its index).
enum class CuesState {
    kNotApplicable,
    kPresent,
    kAbsent,
    kNotLookedFor,  // beyond the clusters the reader steps over
};

struct FileHealth {
    Container container = Container::kAvi;
    // The first RIFF's size field + 8, or the end of the last 'AVIX' part after it.
    std::uint64_t declaredSize = 0;
    std::uint64_t actualSize = 0;          // the file's size
    bool cutShort = false;                 // actualSize < declaredSize
    bool hasIdx1 = false;                  // an 'idx1' chunk follows 'movi'
    bool hasOdmlIndex = false;             // a stream carries an OpenDML 'indx' chunk
    std::uint32_t avixCount = 0;           // RIFF 'AVIX' extensions after the first RIFF
    std::optional<MainHeader> mainHeader;  // absent when 'avih' is missing or short
    std::uint32_t trackCount = 0;          // the 'strl' lists found (before the 100-stream cut)
                                           // or the MP4 'trak' boxes or Matroska TrackEntries

    // MP4 and Matroska. For them declaredSize is where the last top-level box
    // or the Segment says it ends.
    bool movieHeaderMissing = false;  // MP4: no 'moov' before the end of the file
    bool movieHeaderAtEnd = false;    // MP4: 'moov' after the media data, so no play while loading
    bool fragmented = false;          // MP4: 'mvex' in 'moov', samples in 'moof' fragments
    bool unknownSize = false;  // Matroska: a Segment of unknown size, as live recordings write
    CuesState cues = CuesState::kNotApplicable;

    // MPEG-TS: packets whose continuity counter skips, in the windows read;
    // no program map within the packets the reader looks through.
    std::uint32_t continuityErrors = 0;
    bool programMapMissing = false;
    // ASF: a Simple Index or Index Object follows the Data Object.
    bool hasSeekIndex = false;

    // Percentage of the declared size that the file holds, 0..100.
    unsigned PercentPresent() const {
        if (declaredSize == 0 || actualSize >= declaredSize) return 100;
        return static_cast<unsigned>(actualSize * 100 / declaredSize);
    }
    bool StreamCountMismatch() const {
        return mainHeader.has_value() && mainHeader->streams != trackCount;
    }
};

}  // namespace fennix
