/*
 * Turns the text of a device profile into a DeviceProfile, stopping at the first fault.
 * ParseDeviceProfile cuts the text into lines and words and chooses by the first word; an entry's
 * keys gather in local variables and reach the profile only once the whole line has passed. List,
 * Number and Level convert the values, and FoldName brings names to one spelling so they can be
 * compared with the tables of known words.
 */
#include "codecs/devices/device_profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace fennix::devices {

namespace {

// These tables hold folded spellings, because AllIn compares them with what FoldName returns; a
// new word with a capital or a hyphen would never match.
constexpr std::string_view kContainers[] = {"avi", "mp4", "matroska"};
constexpr std::string_view kHdrNames[] = {"sdr", "hdr10", "hdr10+", "hlg", "dolbyvision"};
constexpr std::string_view kChroma[] = {"400", "420", "422", "444"};

// The words are views into `line`, so the text behind it must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        const std::size_t start = p;
        while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
        if (p > start) words.push_back(line.substr(start, p - start));
    }
    return words;
}

std::vector<std::string> List(std::string_view value) {
    std::vector<std::string> out;
    std::size_t p = 0;
    // With <= an empty value or a trailing comma yields an empty item: "8," gives "8" and "".
    // Number and AllIn then refuse it where the values are checked.
    while (p <= value.size()) {
        const std::size_t comma = std::min(value.find(',', p), value.size());
        out.push_back(FoldName(value.substr(p, comma - p)));
        p = comma + 1;
    }
    return out;
}

bool Number(std::string_view text, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The end test refuses trailing text such as "10bit", and the error code covers overflow.
    // `out` may already hold a negative number when this returns false.
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// "5.1" as 51, "4" as 40.
bool Level(std::string_view text, int& tenths) {
    // Without a dot, substr takes the whole text. "5.1" has its dot at 1 and size 3, giving 5 * 10
    // + 1 = 51. Exactly one digit may follow the dot, so "5." and "5.10" are refused, as tenths
    // could not hold them.
    const std::size_t dot = text.find('.');
    int whole = 0, tenth = 0;
    if (!Number(text.substr(0, dot), whole) || whole > 99) return false;
    if (dot != std::string_view::npos &&
        (text.size() != dot + 2 || !Number(text.substr(dot + 1), tenth)))
        return false;
    tenths = whole * 10 + tenth;
    return true;
}

// LoadDeviceChoice tests a remembered name against the same characters, so the two sets must
// change together.
bool ValidName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool IsSource(std::string_view value) {
    return value.starts_with("https://") || value.starts_with("http://");
}

template <std::size_t N>
bool AllIn(const std::vector<std::string>& values, const std::string_view (&known)[N]) {
    return std::all_of(values.begin(), values.end(), [&](const std::string& v) {
        return std::find(std::begin(known), std::end(known), v) != std::end(known);
    });
}

}  // namespace

std::string ProfileError::Text() const {
    return file + ":" + std::to_string(line) + ": field '" + field + "': " + message;
}

std::string FoldName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for bytes above 127.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0) out += char(std::tolower(u));
        // The plus is kept because it alone tells "hdr10+" from "hdr10". "HE-AAC v2" becomes
        // "heaacv2".
        if (c == '+') out += c;
    }
    return out;
}

