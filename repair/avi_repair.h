// The repair of a cut or index-less AVI file into a new copy: the header kept
// with its sizes and counts set to what the data holds, the movie data
// copied chunk by chunk up to the first chunk that is cut or not a chunk, and
// new indexes ('idx1', and OpenDML 'ix##' and 'indx' where the file has them).
// The data streams through: memory holds one read window and the entries of
// the indexes being written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "repair/avi_layout.h"
#include "repair/input.h"
#include "repair/key_frames.h"
#include "repair/movie_scanner.h"
#include "repair/output_sink.h"
#include "streams/avi_header.h"

namespace fennix::repair {

enum class Outcome {
    kWritten,       // the copy is complete
    kNotNeeded,     // the file is whole and indexed: nothing written
    kRefused,       // not a file of a container that the repair mends
    kCannotOpen,    // missing, unreadable or not a regular file
    kCannotRepair,  // an AVI file that cannot be repaired (its header is cut...)
    kCannotRead,
    kCannotWrite,
    kCancelled,
};

struct StreamTally {
    std::uint32_t type = 0;            // 'vids', 'auds'...
    std::uint32_t declaredLength = 0;  // the 'strh' length of the damaged file
    std::uint64_t chunks = 0;          // kept, palette changes left out
    std::uint64_t bytes = 0;
    std::uint64_t keyFrames = 0;
    std::uint64_t keysFromOldIndex = 0;  // chunks whose flag the old index gave
    KeyFrameRule rule = KeyFrameRule::kEvery;
};

struct Findings {
    std::vector<StreamTally> streams;
    std::uint64_t tornBytes = 0;    // of movie data dropped at the end
    ScanEnd end = ScanEnd::kWhole;  // how the last movie list scanned ended
    std::uint64_t parts = 0;        // RIFF parts written
    bool odml = false;              // OpenDML indexes written
    std::uint64_t outputBytes = 0;
    // A Matroska copy: its Clusters and the CuePoints written.
    bool matroska = false;
    bool mp4 = false;         // an MP4 copy: `streams` count its tracks' samples
    bool movedMovie = false;  // its movie header moved before its media data
    std::uint64_t clusters = 0, cuePoints = 0;
    // An MP4 copy whose movie header was rebuilt from a reference file's.
    bool rebuiltMovie = false;
    bool timingApproximated = false;  // B-frames' offsets follow the reference's pattern
    std::string audioLeftOut;         // why the audio is not in it, where there was some
    std::uint64_t otherTracksLeftOut = 0;
    std::uint64_t bytesPassedOver = 0;  // of media data between the samples kept
};

// What Examine found: the header, the layout, and why a repair is needed.
struct Plan {
    MediaHeader header;
    AviLayout layout;
    bool needed = false;
    std::string why;  // "it is cut short", "it has no index"...
};

// Called now and then with the input bytes done so far and the total; false cancels.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// A step of a repair: kWritten (no failure), or the outcome that stops it
// and its reason. Never kNotNeeded: Plan::needed says that.
using RepairResult = Result<void, Outcome>;

// Reads the header and decides whether the file needs a repair. A file
// whose health shows no damage has its movie data scanned (chunk headers
// only) and its index checked against it. kWritten here means "go on".
RepairResult Examine(Input& input, Plan& plan, const Progress& progress = {});

// Writes the repaired copy of the file that `plan` describes into `out`.
RepairResult WriteRepaired(Input& input, const Plan& plan, OutputSink& out, Findings& findings,
                           const Progress& progress = {});

}  // namespace fennix::repair
