/*
 * Limits glibc's malloc to one arena; with another C library it does nothing.
 */
#include "lister/heap_arenas.h"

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
