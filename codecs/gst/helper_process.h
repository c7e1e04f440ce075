// Programs we run for their output (apt-cache), bounded: a time limit, a
// bound on what is read and on a line's length, lines handed on as they
// come, in time linear in the output. A helper never outlives us: it runs
// in a process group of its own, which is killed on a limit, once it has
// answered, and when our process exits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fennix::codecs {

struct HelperLimits {
    std::chrono::milliseconds time{30000};
    std::uint64_t bytes = std::uint64_t{1} << 30;  // of output in all
    std::size_t line = 4 << 20;                    // no field of real package data comes near
};

enum class HelperEnd {
    kDone,      // it printed all and exited with status 0
    kFailed,    // it did not start, or failed
    kTimedOut,  // it ran past the time limit
    kTooMuch,   // it printed more than the bound
    kLineTooLong,
};

struct HelperOptions {
    // LC_ALL=C, for output read as data; a helper that talks to the user
    // keeps the user's language.
    bool plainLocale = true;
    // Where set, its exit status when it exited of itself, else -1.
    int* exitStatus = nullptr;
};

// Runs argv[0] (looked up on PATH) with standard input from /dev/null and
// its errors dropped, handing each line of its output (no newline; a last
// line without one too) to `line`.
HelperEnd RunHelper(const std::vector<std::string>& argv, const HelperLimits& limits,
                    const std::function<void(std::string_view)>& line,
                    const HelperOptions& options = {});

// What went wrong, for a note: "apt-cache did not finish within 30 s"; "" for kDone.
std::string HelperEndText(HelperEnd end, const std::string& program, const HelperLimits& limits);

}  // namespace fennix::codecs
