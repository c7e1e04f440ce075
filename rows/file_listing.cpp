#include "rows/file_listing.h"

namespace fennix::lister {

FileListing ListFile(const FileArgument& file) {
    FileListing listing;
    listing.shown = file.shown;
    AviFile avi;
    avi.Open(file.path);
    listing.table = BuildStreamTable(avi);
    if (!listing.table.opened) return listing;
    listing.health = avi.Health();
    for (std::size_t i = 0; i < avi.StreamCount(); ++i)
        listing.streams.push_back(*avi.GetStream(i));
    return listing;
}

}  // namespace fennix::lister
