/*
 * Serves reads from a held copy of the file's start and goes to the system for the rest. Once Open
 * has set the handle and size, a Held or ReadAt that starts below kFirstBlockBytes loads the block
 * through ReadSome. Held lends a view of that block, while ReadAt copies out of it and can run on
 * past its end. Close hands the buffer to the thread for its next file.
 */
#include <algorithm>
#include <utility>

#include "streams/read_only_file.h"

namespace fennix {
namespace {

// Each thread keeps one first-block buffer for its next file, so listing many
// files allocates none after the first, and nothing is zero-filled.
thread_local std::unique_ptr<std::uint8_t[]> t_spareBlock;

std::unique_ptr<std::uint8_t[]> TakeBlock() {
    if (t_spareBlock) return std::move(t_spareBlock);
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kFirstBlockBytes]);
}

}  // namespace

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

void ReadOnlyFile::Close() {
    CloseSystemHandle();
    if (m_first && !t_spareBlock) t_spareBlock = std::move(m_first);
    m_first.reset();
    m_firstSize = 0;
    m_firstRead = false;
    m_size = 0;
}

Failure<> ReadOnlyFile::Fail(const std::string& why) {
    return Failure("cannot open the file: " + why);
}

void ReadOnlyFile::ReadFirstBlock() {
    // Set before the read, so a failed one is not tried again: m_firstSize stays 0 and ReadAt goes
    // straight to the system.
    m_firstRead = true;
    const std::size_t want = std::size_t(std::min<std::uint64_t>(m_size, kFirstBlockBytes));
    if (want == 0) return;
    m_first = TakeBlock();
    const std::int64_t got = ReadSome(0, std::span(m_first.get(), want));
    if (got <= 0) return;
    m_firstSize = std::size_t(got);
    m_bytesRead += std::uint64_t(got);
}

std::span<const std::uint8_t> ReadOnlyFile::Held(std::uint64_t offset, std::size_t size) {
    if (m_handle == -1) return {};
    if (!m_firstRead && offset < kFirstBlockBytes) ReadFirstBlock();
    // The first test keeps the subtraction in the second from wrapping.
    if (offset > m_firstSize || size > m_firstSize - offset) return {};
    return std::span<const std::uint8_t>(m_first.get() + offset, size);
}

bool ReadOnlyFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (m_handle == -1) return false;
    if (!m_firstRead && offset < kFirstBlockBytes && !out.empty()) ReadFirstBlock();
    if (offset < m_firstSize) {
        // With 16384 bytes held, 1000 wanted at 16000 take 384 from memory and 616 from the system
        // at 16384.
        const std::size_t n = std::min(out.size(), std::size_t(m_firstSize - offset));
        std::copy_n(m_first.get() + offset, n, out.begin());
        offset += n;
        out = out.subspan(n);
    }
    if (out.empty()) return true;
    const std::int64_t got = ReadSome(offset, out);
    if (got > 0) m_bytesRead += std::uint64_t(got);
    return got == std::int64_t(out.size());
}

}  // namespace fennix
