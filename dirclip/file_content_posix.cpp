#include "dirclip/file_content_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "dirclip/reason_posix.h"

namespace dirclip {

namespace {

char g_tempName[256];
volatile sig_atomic_t g_tempFolder = -1;

extern "C" void OnBusError(int) {
    if (g_tempFolder >= 0) (void)::unlinkat(g_tempFolder, g_tempName, 0);
    static const char kMessage[] = "dirclip: the file was cut short while being read\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    ::_exit(1);
}

}  // namespace

void NoteTemporary(int folder, const std::string& name) {
    g_tempFolder = -1;
    if (name.size() >= sizeof g_tempName) return;
    std::memcpy(g_tempName, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the name before the folder
    g_tempFolder = folder;
}

void ForgetTemporary() {
    g_tempFolder = -1;
}

FileContent::~FileContent() {
    Release();
}

void FileContent::Release() {
    if (m_mappedSize > 0) (void)::munmap(m_data, m_mappedSize);
    m_data = nullptr;
    m_size = m_mappedSize = 0;
    m_fileMapped = false;
}

std::string FileContent::Load(int fd, std::size_t size) {
    Release();
    if (size == 0) return Read(fd, 0);  // its size may be all that is empty (/proc)
    // Not populated here: the search for a first cut faults its pages in from
    // several threads at once.
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return Read(fd, size);
    (void)::madvise(p, size, MADV_WILLNEED);
    (void)::signal(SIGBUS, OnBusError);
    m_data = static_cast<std::uint8_t*>(p);
    m_size = m_mappedSize = size;
    m_fileMapped = true;
    return {};
}

std::string FileContent::Detach(int fd) {
    if (!m_fileMapped) return {};
    const std::size_t size = m_size;
    Release();
    return Read(fd, size);
}

// Reads the first `size` bytes of `fd` into fresh memory, and makes sure that
// there are no more. Huge pages, where offered, spare a fault every 4 KiB.
std::string FileContent::Read(int fd, std::size_t size) {
    const std::size_t n = std::max<std::size_t>(size, 1);
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return Reason("no memory for its content", ENOMEM);
#if defined(MADV_HUGEPAGE)
    (void)::madvise(p, n, MADV_HUGEPAGE);
#endif
    m_data = static_cast<std::uint8_t*>(p);
    m_mappedSize = n;
    m_size = size;
    std::size_t got = 0;
    while (got < size) {
        const ssize_t r = ::pread(
            fd, m_data + got, std::min<std::size_t>(size - got, std::size_t(1) << 30), off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Reason("read failed", errno);
        if (r == 0) return "the file shrank while being read";
        got += std::size_t(r);
    }
    std::uint8_t probe;
    ssize_t r;
    while ((r = ::pread(fd, &probe, 1, off_t(size))) < 0 && errno == EINTR) {
    }
    if (r < 0) return Reason("read failed", errno);
    if (r > 0) return "the file holds more than its size said, or grew while being read";
    return {};
}

}  // namespace dirclip
