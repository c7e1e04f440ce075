// Test helper: a program's output cut into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fennix::testing {

// The lines of `text` without their '\n'. A last line that lacks one is
// marked " (no newline)", so that a comparison shows it.
inline std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.emplace_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(std::string(text.substr(start)) + " (no newline)");
    return lines;
}

}  // namespace fennix::testing
