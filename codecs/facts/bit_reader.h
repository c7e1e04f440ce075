// The bit reader of the configuration records, and NAL units' unescaping.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "streams/bit_reader.h"

namespace fennix::facts {

// The most of a parameter set read: real ones are a few dozen bytes.
inline constexpr std::size_t kMaxParameterSetBytes = 4096;

// A NAL unit's payload without its emulation prevention bytes (00 00 03
// becomes 00 00), into `out`, as much as fits; the bytes written.
inline std::span<const std::uint8_t> UnescapeNal(std::span<const std::uint8_t> nal,
                                                 std::span<std::uint8_t> out) {
    std::size_t n = 0;
    int zeros = 0;
    for (const std::uint8_t byte : nal) {
        if (n >= out.size()) break;
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out[n++] = byte;
    }
    return out.first(n);
}

}  // namespace fennix::facts
