// The three standard descriptors, made safe before any file is opened.
#pragma once

namespace fennix {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes one of those numbers and receives
// what is written to standard output or error.
void OpenClosedStandardStreams();

}  // namespace fennix