std::optional<DeviceProfile> ParseDeviceProfile(std::string_view text, const std::string& file,
                                                ProfileError& error) {
    DeviceProfile profile;
    profile.file = file;
    unsigned number = 0;
    // `number` is captured by reference, so an error carries the line being read when it is
    // raised.
    const auto fail = [&](std::string field, std::string message) {
        error = {file, number, std::move(field), std::move(message)};
        return std::nullopt;
    };
    std::size_t p = 0;
    while (p < text.size()) {
        // A last line without a newline ends at the text's size; p then passes the size and the
        // loop stops.
        const std::size_t end = std::min(text.find('\n', p), text.size());
        std::string_view line = text.substr(p, end - p);
        p = end + 1;
        // Counted before blank and comment lines are skipped, so the number agrees with an
        // editor's.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || words[0].starts_with('#')) continue;
        const std::string_view kind = words[0];
        if (kind == "device") {
            if (words.size() != 2 || !ValidName(words[1]))
                return fail("device", "a name of lower-case letters, digits and '-' is needed");
            profile.name = std::string(words[1]);
            continue;
        }
        if (kind == "title") {
            // The first "title" in the line is the keyword itself, as it is the first word. The
            // rest is kept with its inner spaces, and a '#' in it is plain text. A blank title is
            // left empty and later replaced by the name.
            const std::size_t at = line.find("title") + 5;
            profile.title = std::string(Words(line.substr(at)).empty() ? "" : line.substr(at));
            profile.title.erase(0, profile.title.find_first_not_of(" \t"));
            continue;
        }
        if (kind != "container" && kind != "video" && kind != "audio")
            return fail(std::string(kind), "not a line this format knows");
        if (words.size() < 2) return fail(std::string(kind), "the codec or container is missing");
        std::string source;
        VideoEntry video;
        AudioEntry audio;
        std::vector<std::string> containers;
        // Words without '=' are container names on a container line; on the other lines only the
        // word right after the keyword may be one, and it is the codec.
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string_view word = words[i];
            const std::size_t equals = word.find('=');
            if (equals == std::string_view::npos) {
                if (kind == "container") {
                    containers.push_back(FoldName(word));
                    if (!AllIn({containers.back()}, kContainers))
                        return fail("container", "not avi, mp4 or matroska: " + std::string(word));
                } else if (i == 1) {
                    // Codec ids are the knowledge table's, compared as written.
                    std::string codec(word);
                    // Lowered but not folded: folding would also strip punctuation that belongs to
                    // an id.
                    for (char& c : codec) c = char(std::tolower(static_cast<unsigned char>(c)));
                    (kind == "video" ? video.codec : audio.codec) = std::move(codec);
                } else {
                    return fail(std::string(word), "a key=value is needed");
                }
                continue;
            }
            // Split at the first '=' only, so an address with '=' in its query stays whole.
            const std::string key(word.substr(0, equals));
            const std::string_view value = word.substr(equals + 1);
            // The tests on `kind` are part of each match: a key on the wrong sort of line, such as
            // channels on a video line, falls through to the last branch and is refused.
            if (key == "source") {
                if (!IsSource(value)) return fail("source", "an http(s) address is needed");
                source = std::string(value);
            } else if (key == "profiles" && kind != "container") {
                (kind == "video" ? video.profiles : audio.profiles) = List(value);
            } else if (key == "level" && kind == "video") {
                if (!Level(value, video.maxLevelTenths))
                    return fail("level", "not a level number (\"" + std::string(value) + "\")");
            } else if (key == "depth" && kind == "video") {
                // "8,10" stores 8 and 10; 7 or 17 fails the whole file. A repeated depth key adds
                // to the list, whereas chroma and hdr replace theirs.
                for (const std::string& d : List(value)) {
                    int depth = 0;
                    if (!Number(d, depth) || depth < 8 || depth > 16)
                        return fail("depth", "not a bit depth (\"" + d + "\")");
                    video.depths.push_back(depth);
                }
            } else if (key == "chroma" && kind == "video") {
                video.chroma = List(value);
                if (!AllIn(video.chroma, kChroma))
                    return fail("chroma", "not 400, 420, 422 or 444");
            } else if (key == "hdr" && kind == "video") {
                video.hdr = List(value);
                if (!AllIn(video.hdr, kHdrNames))
                    return fail("hdr", "not sdr, hdr10, hdr10+, hlg or dolbyvision");
            } else if (key == "dv-profiles" && kind == "video") {
                for (const std::string& d : List(value)) {
                    int n = 0;
                    if (!Number(d, n)) return fail("dv-profiles", "not a profile number");
                    video.dolbyVisionProfiles.push_back(n);
                }
            } else if (key == "channels" && kind == "audio") {
                // Zero is refused because JudgeAudio takes a limit that is not positive as no
                // limit.
                if (!Number(value, audio.maxChannels) || audio.maxChannels == 0)
                    return fail("channels", "not a channel count");
            } else {
                return fail(key, "not a key of a " + std::string(kind) + " line");
            }
        }
        // Tested only after the word loop, since source= may stand anywhere after the keyword.
        if (source.empty()) return fail("source", "every entry names its public source");
        if (kind == "container") {
            // A later container line replaces the earlier one, while video and audio lines add up.
            profile.containers = std::move(containers);
            profile.containerSource = std::move(source);
        } else if (kind == "video") {
            video.source = std::move(source);
            profile.video.push_back(std::move(video));
        } else {
            audio.source = std::move(source);
            profile.audio.push_back(std::move(audio));
        }
    }
    number = 0;
    if (profile.name.empty()) return fail("device", "the file names no device");
    // This also catches a container line that held nothing but its source.
    if (profile.containers.empty()) return fail("container", "the file lists no container");
    if (profile.title.empty()) profile.title = profile.name;
    return profile;
}

}  // namespace fennix::devices
