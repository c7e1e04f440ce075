// How the C library's heap serves the worker threads.
#pragma once

namespace fennix::lister {

// Lets every thread allocate from one heap. By default each worker gets a
// heap of its own, whose pages stay with the process: the peak would then
// grow with the number of workers that happened to start, not stay flat.
// Reading headers allocates little, so the shared heap costs no speed.
void ShareOneHeap();

}  // namespace fennix::lister
