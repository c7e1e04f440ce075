#include <windows.h>

#include "lister/read_cost.h"

namespace fennix::lister {

// Windows counts no blocks per thread; the CPU time against the wall clock
// tells waiting reads all the same.
ThreadCost CurrentThreadCost() {
    ThreadCost cost;
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return cost;
    const auto micros = [](const FILETIME& t) {
        return std::int64_t((std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10);
    };
    cost.known = true;
    cost.cpuMicros = micros(kernel) + micros(user);
    return cost;
}

}  // namespace fennix::lister
