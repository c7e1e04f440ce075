// --check: the findings of one file's health, each a stable code and words,
// and their lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/registry/codec_registry.h"
#include "rows/file_listing.h"

namespace fennix::lister {

struct Finding {
    std::string_view code;  // one of kFindingCodes
    std::string words;      // what it means for this file, one line
};

// Every finding's code, in the order a file's findings are listed.
inline constexpr std::string_view kFindingCodes[] = {
    "refused", "cut-short",   "no-movie-header", "no-streams",        "no-index",
    "no-cues", "moov-at-end", "fragmented",      "not-playable-here", "not-playable-there"};

// What a device says of each stream of a file (--device): for stream i,
// notPlaying[i] is why it does not play there, "" when it plays.
struct DeviceVerdict {
    std::string device;
    std::vector<std::string> notPlaying;
};

// The findings of `listing`. `codecs`: the answers for listing.streams, as
// --long has them (null or empty: nothing is said of playing here);
// `device`: the verdicts of the device asked for, or null.
std::vector<Finding> FindingsOf(const FileListing& listing,
                                const std::vector<codecs::CodecInfo>* codecs,
                                const DeviceVerdict* device = nullptr);

// FILE<TAB>code<TAB>words, one line per finding, the name and the words
// escaped as lines escape them.
std::string FormatFindings(std::string_view shown, const std::vector<Finding>& findings);

}  // namespace fennix::lister
