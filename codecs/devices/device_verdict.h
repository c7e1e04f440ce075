// Whether a file plays directly on a device family, and each reason why not,
// judged from the facts of its header against the family's profile.
#pragma once

#include <string>
#include <vector>

#include "codecs/devices/device_profile.h"
#include "codecs/facts/stream_facts.h"
#include "codecs/knowledge/codec_knowledge.h"
#include "streams/media_file.h"

namespace fennix::devices {

// Stable codes, for scripts; the words say the same for people.
enum class Reason {
    kContainerNotSupported,
    kVideoCodecNotSupported,
    kVideoProfileNotSupported,
    kVideoLevelNotSupported,
    kVideoBitDepthNotSupported,
    kVideoChromaNotSupported,
    kVideoRangeTypeNotSupported,
    kAudioCodecNotSupported,
    kAudioProfileNotSupported,
    kAudioChannelsNotSupported,
};

// "VideoLevelNotSupported"
const char* ReasonCode(Reason reason);

struct VerdictReason {
    Reason reason;
    int stream = -1;   // 0-based stream index; -1 for the container
    std::string text;  // "the video's level 5.2 is above this device's 5.1"
};

struct DeviceVerdict {
    bool playsDirectly = true;
    std::vector<VerdictReason> reasons;
};

// One track as the verdict takes it: the knowledge table's codec id and
// name, and its facts. Tracks of other kinds are passed over.
struct JudgedTrack {
    enum class Kind { kVideo, kAudio, kOther } kind = Kind::kOther;
    std::string codecId;    // "" when the codec is unknown
    std::string codecName;  // "" to have it made from `entry` when a reason needs it
    facts::StreamFacts facts;
    const codecs::CodecEntry* entry = nullptr;
    unsigned bits = 0;  // the bit depth the entry's name may take
};

DeviceVerdict JudgeTracks(const DeviceProfile& device, std::string_view container,
                          const std::vector<JudgedTrack>& tracks);

// The tracks of a listed file, named and read by the knowledge table.
std::vector<JudgedTrack> TracksOf(const std::vector<StreamInfo>& streams);

}  // namespace fennix::devices
