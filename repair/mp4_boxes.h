// Boxes of an MP4 file held in memory: big-endian fields, a box's children,
// a box made of its type and body. What the repairs of MP4 files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fennix::repair::mp4 {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

inline constexpr std::uint32_t Type(const char (&t)[5]) {
    return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
           std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}

inline std::uint64_t Be(View v, std::size_t at, int bytes) {
    std::uint64_t x = 0;
    for (int i = 0; i < bytes; ++i) x = x << 8 | v[at + std::size_t(i)];
    return x;
}
inline std::uint32_t Be32(View v, std::size_t at) {
    return std::uint32_t(Be(v, at, 4));
}
inline void Put(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}
inline void Set(Bytes& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + std::size_t(i)] = std::uint8_t(value >> (8 * (bytes - 1 - i)));
}

// A box inside a box held in memory.
struct Child {
    std::uint32_t type = 0;
    View whole, data;
};

// The whole boxes of `body`, in order; a torn one ends the list.
std::vector<Child> Children(View body);

const Child* Find(const std::vector<Child>& children, std::uint32_t type);

inline bool Has(const std::vector<Child>& children, std::uint32_t type) {
    return Find(children, type) != nullptr;
}

// A box of `type` around `body`, its size in 64 bits where 32 cannot hold it.
Bytes BoxOf(std::uint32_t type, const Bytes& body);

}  // namespace fennix::repair::mp4
