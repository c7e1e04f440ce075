// What a repair did, in the lines a user reads and in JSON for scripts.
#pragma once

#include <cstdint>
#include <string>

#include "repair/avi_repair.h"

namespace fennix::repair {

// "1,204"
std::string GroupedNumber(std::uint64_t n);
// "18 KB", "3.2 MB": decimal units, as file managers show sizes.
std::string ByteSize(std::uint64_t bytes);

// "kept 1,204 of 1,210 video frames and 2,301 audio chunks; dropped 18 KB of
// torn data at the end; wrote a new index"
std::string SummaryLine(const Findings& findings);

struct ReportFields {
    std::string file;
    std::string output;  // empty when nothing was written
    Outcome outcome = Outcome::kWritten;
    std::string message;                 // the reason of a failure, or why a repair was needed
    const Findings* findings = nullptr;  // when a copy was written
};

// One JSON object, without a line end. Names and texts are JSON strings as
// fennix-list writes them: bytes that are not UTF-8 as lone surrogates, so
// they read back exactly.
std::string JsonReport(const ReportFields& fields);

}  // namespace fennix::repair
