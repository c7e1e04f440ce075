// The state of an AVI file as its header and a few chunk headers show it,
// without reading the movie data.
#pragma once

#include <cstdint>
#include <optional>

namespace fennix {

// The main header, 'avih'.
struct MainHeader {
    std::uint32_t microSecPerFrame = 0;
    std::uint32_t totalFrames = 0;
    std::uint32_t streams = 0;  // what the header claims; the 'strl' lists are what counts
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct FileHealth {
    // The first RIFF's size field + 8, or the end of the last 'AVIX' part after it.
    std::uint64_t declaredSize = 0;
    std::uint64_t actualSize = 0;          // the file's size
    bool cutShort = false;                 // actualSize < declaredSize
    bool hasIdx1 = false;                  // an 'idx1' chunk follows 'movi'
    bool hasOdmlIndex = false;             // a stream carries an OpenDML 'indx' chunk
    std::uint32_t avixCount = 0;           // RIFF 'AVIX' extensions after the first RIFF
    std::optional<MainHeader> mainHeader;  // absent when 'avih' is missing or short
    std::uint32_t strlCount = 0;           // the 'strl' lists found (before the 100-stream cut)

    // Percentage of the declared size that the file holds, 0..100.
    unsigned PercentPresent() const {
        if (declaredSize == 0 || actualSize >= declaredSize) return 100;
        return static_cast<unsigned>(actualSize * 100 / declaredSize);
    }
    bool StreamCountMismatch() const {
        return mainHeader.has_value() && mainHeader->streams != strlCount;
    }
};

}  // namespace fennix
