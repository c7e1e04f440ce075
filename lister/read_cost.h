// What the calling thread has spent so far, to tell reads that wait on a disk
// from reads that the page cache serves. Platform code in read_cost_posix.cpp
// and read_cost_win32.cpp.
#pragma once

#include <cstdint>

namespace fennix::lister {

struct ThreadCost {
    bool known = false;
    bool countsBlocks = false;    // blocksRead is counted here
    std::int64_t cpuMicros = 0;   // user and system time
    std::int64_t blocksRead = 0;  // read from storage, not from the cache
};

ThreadCost CurrentThreadCost();

}  // namespace fennix::lister
