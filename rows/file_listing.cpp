/*
 * Opens one file, inside its open folder if it has one, and copies out its table, health and
 * streams.
 */
#include "rows/file_listing.h"

namespace fennix::lister {

FileListing ListFile(const FileToList& file) {
    FileListing listing;
    listing.shown = file.file.shown;
    MediaFile media;
    FileLocation where =
        file.folder ? file.folder->Locate(file.file.path) : FileLocation{file.file.path};
    where.listedRegular = file.listedRegular;
    media.Open(where);
    listing.table = BuildStreamTable(media);
    if (!listing.table.opened) return listing;
    listing.health = media.Health();
    // Streams are copied because `media` ends with this function; the first null ends the list.
    for (std::size_t i = 0; i < std::size_t(kMaxStreams); ++i) {
        const StreamInfo* stream = media.GetStream(i);
        if (stream == nullptr) break;
        listing.streams.push_back(*stream);
    }
    return listing;
}

}  // namespace fennix::lister
