// The checkpoints of the test build of dirclip: the process stops itself just
// before its last check of the file and again just before the replacement, and a test that waits
// for the stop changes the file and lets it go on.
#include <signal.h>

#include "dirclip/checkpoint.h"

namespace dirclip {

void BeforeLastCheck() {
    (void)::raise(SIGSTOP);
}

void BeforeReplace() {
    (void)::raise(SIGSTOP);
}

}  // namespace dirclip
