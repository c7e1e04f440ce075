#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "console/standard_streams.h"

namespace fennix::console {

StandardStreams GuardStandardStreams() {
    StandardStreams streams;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == 1) streams.outputWasClosed = true;
        // The lowest free number is `fd` itself, the lower ones being open.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0) (void)::close(opened);
            streams.guarded = false;
        }
    }
    return streams;
}

}  // namespace fennix::console
