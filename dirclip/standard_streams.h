// Standard input, output and error, made safe before any file is opened.
#pragma once

namespace dirclip {

// Opens the null device on each of descriptors 0 to 2 that is closed, so that
// no file opened later takes its number and receives the program's messages.
// Where even that fails, the program must not go on: false.
bool GuardStandardStreams();

}  // namespace dirclip
