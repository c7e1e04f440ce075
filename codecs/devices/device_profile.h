// A device family's profile: what it plays directly, as a small text file
// of our own, one file per family. Each entry line names a container, a
// video codec or a sound codec, its limits, and the public source of them:
//
//     device streaming-stick
//     title Streaming stick 4K
//     container mp4 matroska source=https://...
//     video h264 profiles=baseline,main,high level=5.1 depth=8 hdr=sdr source=https://...
//     audio aac profiles=lc,he-aac channels=6 source=https://...
//
// Blank lines and lines starting with '#' are comments. A key left out sets
// no limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fennix::devices {

struct VideoEntry {
    std::string codec;                  // the knowledge table's id: "h264", "hevc", "av1", "vp9"
    std::vector<std::string> profiles;  // folded names ("high10", "main10"); empty: any
    int maxLevelTenths = -1;            // 51 for 5.1; -1: any
    std::vector<int> depths;            // bit depths; empty: any
    std::vector<std::string> chroma;    // "420", "422", "444"; empty: any
    std::vector<std::string> hdr;  // "sdr", "hdr10", "hdr10+", "hlg", "dolbyvision"; empty: any
    std::vector<int> dolbyVisionProfiles;  // empty: any
    std::string source;
};

struct AudioEntry {
    std::string codec;                  // "aac", "ac3", "eac3", "opus", "mp3"...
    std::vector<std::string> profiles;  // folded: "lc", "heaac", "heaacv2"; empty: any
    int maxChannels = -1;
    std::string source;
};

struct DeviceProfile {
    std::string name;                     // what --device takes: lower case, digits, '-'
    std::string title;                    // for people
    std::vector<std::string> containers;  // "avi", "mp4", "matroska"
    std::string containerSource;
    std::vector<VideoEntry> video;
    std::vector<AudioEntry> audio;
    std::string file;  // where it was read from ("" for a shipped one: its name)
};

// Why a profile file was not taken: the file, the line (1-based) and the
// field or key at fault.
struct ProfileError {
    std::string file;
    unsigned line = 0;
    std::string field;
    std::string message;

    // "FILE:LINE: field 'level': not a level number (\"5.x\")"
    std::string Text() const;
};

// A profile name, codec profile or HDR name folded for comparison: lower
// case, letters, digits and '+' only ("High 10" and "high-10" are "high10").
std::string FoldName(std::string_view name);

// Parses a whole profile file's text; `file` names it in errors.
std::optional<DeviceProfile> ParseDeviceProfile(std::string_view text, const std::string& file,
                                                ProfileError& error);

}  // namespace fennix::devices
