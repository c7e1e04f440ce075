// The rewrite itself: cuts the drive and folders out of every quoted UTF-16LE
// absolute path in a byte image. Knows nothing of files or consoles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dirclip {

// Where the rewritten bytes go, piece by piece, in order. A piece may point
// into the input and is valid only during the call.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes the next piece; false stops the rewrite (the sink keeps the reason).
    virtual bool Put(std::span<const std::uint8_t> bytes) = 0;
};

struct RewriteResult {
    bool complete = false;      // false when the sink refused a piece
    std::uint64_t cuts = 0;     // paths cut down to their name so far
    std::uint64_t written = 0;  // bytes handed to the sink and taken
};

// How the scan is split: parts of `partBytes` that up to `workers` threads
// scan ahead of the writing (-1: by the number of cores). The output never
// depends on it; small parts let a test cross part borders on any machine.
struct ScanParts {
    std::size_t partBytes = std::size_t(2) << 20;
    int workers = -1;
    // The writer scans a part itself when no worker has claimed it yet; a
    // test sets this so that every part comes from a worker when there is one.
    bool waitForWorkers = false;
};

// Rewrites `in` into `sink`. A path starts at byte i when bytes i, i+4 and
// i+6 are '"', ':' and '\' and bytes i+1, i+5 and i+7 are zero; from there
// the text is read as UTF-16LE characters. The closing quote is the first '"' character after i,
// the name starts after the last '\' character between i+6 and that quote, and the path becomes
// '"', the name's bytes, '"'. A candidate without a closing quote, or whose drive letter is itself
// a quote, is copied unchanged. Linear in the size of `in`; the output is never longer than the
// input. `from`, when given, is FirstCut's answer: the scan starts there.
RewriteResult RewritePaths(std::span<const std::uint8_t> in, ByteSink& sink, std::size_t from = 0,
                           const ScanParts& shape = {});

// Where the first path to cut starts; in.size() when nothing would be cut,
// that is, when the rewrite would give `in` unchanged.
std::size_t FirstCut(std::span<const std::uint8_t> in, const ScanParts& shape = {});

// The same into a vector, which is cleared first; for callers that hold the
// whole output anyway.
RewriteResult RewritePaths(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out,
                           const ScanParts& shape = {});

}  // namespace dirclip
