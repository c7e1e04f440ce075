// The repaired copy's file: written to a temporary file in the target's
// folder (through Dirclip's writer), synced, and given its name only once
// complete, so a failure, a full disk or a kill leaves no half-written
// target. The platform code lives in safe_output_posix.cpp and
// safe_output_win32.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "repair/output_sink.h"

namespace fennix::repair {

class SafeOutputFile final : public OutputSink {
public:
    SafeOutputFile();
    ~SafeOutputFile() override;  // abandons an uncommitted copy
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    // Starts the copy that is to become `path`. Without `replace`, an
    // existing file of that name is an error, now and at Commit. Empty, or
    // the reason it cannot be made.
    std::string Create(const std::filesystem::path& path, bool replace);

    // Gives the copy the mode of `original` (set-ID bits left out), and its
    // owner and group where the user may. Empty, or the reason.
    std::string KeepAttributesOf(const std::filesystem::path& original);

    bool Append(std::span<const std::uint8_t> bytes) override;
    bool PatchAt(std::uint64_t at, std::span<const std::uint8_t> bytes) override;
    std::uint64_t Size() const override { return m_size; }
    std::string Failure() const override;
    // Beside the copy, where there is room for the copy.
    std::FILE* OpenScratch() override;

    // Syncs the copy, gives it its name and syncs the folder. Empty, or the
    // reason; on a failure no file of that name was made or replaced.
    std::string Commit();

    // Whether `a` and `b` name the same existing file (so the copy would
    // overwrite the original).
    static bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::uint64_t m_size = 0;
};

}  // namespace fennix::repair
