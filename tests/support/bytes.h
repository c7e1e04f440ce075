// Test helper: byte images put together from parts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fennix::testing {

using Bytes = std::vector<std::uint8_t>;

// The parts one after the other.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

}  // namespace fennix::testing
