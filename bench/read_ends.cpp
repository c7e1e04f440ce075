// The floor of a reader that needs both ends of a file: one process that
// reads the first 64 KiB and the last 64 KiB (or the whole file, when it is
// smaller), and nothing else. Only system calls, so that the process starts
// as fast as head's.
//
// usage: read_ends FILE [END_BYTES]   (default END_BYTES: 65536)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr long kHead = 64 * 1024;
char buffer[1 << 20];

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const long tail = argc > 2 ? std::strtol(argv[2], nullptr, 10) : kHead;
    if (tail <= 0 || tail > long(sizeof buffer)) return 2;
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct stat st {};
    if (fstat(fd, &st) != 0) return 1;
    if (pread(fd, buffer, kHead, 0) < 0) return 1;
    if (st.st_size > kHead) {
        const off_t from = st.st_size - tail > kHead ? st.st_size - tail : kHead;
        if (pread(fd, buffer, std::size_t(st.st_size - from), from) < 0) return 1;
    }
    close(fd);
    return 0;
}
