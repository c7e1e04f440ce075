// The process's standard streams at start-up.
#pragma once

namespace fennix::lister {

// Opens the null device on each of standard input, output and error that is
// closed, so that no file opened later takes its number and receives what
// is printed. Call before any file is opened.
void OpenClosedStandardDescriptors();

}  // namespace fennix::lister
