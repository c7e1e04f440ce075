// Feeds any bytes to the ISO base media / QuickTime reader.
#include "fuzz/media_reader_fuzz.h"
#include "streams/mp4_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::FuzzReader(data, size, fennix::Container::kMp4, fennix::ParseMp4Header);
}
