// The writer that both platforms' file code puts the new content through:
// it gathers the rewrite's pieces into large writes and, where asked, leaves
// whole blocks of zeros as holes. The platform gives only the two calls below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "dirclip/rewrite.h"

namespace dirclip {

// A file's write-and-seek calls. A failed call keeps its reason for the
// platform code that reports it.
class RawOutput {
public:
    virtual ~RawOutput() = default;
    // Writes all of `bytes` at the current offset.
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
    // Moves the current offset `n` bytes on without writing, leaving a hole.
    virtual bool Skip(std::uint64_t n) = 0;
};

class BufferedWriter : public ByteSink {
public:
    static constexpr std::size_t kCapacity = std::size_t(1) << 20;
    static constexpr std::size_t kBlock = 4096;

    // With `holes`, whole zero blocks are skipped; only for a new file, whose
    // skipped blocks read as zeros. The caller then sets the length to Done().
    BufferedWriter(RawOutput& out, bool holes) : m_out(out), m_holes(holes) {}

    // False when there is no memory for the buffer.
    bool Start();
    bool Put(std::span<const std::uint8_t> bytes) override;
    // Hands on what is buffered; false when this or an earlier write failed.
    bool Flush();

    std::uint64_t Done() const { return m_done; }
    // The end of everything the file may have been changed up to, a failed
    // write included: what a restore must cover.
    std::uint64_t Touched() const { return m_touched; }
    bool Failed() const { return m_failed; }

private:
    bool Emit(const std::uint8_t* p, std::size_t n);

    RawOutput& m_out;
    bool m_holes;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_done = 0;
    std::uint64_t m_touched = 0;
    bool m_failed = false;
};

}  // namespace dirclip
