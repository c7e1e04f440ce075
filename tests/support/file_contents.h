// Test helpers: a file's whole content read into memory or written from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "tests/support/bytes.h"

namespace fennix::testing {

// The content of `path`; empty when it is no regular file, since a device
// such as /dev/full reads back as endless zeros.
std::string ReadWhole(const std::filesystem::path& path);
Bytes ReadBytes(const std::filesystem::path& path);

// Makes `bytes` the whole content of `path`; throws when it cannot.
void WriteWhole(const std::filesystem::path& path, std::string_view bytes);
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace fennix::testing
