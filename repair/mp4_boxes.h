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

inline std::vector<Child> Children(View body) {
    std::vector<Child> out;
    for (std::size_t at = 0; at + 8 <= body.size();) {
        std::uint64_t size = Be32(body, at);
        std::size_t header = 8;
        if (size == 1) {
            if (at + 16 > body.size()) break;
            size = Be(body, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = body.size() - at;
        }
        if (size < header || size > body.size() - at) break;
        out.push_back({Be32(body, at + 4), body.subspan(at, std::size_t(size)),
                       body.subspan(at + header, std::size_t(size) - header)});
        at += std::size_t(size);
    }
    return out;
}

inline const Child* Find(const std::vector<Child>& children, std::uint32_t type) {
    for (const Child& c : children)
        if (c.type == type) return &c;
    return nullptr;
}

inline bool Has(const std::vector<Child>& children, std::uint32_t type) {
    return Find(children, type) != nullptr;
}

inline Bytes BoxOf(std::uint32_t type, const Bytes& body) {
    Bytes out;
    if (body.size() + 8 > UINT32_MAX) {
        Put(out, 1, 4);
        Put(out, type, 4);
        Put(out, body.size() + 16, 8);
    } else {
        Put(out, body.size() + 8, 4);
        Put(out, type, 4);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace fennix::repair::mp4
