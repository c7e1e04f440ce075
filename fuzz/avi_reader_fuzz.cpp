// Feeds any bytes to the AVI header reader, builds the stream table from what
// it found and formats it as fennix-list would. Besides the sanitizers'
// findings, a broken promise of the reader's interface aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "rows/list_format.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

namespace {

void Require(bool promise) {
    if (!promise) std::abort();
}

// Decodes UTF-8 on its own terms, for checking the lister's JSON.
bool IsUtf8WithoutControls(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x20) return false;
        const int follow = lead < 0x80   ? 0
                           : lead < 0xC0 ? -1
                           : lead < 0xE0 ? 1
                           : lead < 0xF0 ? 2
                           : lead < 0xF8 ? 3
                                         : -1;
        if (follow < 0) return false;
        const auto more = static_cast<std::size_t>(follow);
        if (i + more >= text.size()) return false;
        std::uint32_t cp = follow == 0 ? lead : lead & (0x3Fu >> more);
        for (std::size_t k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

size_t Count(const std::string& text, char c) {
    size_t n = 0;
    for (const char x : text) n += x == c;
    return n;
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
    fennix::MediaFile file;
    const fennix::ReadStatus status = file.OpenBytes(std::span(data, size));

    Require(file.IsOpen() == (status == fennix::ReadStatus::kOk));
    // Chunk headers ahead of 'hdrl' may be read with some overlap, but a
    // reader that only reads the header never comes near twice the input.
    // The MP4 and Matroska readers, which the bytes may also pick, have fuzzers of their own.
    if (file.Health().container != fennix::Container::kAvi) return 0;
    Require(file.BytesRead() <= 2 * std::uint64_t(size));
    Require(file.IsOpen() || file.StreamCount() == 0);
    for (std::size_t i = 0; i < file.StreamCount(); ++i) Require(file.GetStream(i) != nullptr);
    Require(file.GetStream(file.StreamCount()) == nullptr);
    Require(file.IsOpen() == file.Refusal().check.empty());
    for (std::size_t i = 0; i < file.StreamCount(); ++i) {
        const fennix::StreamFormat& format = file.GetStream(i)->format;
        Require(format.bytes.size() <= format.declaredSize && format.declaredSize <= size);
        Require(format.kind != fennix::FormatKind::kVideo || format.bytes.size() >= 40);
        Require(format.kind != fennix::FormatKind::kAudio || format.bytes.size() >= 14);
        const std::span<const std::uint8_t> extra = format.Extra();
        Require(extra.empty() ||
                (extra.data() >= format.bytes.data() &&
                 extra.data() + extra.size() <= format.bytes.data() + format.bytes.size()));
        Require(file.GetStream(i)->name.size() <= size);
    }
    const fennix::FileHealth& health = file.Health();
    Require(health.actualSize == size && health.PercentPresent() <= 100);
    Require(health.cutShort == (health.actualSize < health.declaredSize));
    Require(file.StreamCount() <= fennix::kMaxStreams);
    Require(!file.IsOpen() ||
            file.StreamCount() == std::min<std::size_t>(health.trackCount, fennix::kMaxStreams));

    const fennix::StreamTable table = fennix::BuildStreamTable(file);
    Require(table.opened == file.IsOpen());
    if (!table.opened) {
        Require(table.rows.empty());
        return 0;
    }
    Require(!table.rows.empty() && table.rows.size() <= fennix::kMaxStreams);
    if (file.StreamCount() > 0) {
        for (const fennix::StreamRow& row : table.rows) {
            Require(row.type.size() <= 4 && row.handler.size() <= 4);
            Require(IsDecimal(row.rate) && IsDecimal(row.scale) && IsDecimal(row.length));
        }
    }
    // The input's first bytes also serve as the file's name: whatever they
    // are, every line keeps its six fields and the JSON stays valid UTF-8.
    fennix::lister::FileListing listing;
    listing.shown.assign(reinterpret_cast<const char*>(data), size < 24 ? size : 24);
    listing.table = table;
    for (std::size_t i = 0; i < file.StreamCount(); ++i)
        listing.streams.push_back(*file.GetStream(i));
    listing.health = file.Health();
    const std::string lines = fennix::lister::FormatLines(listing);
    Require(Count(lines, '\n') == table.rows.size());
    Require(Count(lines, '\t') == 5 * table.rows.size());
    Require(IsUtf8WithoutControls(fennix::lister::FormatJsonObject(listing)));
    return 0;
}
