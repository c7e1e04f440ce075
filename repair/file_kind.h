// What a file is that the repair does not mend, told by its first bytes, so
// that the message names it ("an MPEG-TS file") instead of refusing it as a
// broken file of a container it never was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fennix::repair {

// The containers the repair mends, as its messages name them.
inline constexpr const char* kMendedContainers = "AVI, Matroska and MP4 files";

// "an MPEG-TS file", "an Ogg file"...; empty when the bytes name no
// container known here. `head` is the file's first bytes (200 or more where
// the file has them).
std::string KindByFirstBytes(std::span<const std::uint8_t> head);

}  // namespace fennix::repair
