#include "lister/heap_arenas.h"

namespace fennix::lister {

// The Windows process heap is one heap already.
void ShareOneHeap() {}

}  // namespace fennix::lister
