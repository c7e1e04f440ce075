// A call made just before the file is checked a last time and replaced (or
// overwritten in place). It does nothing in the program; the tests link a
// version that stops the process there, so that they can change the file at
// exactly that moment.
#pragma once

namespace dirclip {

void BeforeLastCheck();

// A call made after that check, just before the new file takes the file's
// name: the tests change the file there too, in the window the check leaves.
void BeforeReplace();

}  // namespace dirclip
