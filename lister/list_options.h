// fennix-list's command line: the options it knows, in one table, and the
// parse of an argument list into them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rows/file_listing.h"

namespace fennix::lister {

struct ListOptions {
    bool json = false;
    bool help = false;
    bool verbose = false;
    bool recursive = false;
    bool all = false;          // with recursive: every regular file, not only *.avi
    bool summary = false;      // a census after the lines
    bool summaryOnly = false;  // the census without the lines
    bool longFields = false;   // each stream's format code, codec name and decoder
    bool csv = false;          // one CSV row per stream, with the codec and the health
    bool check = false;        // only the findings of files whose health has one
    unsigned jobs = 0;         // workers reading files; 0: chosen from the machine
    std::string device;        // --device: the family each file is judged for; "list" lists them
    std::vector<FileArgument> files;
};

struct ParsedOptions {
    std::optional<ListOptions> options;  // absent on a usage error
    std::string error;                   // the message of a usage error, without newline
};

// Parses the arguments after the program's name; `shown` gives each one's text.
ParsedOptions ParseOptions(const std::vector<FileArgument>& args);

// The one-line usage, ending in '\n'.
std::string UsageLine();

// The whole text of --help, ending in '\n'.
std::string HelpText();

}  // namespace fennix::lister
