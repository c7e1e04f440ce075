// Standard input, output and error, made safe before any file is opened: the
// guard that fennix, fennix-list and dirclip each run first.
#pragma once

namespace fennix::console {

struct StandardStreams {
    // False when a closed one could not be given the null device, so that a
    // file opened later may take its number.
    bool guarded = true;
    // Standard output was closed: whatever the program prints goes nowhere.
    bool outputWasClosed = false;
};

// Opens the null device on each of descriptors 0 to 2 that is closed, so that
// no file opened later takes its number and receives the program's messages.
StandardStreams GuardStandardStreams();

}  // namespace fennix::console
