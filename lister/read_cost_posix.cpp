/*
 * Takes the calling thread's CPU time and storage reads from one getrusage call; where
 * RUSAGE_THREAD is not defined or the call fails, `known` stays false.
 */
#include <sys/resource.h>

#include "lister/read_cost.h"

namespace fennix::lister {

ThreadCost CurrentThreadCost() {
    ThreadCost cost;
#if defined(RUSAGE_THREAD)
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return cost;
    cost.known = cost.countsBlocks = true;
    cost.cpuMicros = (std::int64_t(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
                     usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    cost.blocksRead = usage.ru_inblock;
#endif
    return cost;
}

}  // namespace fennix::lister
