/*
 * Turns a listed file and a device profile into the verdict as a text line or a JSON member, and a
 * catalog of profiles into a plain list. Both forms get their answer from JudgeListing, which
 * hands the container's name and the streams' tracks to JudgeTracks. The text line goes through a
 * per-thread store of finished line endings, keyed by the bytes VerdictKey gathers, while the JSON
 * form judges afresh at each call.
 */
#include "rows/device_fields.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "rows/list_format.h"

namespace fennix::lister {

devices::DeviceVerdict JudgeListing(const FileListing& listing,
                                    const devices::DeviceProfile& device) {
    // ListFile returns early for a refused file, leaving health and streams unfilled, so the
    // answer has to be given before either is read.
    if (!listing.table.opened) return {false, {}};
    return devices::JudgeTracks(device, ContainerName(listing.health.container),
                                devices::TracksOf(listing.streams));
}

namespace {

// Everything a file's verdict is judged from (TracksOf and JudgeTracks read
// nothing else): the device, the container, and per stream its kind, codes,
// format record, configuration, kept records and first frame head.
void AddKey(std::string& key, const void* data, std::size_t size) {
    // The length goes in first so that neighbouring fields cannot run together: "ab" then "c" and
    // "a" then "bc" would otherwise give the same bytes.
    const auto length = static_cast<std::uint32_t>(size);
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key.append(static_cast<const char*>(data), size);
}

void AddKey(std::string& key, std::string_view text) {
    AddKey(key, text.data(), text.size());
}

template <typename T>
void AddNumber(std::string& key, T value) {
    // The value's own bytes, in the machine's order and without a length, since the type fixes the
    // width. That is enough for a key that stays in this process's memory.
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string VerdictKey(const FileListing& listing, const devices::DeviceProfile& device) {
    std::string key;
    key.reserve(512);
    // This adds the profile's address, not its contents: a kept verdict holds only while that
    // profile stays unchanged at that address.
    AddNumber(key, &device);
    AddNumber(key, static_cast<int>(listing.health.container));
    for (const StreamInfo& s : listing.streams) {
        AddNumber(key, s.fccType);
        AddNumber(key, s.fccHandler);
        const StreamFormat& f = s.format;
        AddNumber(key, static_cast<int>(f.kind));
        AddNumber(key, f.video.compression);
        AddNumber(key, f.video.bitCount);
        AddNumber(key, f.audio.formatTag);
        AddNumber(key, f.audio.channels);
        AddNumber(key, f.audio.bitsPerSample);
        // A missing cbSize is keyed as 0xFFFF, which keeps it apart from one that is present and
        // 0.
        AddNumber(key, f.audio.cbSize.value_or(0xFFFF));
        if (f.audio.extensible) AddKey(key, f.audio.extensible->subFormat.data(), 16);
        AddKey(key, f.bytes.data(), f.bytes.size());
        AddKey(key, s.firstFrame.data(), s.firstFrame.size());
        if (!s.track) continue;
        const TrackInfo& t = *s.track;
        AddNumber(key, static_cast<int>(t.container));
        AddNumber(key, t.wrapsAviFormat);
        AddNumber(key, t.objectType);
        AddNumber(key, t.audioObjectType);
        AddKey(key, t.codec);
        AddKey(key, t.subCode);
        AddKey(key, t.configType);
        AddKey(key, t.config.data(), t.config.size());
        for (const KeptBox& box : t.keptBoxes) {
            AddKey(key, box.type);
            AddKey(key, box.bytes.data(), box.bytes.size());
        }
    }
    return key;
}

// "plays directly on NAME" and the reasons, after the file's name.
std::string VerdictTail(const FileListing& listing, const devices::DeviceProfile& device) {
    // The file's name is left out of the result, so that DeviceLine can put one kept ending after
    // many different names.
    const devices::DeviceVerdict verdict = JudgeListing(listing, device);
    std::string out =
        verdict.playsDirectly ? "\tplays directly on " : "\tdoes not play directly on ";
    out += device.name;
    for (const devices::VerdictReason& r : verdict.reasons) {
        // The words are ours (codec names, numbers): nothing in them needs escaping.
        out += '\t';
        out += devices::ReasonCode(r.reason);
        out += ": ";
        out += r.text;
    }
    out += '\n';
    return out;
}

// A collection's files come from a few encoders and their settings, so the
// same tracks are judged again and again: each thread keeps the verdicts it
// made, up to a bound, keyed by all they were judged from.
constexpr std::size_t kMostKeptVerdicts = 256;

}  // namespace

std::string DeviceLine(const FileListing& listing, const devices::DeviceProfile& device) {
    std::string out = EscapeFileName(listing.shown);
    // A refused file goes round the store: its key would be built from unfilled health and no
    // streams.
    if (!listing.table.opened) return out + VerdictTail(listing, device);
    // One map per thread needs no lock; the price is that two threads may each judge the same
    // tracks once.
    thread_local std::unordered_map<std::string, std::string> kept;
    std::string key = VerdictKey(listing, device);
    if (const auto found = kept.find(key); found != kept.end()) return out + found->second;
    std::string tail = VerdictTail(listing, device);
    // At 256 entries the whole map is emptied before the new one goes in, so it never holds more
    // than 256 and no order of use has to be tracked.
    if (kept.size() >= kMostKeptVerdicts) kept.clear();
    // The ending is appended before the next statement moves it into the map; the other way round
    // there would be nothing left to append.
    out += tail;
    kept.emplace(std::move(key), std::move(tail));
    return out;
}

std::string DeviceJsonMember(const FileListing& listing, const devices::DeviceProfile& device) {
    const devices::DeviceVerdict verdict = JudgeListing(listing, device);
    std::string out = "\"device\": {\"name\": " + JsonString(device.name) +
                      ", \"plays_directly\": " + (verdict.playsDirectly ? "true" : "false") +
                      ", \"reasons\": [";
    for (std::size_t i = 0; i < verdict.reasons.size(); ++i) {
        const devices::VerdictReason& r = verdict.reasons[i];
        out += i == 0 ? "" : ", ";
        // A negative stream number marks a reason tied to no single stream and is written as null;
        // 0 is a real stream.
        out += "{\"code\": " + JsonString(devices::ReasonCode(r.reason)) +
               ", \"text\": " + JsonString(r.text) +
               ", \"stream\": " + (r.stream < 0 ? "null" : std::to_string(r.stream)) + "}";
    }
    return out + "]}";
}

std::string DeviceListText(const devices::DeviceCatalog& catalog) {
    std::string out;
    // A profile whose file holds a slash or a backslash is shown with that path; a bare name
    // counts as shipped. Both separators are looked for on every platform.
    for (const devices::DeviceProfile& d : catalog.devices)
        out += d.name + '\t' + EscapeFileName(d.title) + '\t' +
               (d.file.find('/') == std::string::npos && d.file.find('\\') == std::string::npos
                    ? "shipped"
                    : EscapeFileName(d.file)) +
               '\n';
    return out;
}

}  // namespace fennix::lister
