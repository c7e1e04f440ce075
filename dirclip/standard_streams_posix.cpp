#include <errno.h>
#include <fcntl.h>

#include "dirclip/standard_streams.h"

namespace dirclip {

bool GuardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is `fd` itself, the lower ones being open.
        if (::open("/dev/null", O_RDWR) != fd) return false;
    }
    return true;
}

}  // namespace dirclip
