// Feeds any bytes to the MPEG program stream reader.
#include "fuzz/media_reader_fuzz.h"
#include "streams/ps_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::FuzzReader(data, size, fennix::Container::kMpegPs, fennix::ParseMpegPsHeader);
}
