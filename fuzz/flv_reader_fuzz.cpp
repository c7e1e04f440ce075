// Feeds any bytes to the FLV reader.
#include "fuzz/media_reader_fuzz.h"
#include "streams/flv_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::FuzzReader(data, size, fennix::Container::kFlv, fennix::ParseFlvHeader);
}
