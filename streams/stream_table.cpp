/*
 * Turns a media file into the texts of its stream table and words the message for a file that was
 * refused. BuildStreamTable copies the container and either the refusal's text or one row per
 * stream, each made by RowOf; RefusalMessage later reads the container and reason from that table.
 */
#include "streams/stream_table.h"

#include <utility>

#include "streams/media_file.h"

namespace fennix {

// The lowest byte comes first: 0x73646976 gives 0x76, 0x69, 0x64, 0x73, so "vids". A code of 0
// gives an empty text.
std::string CodeText(std::uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xFF);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

namespace {

StreamRow RowOf(const StreamInfo& info) {
    // An MP4 or Matroska track shows its container's own codes, which need
    // not fit four bytes.
    std::string type = CodeText(info.fccType);
    std::string handler = CodeText(info.fccHandler);
    if (info.track) {
        if (!info.track->typeCode.empty()) type = info.track->typeCode;
        // Unlike the type, the codec replaces the handler even when it is empty.
        handler = info.track->codec;
    }
    // The fields are unsigned; shown signed, 4294967295 would read as -1.
    return StreamRow{std::move(type), std::move(handler), std::to_string(info.rate),
                     std::to_string(info.scale), std::to_string(info.length)};
}

}  // namespace

StreamTable BuildStreamTable(const MediaFile& file) {
    StreamTable table;
    table.container = file.Health().container;
    if (!file.IsOpen()) {
        table.reason = file.Refusal().Text();
        return table;
    }
    table.opened = true;
    for (std::size_t i = 0; i < file.StreamCount(); ++i)
        table.rows.push_back(RowOf(*file.GetStream(i)));
    // An opened file without streams still gets one row; opened stays true and reason empty.
    if (table.rows.empty())
        table.rows.push_back(StreamRow{"Could not open any streams", "", "", "", ""});
    return table;
}

std::string OpenFailureMessage(const std::string& path) {
    return "Couldn't open file " + path + " does not exist or is not valid avi\n";
}

std::string RefusalMessage(const std::string& path, const StreamTable& table) {
    if (table.container == Container::kAvi || table.reason.empty()) return OpenFailureMessage(path);
    return "Couldn't open file " + path + ": not a valid " + ContainerTitle(table.container) +
           " file: " + table.reason + "\n";
}

}  // namespace fennix
