// Feeds any bytes to the AVI header reader, builds the stream table from what
// it found and formats it as fennix-list would. Besides the sanitizers'
// findings, a broken promise of the reader's interface aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "avi_file.h"
#include "stream_table.h"
#include "streams/lister/list_format.h"

namespace {

void Require(bool promise) {
    if (!promise) std::abort();
}

bool IsDecimal(const std::string& text) {
    if (text.empty() || text.size() > 10) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fennix::AviService service;
    fennix::AviFile file;
    const fennix::AviStatus status = file.OpenBytes(service, std::span(data, size));

    Require(file.IsOpen() == (status == fennix::AviStatus::kOk));
    // Chunk headers ahead of 'hdrl' may be read with some overlap, but a
    // reader that only reads the header never comes near twice the input.
    Require(file.BytesRead() <= 2 * std::uint64_t(size));
    Require(file.IsOpen() || file.StreamCount() == 0);
    for (std::size_t i = 0; i < file.StreamCount(); ++i) Require(file.GetStream(i) != nullptr);
    Require(file.GetStream(file.StreamCount()) == nullptr);

    const fennix::StreamTable table = fennix::BuildStreamTable(file);
    Require(table.opened == file.IsOpen());
    if (!table.opened) {
        Require(table.rows.empty());
        return 0;
    }
    Require(!table.rows.empty() && table.rows.size() <= std::size_t(fennix::kMaxStreams));
    if (file.StreamCount() > 0) {
        for (const fennix::StreamRow& row : table.rows) {
            Require(row.type.size() <= 4 && row.handler.size() <= 4);
            Require(IsDecimal(row.rate) && IsDecimal(row.scale) && IsDecimal(row.length));
        }
    }
    const std::string lines = fennix::lister::FormatLines("f.avi", table);
    const std::string json = fennix::lister::FormatJsonObject("f.avi", table);
    Require(!lines.empty() && !json.empty());
    return 0;
}
