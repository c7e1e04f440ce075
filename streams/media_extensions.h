// The names media files go by: what `fennix-list -r` lists and the Open
// dialog's "Video files" offers. The readers themselves go by the bytes.
#pragma once

#include <array>
#include <string_view>

namespace fennix {

inline constexpr std::array<std::string_view, 23> kMediaExtensions = {
    ".avi", ".mp4",  ".m4v", ".m4a", ".mov", ".3gp",  ".mkv", ".webm",
    ".ts",  ".m2ts", ".mts", ".vob", ".mpg", ".mpeg", ".wmv", ".wma",
    ".asf", ".flv",  ".ogg", ".ogv", ".oga", ".opus", ".spx"};

// Whether `name` ends in one of kMediaExtensions, in any case of ASCII letters.
template <typename Char>
bool HasMediaExtension(std::basic_string_view<Char> name) {
    for (const std::string_view extension : kMediaExtensions) {
        if (name.size() < extension.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < extension.size() && same; ++i) {
            const auto c = name[name.size() - extension.size() + i];
            const auto lower = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
            same = lower == Char(extension[i]);
        }
        if (same) return true;
    }
    return false;
}

}  // namespace fennix
