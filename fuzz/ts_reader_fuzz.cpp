// Feeds any bytes to the MPEG transport stream reader.
#include "fuzz/media_reader_fuzz.h"
#include "streams/ts_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::FuzzReader(data, size, fennix::Container::kMpegTs, fennix::ParseMpegTsHeader);
}
