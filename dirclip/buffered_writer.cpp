/*
 * Gathers small pieces in a 1 MiB buffer and passes them to the RawOutput in large calls. Put and
 * Flush reach the file only through Emit, which advances m_done. Start must succeed before the
 * first Put, and a Flush must follow the last one. After one failure Put and Flush refuse further
 * work.
 */
#include "dirclip/buffered_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dirclip {

namespace {

bool IsZero(const std::uint8_t* p, std::size_t n) {
    // Comparing the range with itself one byte on shows each byte equal to its neighbour, hence to
    // the zero at p[0].
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// True when a whole block of zeros lies at `p`, file offset `at`.
bool ZeroBlockAt(const std::uint8_t* p, std::size_t left, std::uint64_t at) {
    return at % BufferedWriter::kBlock == 0 && left >= BufferedWriter::kBlock &&
           IsZero(p, BufferedWriter::kBlock);
}

}  // namespace

bool BufferedWriter::Start() {
    m_buffer.reset(new (std::nothrow) std::uint8_t[kCapacity]);
    return m_buffer != nullptr;
}

bool BufferedWriter::Put(std::span<const std::uint8_t> bytes) {
    if (m_failed) return false;
    if (bytes.size() > kCapacity - m_used && !Flush()) return false;
    // The buffer is empty by now, so these bytes cannot overtake earlier ones.
    if (bytes.size() >= kCapacity) return Emit(bytes.data(), bytes.size());
    std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
    return true;
}

bool BufferedWriter::Flush() {
    if (m_failed) return false;
    const std::size_t n = m_used;
    m_used = 0;
    return Emit(m_buffer.get(), n);
}

// Writes each run of data in one call and skips each run of zero blocks.
bool BufferedWriter::Emit(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const bool zeros = m_holes && ZeroBlockAt(p, n, m_done);
        std::size_t run = n;
        if (m_holes) {
            run = 0;
            do {
                // Steps end on the file's block boundaries: from offset 5000 the first is 3192
                // bytes, up to 8192.
                run += std::min<std::size_t>(n - run, kBlock - (m_done + run) % kBlock);
            } while (run < n && ZeroBlockAt(p + run, n - run, m_done + run) == zeros);
        }
        // Set before the call, since a failed write may have changed part of the run.
        m_touched = m_done + run;
        if (!(zeros ? m_out.Skip(run) : m_out.Write({p, run}))) {
            m_failed = true;
            return false;
        }
        m_done += run;
        p += run;
        n -= run;
    }
    return true;
}

}  // namespace dirclip
