#include "dirclip/standard_streams.h"

namespace dirclip {

// Files are opened as handles, never as the C library's descriptors 0 to 2.
bool GuardStandardStreams() {
    return true;
}

}  // namespace dirclip
