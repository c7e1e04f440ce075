// Where the repaired copy goes: appended to in order, with the header's sizes
// and counts patched in at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace fennix::repair {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual bool Append(std::span<const std::uint8_t> bytes) = 0;
    // Overwrites bytes already appended.
    virtual bool PatchAt(std::uint64_t at, std::span<const std::uint8_t> bytes) = 0;
    virtual std::uint64_t Size() const = 0;
    // Why the last call failed, for the user.
    virtual std::string Failure() const = 0;
    // An empty scratch file for what must be written after the data (the
    // index entries), or nullptr; the system's temporary folder unless the
    // sink has a better place.
    virtual std::FILE* OpenScratch() { return std::tmpfile(); }
};

// A copy held in memory, for the tests and the fuzzer; `limit` bytes at most
// (a full disk).
class MemoryOutput final : public OutputSink {
public:
    explicit MemoryOutput(std::uint64_t limit = UINT64_MAX) : m_limit(limit) {}
    bool Append(std::span<const std::uint8_t> bytes) override;
    bool PatchAt(std::uint64_t at, std::span<const std::uint8_t> bytes) override;
    std::uint64_t Size() const override { return m_bytes.size(); }
    std::string Failure() const override { return "no space left"; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::uint64_t m_limit;
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace fennix::repair
