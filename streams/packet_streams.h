// What the MPEG-TS, MPEG-PS, ASF, FLV and Ogg readers share beyond the
// reader core: how far they look at each end of a file, and the stream
// records they make.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "streams/media_file.h"

namespace fennix {

// The most of its file a packet reader looks through at the start, and at
// the end for the last timestamp. Real files show their streams in the first
// few packets; what lies between is media data, never read.
inline constexpr std::uint64_t kHeadScanBytes = 1u << 20;
inline constexpr std::uint64_t kTailScanBytes = 64u << 10;

// How far a read at `at` of the head scan fills the window: the first
// window ends where the scan usually does, so that a scan that stops there
// reads no second one.
inline std::uint64_t HeadLimit(std::uint64_t at, std::uint64_t size) {
    const std::uint64_t window = 64u << 10;
    return at < window ? std::min(size, window) : std::min(size, at + window);
}

// "vids", "auds", "txts" and "data" as the stream table's codes, in memory order.
inline constexpr std::uint32_t kVideoKind = 0x73646976;
inline constexpr std::uint32_t kAudioKind = 0x73647561;
inline constexpr std::uint32_t kTextKind = 0x73747874;
inline constexpr std::uint32_t kDataKind = 0x61746164;

// A new stream of `kind` for `container`, its handler cell `codec`; a kind
// that is none of the three shows as "data".
inline StreamInfo NewTrack(Container container, std::uint32_t kind, std::string codec) {
    StreamInfo info;
    info.fccType = kind != 0 ? kind : kDataKind;
    info.track = TrackInfo{};
    info.track->container = container;
    info.track->codec = std::move(codec);
    if (info.fccType == kDataKind) info.track->typeCode = "data";
    return info;
}

// The most of a video stream's first unit kept for its parameter sets: they
// come first in it and take some tens of bytes.
inline constexpr std::size_t kMaxUnitHeadBytes = 1024;

// Keeps the head of a video stream's first access unit where it opens with a
// start code, as the track's configuration ("Annex B"): the codec's facts
// (picture size, profile) come from the parameter sets in it.
inline void KeepUnitHead(std::span<const std::uint8_t> unit, TrackInfo& track) {
    const bool start = unit.size() >= 4 && unit[0] == 0 && unit[1] == 0 &&
                       (unit[2] == 1 || (unit[2] == 0 && unit[3] == 1));
    if (!start) return;
    track.configType = "Annex B";
    track.config.assign(unit.begin(),
                        unit.begin() + std::ptrdiff_t(std::min(unit.size(), kMaxUnitHeadBytes)));
}

// "0x1B": a byte as the TS and PS handler cells show it.
inline std::string HexByte(unsigned value) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

}  // namespace fennix
