// The stream table: one row of texts per stream of a media file.
// Shared by the dialog and the console lister; needs no display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "streams/track_info.h"

namespace fennix {

class MediaFile;

// The five texts of one line, in column order. The code texts hold the
// code's raw bytes (up to four, ending at the first zero byte).
struct StreamRow {
    std::string type;
    std::string handler;
    std::string rate;
    std::string scale;
    std::string length;

    friend bool operator==(const StreamRow&, const StreamRow&) = default;
};

struct StreamTable {
    bool opened = false;          // false: the file could not be read
    std::vector<StreamRow> rows;  // empty when !opened
    // Why the file was refused, as ReadRefusal::Text() gives it; empty when opened.
    std::string reason;
    // The reader that read it, opened or refused, as the file's first bytes chose it.
    Container container = Container::kAvi;
};

// The rows of a file opened (or not) by MediaFile: one per stream the reader
// kept (at most kMaxStreams), or the single "Could not open any streams" row.
StreamTable BuildStreamTable(const MediaFile& file);

// A 32-bit code's bytes in memory order (least significant first), up to
// the first zero byte: the text the table shows for a type or handler code.
std::string CodeText(std::uint32_t code);

// "Couldn't open file <path> does not exist or is not valid avi\n"
std::string OpenFailureMessage(const std::string& path);

// The console's line for a refused file: for one its first bytes marked as
// another container than AVI, "Couldn't open file <path>: not a valid
// Matroska file: <reason>\n"; otherwise OpenFailureMessage's.
std::string RefusalMessage(const std::string& path, const StreamTable& table);

}  // namespace fennix
