/*
 * Moves whole files between disk and memory in binary mode; the byte versions go through the
 * string ones, so both treat missing files and failed writes alike.
 */
#include "tests/support/file_contents.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fennix::testing {

std::string ReadWhole(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path)) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return std::move(content).str();
}

Bytes ReadBytes(const std::filesystem::path& path) {
    const std::string s = ReadWhole(path);
    return Bytes(s.begin(), s.end());
}

void WriteWhole(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings a full disk to light here, where the destructor would swallow it. A failed
    // open or write leaves the stream failed, so this one check covers them too.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    WriteWhole(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace fennix::testing
