// What the MP4 and Matroska fuzzers share: feed the bytes to one reader and
// check its promises, then through MediaFile (which picks the reader by the
// bytes) build the stream table and format it as fennix-list would.
#pragma once

#include <cstdlib>
#include <span>
#include <string>

#include "rows/list_format.h"
#include "streams/avi_header.h"
#include "streams/byte_source.h"
#include "streams/header_window.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

namespace fuzzing {

// Turns each broken promise into an abort, which a fuzzer records as a crash; unlike assert, it
// also works with NDEBUG defined. FuzzReader makes two passes that share only the input bytes:
// first the given parser fills a header whose limits are checked, then a MediaFile opened on the
// same bytes feeds the table and the formatted output. The two passes are not compared with each
// other.
inline void Require(bool promise) {
    if (!promise) std::abort();
}

inline std::size_t Count(const std::string& text, char c) {
    std::size_t n = 0;
    for (const char x : text) n += x == c;
    return n;
}

// `parse` must set the container in the header even when it refuses the input, since that check
// comes before any look at the status.
template <typename Parse>
int FuzzReader(const std::uint8_t* data, std::size_t size, fennix::Container container,
               Parse parse) {
    const std::span<const std::uint8_t> input(data, size);
    fennix::MemorySource source(input);
    fennix::MediaHeader header;
    const fennix::ReadStatus status = parse(source, header);
    const fennix::FileHealth& health = header.health;
    Require(health.container == container);
    // Binds both ways: a refusal has to name its check, and a success must leave it empty.
    Require((status == fennix::ReadStatus::kOk) == header.refusal.check.empty());
    Require(status == fennix::ReadStatus::kOk || header.streams.empty());
    Require(!header.refusal.offset || *header.refusal.offset <= size);
    // The budget holds, whatever the sizes claim.
    Require(source.BytesRead() <= fennix::kMaxHeaderReadBytes);
    Require(header.streams.size() <= fennix::kMaxStreams);
    Require(status != fennix::ReadStatus::kOk ||
            header.streams.size() == std::min<std::size_t>(health.trackCount, fennix::kMaxStreams));
    Require(health.actualSize == size && health.PercentPresent() <= 100);
    Require(status != fennix::ReadStatus::kOk ||
            health.cutShort == (health.actualSize < health.declaredSize));
    for (const fennix::StreamInfo& stream : header.streams) {
        // Has to come first, as the next lines dereference the track.
        Require(stream.track.has_value());
        Require(stream.track->config.size() <= fennix::kMaxCodecConfigBytes);
        Require(stream.track->config.size() <= size && stream.name.size() <= size);
        const fennix::StreamFormat& format = stream.format;
        Require(format.kind != fennix::FormatKind::kVideo || format.bytes.size() >= 40);
        Require(format.kind != fennix::FormatKind::kAudio || format.bytes.size() >= 14);
        const std::span<const std::uint8_t> extra = format.Extra();
        // A non-empty extra part must be a view inside the format's own bytes; an empty one may
        // carry any pointer.
        Require(extra.empty() ||
                (extra.data() >= format.bytes.data() &&
                 extra.data() + extra.size() <= format.bytes.data() + format.bytes.size()));
    }
    fennix::MediaFile file;
    // The status is dropped because a refusal is a valid outcome here, seen below through
    // IsOpen().
    file.OpenBytes(input);
    const fennix::StreamTable table = fennix::BuildStreamTable(file);
    Require(table.opened == file.IsOpen());
    if (!table.opened) return 0;
    Require(!table.rows.empty() && table.rows.size() <= std::size_t(fennix::kMaxStreams));
    fennix::lister::FileListing listing;
    listing.shown = "fuzz";
    listing.table = table;
    for (std::size_t i = 0; i < file.StreamCount() && i < std::size_t(fennix::kMaxStreams); ++i)
        listing.streams.push_back(*file.GetStream(i));
    listing.health = file.Health();
    // Whatever codes the container holds, every line keeps its six fields.
    const std::string lines = fennix::lister::FormatLines(listing);
    Require(Count(lines, '\n') == table.rows.size());
    // Six fields need five tabs, so 3 rows give 3 newlines and 15 tabs; an unescaped tab in a
    // field would raise the count.
    Require(Count(lines, '\t') == 5 * table.rows.size());
    const std::string json = fennix::lister::FormatJsonObject(listing);
    // Without the cast, a signed char would make a UTF-8 byte such as 0xC3 negative and fail the
    // check.
    for (const char c : json) Require(static_cast<unsigned char>(c) >= 0x20);
    return 0;
}

}  // namespace fuzzing
