#include "console/standard_streams.h"

namespace fennix::console {

// Files are opened as handles, never as the C library's descriptors 0 to 2,
// and a closed standard stream has no number that a file could take.
StandardStreams GuardStandardStreams() {
    return {};
}

}  // namespace fennix::console
