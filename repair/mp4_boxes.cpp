/*
 * Splits box data into views and builds boxes from type and body. The views point into the
 * caller's bytes, which must outlive them.
 */
#include "repair/mp4_boxes.h"

namespace fennix::repair::mp4 {

std::vector<Child> Children(View body) {
    std::vector<Child> out;
    for (std::size_t at = 0; at + 8 <= body.size();) {
        std::uint64_t size = Be32(body, at);
        // A size of 1 means that a 64-bit size follows the type; 0 means that the box runs to the
        // end of the body.
        std::size_t header = 8;
        if (size == 1) {
            if (at + 16 > body.size()) break;
            size = Be(body, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = body.size() - at;
        }
        // A size below its own header would stall the loop or wrap the data length below.
        if (size < header || size > body.size() - at) break;
        out.push_back({Be32(body, at + 4), body.subspan(at, std::size_t(size)),
                       body.subspan(at + header, std::size_t(size) - header)});
        at += std::size_t(size);
    }
    return out;
}

const Child* Find(const std::vector<Child>& children, std::uint32_t type) {
    for (const Child& c : children)
        if (c.type == type) return &c;
    return nullptr;
}

Bytes BoxOf(std::uint32_t type, const Bytes& body) {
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
