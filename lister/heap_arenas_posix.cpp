#include "lister/heap_arenas.h"

// Any C library header says which library this is; without one, __GLIBC__
// is not yet defined below and the heaps stay one a worker.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fennix::lister {

void ShareOneHeap() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    (void)mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace fennix::lister
