#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lister/standard_descriptors.h"

namespace fennix::lister {

void OpenClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is `fd` itself, since the lower ones are open.
        const int opened = open("/dev/null", O_RDWR);
        // Without /dev/null the hole stays; every file we open is read-only,
        // so a write that lands on one fails instead of changing it.
        if (opened != fd && opened >= 0) (void)close(opened);
    }
}

}  // namespace fennix::lister
