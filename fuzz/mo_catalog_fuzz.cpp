// Feeds any bytes to the .mo reader: a damaged or hostile catalog beside a
// Windows program must give no catalog or a catalog whose answers are
// strings of the file, never a read past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "translation/mo_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fennix::translation::MoCatalog catalog = fennix::translation::MoCatalog::Parse(bytes);
    for (const char* english : {"Close", "Stream details", ""}) {
        const char* found = catalog.Find(english, nullptr, 1);
        if (found != nullptr && std::strlen(found) > size) std::abort();
    }
    for (std::uint64_t count : {0u, 1u, 2u}) {
        const char* found = catalog.Find("{1} byte", "{1} bytes", count);
        if (found != nullptr && std::strlen(found) > size) std::abort();
    }
    return 0;
}
