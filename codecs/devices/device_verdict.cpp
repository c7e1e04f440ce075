/*
 * Compares a file's tracks with a device profile and collects a reason, with a code and a
 * sentence, for the mismatches found. TracksOf turns streams into JudgedTracks with a codec id and
 * facts; JudgeTracks checks the container, looks up each track's codec in the profile and hands a
 * match to JudgeVideo or JudgeAudio, which append to the same list. The device plays the file
 * directly when that list stays empty. An unknown detail or an unset limit adds no reason, but a
 * codec that could not be identified does.
 */
#include "codecs/devices/device_verdict.h"

#include <algorithm>
#include <cctype>

#include "codecs/facts/track_facts.h"
#include "codecs/knowledge/codec_knowledge.h"
#include "codecs/knowledge/track_codec.h"
#include "streams/riff_codes.h"

namespace fennix::devices {

namespace {

// 51 becomes "5.1" and 40 becomes "4.0". Callers rule out negative values first.
std::string LevelText(int tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

bool Listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether `name` folds (as FoldName does) to `folded`, without making the
// folded copy: this runs for every track of every file listed.
bool FoldsTo(std::string_view name, std::string_view folded) {
    // `at` counts the characters of `folded` matched so far. For "High 10" against "high10" the
    // space is skipped and `at` ends at 6, a match; "High" stops at 4 and fails the final test.
    // The characters kept must stay the same as in FoldName, or profile entries would stop
    // matching.
    std::size_t at = 0;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0 && c != '+') continue;
        // The length test comes first, so `folded` is not read past its end.
        if (at == folded.size() || folded[at] != char(std::tolower(u))) return false;
        ++at;
    }
    return at == folded.size();
}

// A device that plays a profile plays its constrained subsets too.
bool ProfileAllowed(const std::vector<std::string>& allowed, std::string_view name) {
    // An empty list sets no limit. A name with no letter, digit or plus folds to "", which means
    // the profile is unknown and is not held against the track.
    if (allowed.empty() || FoldsTo(name, "")) return true;
    for (const std::string& folded : allowed)
        if (FoldsTo(name, folded)) return true;
    // H.264 decoders for Main and High also handle Constrained Baseline. Plain Baseline gets no
    // such help here, as it may use slice tools that Main lacks.
    return FoldsTo(name, "constrainedbaseline") &&
           (Listed(allowed, "baseline") || Listed(allowed, "main") || Listed(allowed, "high"));
}

// These spellings must be the ones the profile parser accepts for hdr=, since the result is looked
// up in that list. Having no default lets a compiler warn when a format is added and not handled
// here.
std::string HdrKey(facts::HdrFormat format) {
    switch (format) {
        case facts::HdrFormat::kHdr10:
            return "hdr10";
        case facts::HdrFormat::kHdr10Plus:
            return "hdr10+";
        case facts::HdrFormat::kHlg:
            return "hlg";
        case facts::HdrFormat::kDolbyVision:
            return "dolbyvision";
        case facts::HdrFormat::kSdr:
            return "sdr";
        case facts::HdrFormat::kUnknown:
            break;
    }
    return {};
}

// Dolby Vision profiles with a base layer another decoder shows (8.1 HDR10,
// 8.4 HLG, 8.2 and 9 SDR): where the device lacks Dolby Vision, the base counts.
facts::HdrFormat BaseLayerFormat(const facts::DolbyVision& dv) {
    // This is the compatibility id, the digit after the dot in 8.4, and not the profile number: 4
    // gives HLG. Values without a case, such as 0, mean there is no base layer to fall back on.
    switch (dv.compatibility) {
        case 1:
        case 6:
            return facts::HdrFormat::kHdr10;
        case 2:
            return facts::HdrFormat::kSdr;
        case 4:
            return facts::HdrFormat::kHlg;
        default:
            return facts::HdrFormat::kUnknown;
    }
}

// The codec's name for the words, made only when a reason needs it.
std::string NameOf(const JudgedTrack& track) {
    if (!track.codecName.empty()) return track.codecName;
    if (track.entry != nullptr) return codecs::DisplayName(*track.entry, track.bits);
    return "an unknown codec";
}

void JudgeVideo(const VideoEntry& entry, const JudgedTrack& track, int index,
                std::vector<VerdictReason>& out) {
    const facts::VideoFacts* video = track.facts.video ? &*track.facts.video : nullptr;
    if (video == nullptr) return;
    // A lambda, so the text is built only when a check fails.
    const auto what = [&track] { return "the video (" + NameOf(track) + ")"; };
    // The checks up to the HDR part do not end the function, so one track can collect several
    // reasons.
    if (!ProfileAllowed(entry.profiles, video->profileName))
        out.push_back({Reason::kVideoProfileNotSupported, index,
                       what() + " is " + video->profileName +
                           " profile, which this device does "
                           "not play"});
    const int level = video->LevelTenths();
    // A negative value on either side skips the check. Level 52 against a limit of 51 is refused
    // as 5.2 above 5.1; an equal level passes.
    if (entry.maxLevelTenths >= 0 && level >= 0 && level > entry.maxLevelTenths)
        out.push_back({Reason::kVideoLevelNotSupported, index,
                       what() + "'s level " + LevelText(level) + " is above this device's " +
                           LevelText(entry.maxLevelTenths)});
    // Only the luma depth is compared, and a depth of 0 counts as unknown.
    if (!entry.depths.empty() && video->bitDepthLuma > 0 &&
        std::find(entry.depths.begin(), entry.depths.end(), video->bitDepthLuma) ==
            entry.depths.end())
        out.push_back({Reason::kVideoBitDepthNotSupported, index,
                       what() + " has " + std::to_string(video->bitDepthLuma) +
                           "-bit samples, which this device does not play"});
    if (!entry.chroma.empty() && video->chromaFormat >= 0) {
        std::string chroma = facts::ChromaText(video->chromaFormat);
        // Profiles write the subsampling without colons, 4:2:0 as "420".
        std::erase(chroma, ':');
        if (!Listed(entry.chroma, chroma))
            out.push_back({Reason::kVideoChromaNotSupported, index,
                           what() + " is " + facts::ChromaText(video->chromaFormat) +
                               ", a chroma subsampling this device does not play"});
    }
    facts::HdrFormat hdr = video->Hdr();
    // Without an hdr list there is no limit on the range, and the Dolby Vision profile numbers are
    // not consulted either.
    if (entry.hdr.empty() || hdr == facts::HdrFormat::kUnknown) return;
    if (hdr == facts::HdrFormat::kDolbyVision) {
        // Relies on Hdr() answering kDolbyVision only when dolbyVision is set.
        const facts::DolbyVision& dv = *video->dolbyVision;
        const bool profileOk =
            entry.dolbyVisionProfiles.empty() ||
            std::find(entry.dolbyVisionProfiles.begin(), entry.dolbyVisionProfiles.end(),
                      int(dv.profile)) != entry.dolbyVisionProfiles.end();
        // Both must hold: the device lists Dolby Vision and, if it names profiles, this one is
        // among them. Otherwise the base layer decides. With compatibility 1 the base is HDR10, so
        // a device listing only "sdr" and "hdr10" still passes; with compatibility 0 the track is
        // refused.
        if (Listed(entry.hdr, "dolbyvision") && profileOk) return;
        const facts::HdrFormat base = BaseLayerFormat(dv);
        if (base != facts::HdrFormat::kUnknown && Listed(entry.hdr, HdrKey(base))) return;
        out.push_back({Reason::kVideoRangeTypeNotSupported, index,
                       what() + " is Dolby Vision profile " + std::to_string(dv.profile) +
                           (base == facts::HdrFormat::kUnknown
                                ? " without a layer other players show"
                                : " over " + std::string(facts::HdrFormatName(base))) +
                           ", which this device does not play"});
        return;
    }
    // HDR10+ falls back to HDR10 where its dynamic metadata is not understood.
    if (hdr == facts::HdrFormat::kHdr10Plus && !Listed(entry.hdr, "hdr10+"))
        hdr = facts::HdrFormat::kHdr10;
    // An unlisted HDR10+ has become HDR10 by now: "sdr,hdr10" lets it pass, and "sdr" alone
    // refuses it with HDR10 in the message.
    if (!Listed(entry.hdr, HdrKey(hdr)))
        out.push_back(
            {Reason::kVideoRangeTypeNotSupported, index,
             what() + " is " + facts::HdrFormatName(hdr) + ", which this device does not show"});
}

// Works as JudgeVideo does, with the profile and the channel count as the only limits.
void JudgeAudio(const AudioEntry& entry, const JudgedTrack& track, int index,
                std::vector<VerdictReason>& out) {
    const facts::AudioFacts* audio = track.facts.audio ? &*track.facts.audio : nullptr;
    if (audio == nullptr) return;
    const auto what = [&track] { return "the sound (" + NameOf(track) + ")"; };
    if (!ProfileAllowed(entry.profiles, audio->profileName))
        out.push_back({Reason::kAudioProfileNotSupported, index,
                       what() + " is " + audio->profileName + ", which this device does not play"});
    // Eight channels against a limit of 6 are refused. The default limit of -1 skips the check.
    if (entry.maxChannels > 0 && audio->channels > entry.maxChannels)
        out.push_back({Reason::kAudioChannelsNotSupported, index,
                       what() + " has " + std::to_string(audio->channels) +
                           " channels; this device plays at most " +
                           std::to_string(entry.maxChannels)});
}

}  // namespace

// Returns string literals, so the caller has nothing to free; the empty one is left for a value
// outside the enumeration.
const char* ReasonCode(Reason reason) {
    switch (reason) {
        case Reason::kContainerNotSupported:
            return "ContainerNotSupported";
        case Reason::kVideoCodecNotSupported:
            return "VideoCodecNotSupported";
        case Reason::kVideoProfileNotSupported:
            return "VideoProfileNotSupported";
        case Reason::kVideoLevelNotSupported:
            return "VideoLevelNotSupported";
        case Reason::kVideoBitDepthNotSupported:
            return "VideoBitDepthNotSupported";
        case Reason::kVideoChromaNotSupported:
            return "VideoChromaNotSupported";
        case Reason::kVideoRangeTypeNotSupported:
            return "VideoRangeTypeNotSupported";
        case Reason::kAudioCodecNotSupported:
            return "AudioCodecNotSupported";
        case Reason::kAudioProfileNotSupported:
            return "AudioProfileNotSupported";
        case Reason::kAudioChannelsNotSupported:
            return "AudioChannelsNotSupported";
    }
    return "";
}

DeviceVerdict JudgeTracks(const DeviceProfile& device, std::string_view container,
                          const std::vector<JudgedTrack>& tracks) {
    DeviceVerdict verdict;
    // The name is compared as it stands, so the caller must pass the profile's own spelling, such
    // as "matroska". Index -1 marks a reason that concerns the file and no single track.
    if (std::find(device.containers.begin(), device.containers.end(), container) ==
        device.containers.end())
        verdict.reasons.push_back(
            {Reason::kContainerNotSupported, -1,
             "this device does not read " + std::string(container) + " files"});
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const JudgedTrack& track = tracks[i];
        const int index = int(i);
        if (track.kind == JudgedTrack::Kind::kVideo) {
            // The first entry for the codec decides; a second line for the same codec is not
            // looked at.
            const auto entry =
                std::find_if(device.video.begin(), device.video.end(),
                             [&](const VideoEntry& e) { return e.codec == track.codecId; });
            // The empty id is tested separately, so an unidentified track is refused even if an
            // entry's codec is empty too. The test also guards the dereference below.
            if (track.codecId.empty() || entry == device.video.end())
                verdict.reasons.push_back(
                    {Reason::kVideoCodecNotSupported, index,
                     "this device does not play " + NameOf(track) + " video"});
            else
                JudgeVideo(*entry, track, index, verdict.reasons);
        } else if (track.kind == JudgedTrack::Kind::kAudio) {
            const auto entry =
                std::find_if(device.audio.begin(), device.audio.end(),
                             [&](const AudioEntry& e) { return e.codec == track.codecId; });
            if (track.codecId.empty() || entry == device.audio.end())
                verdict.reasons.push_back(
                    {Reason::kAudioCodecNotSupported, index,
                     "this device does not play " + NameOf(track) + " sound"});
            else
                JudgeAudio(*entry, track, index, verdict.reasons);
        }
    }
    verdict.playsDirectly = verdict.reasons.empty();
    return verdict;
}

// Makes one track for each stream, whatever its kind, so the index in a reason is also the
// stream's position.
std::vector<JudgedTrack> TracksOf(const std::vector<StreamInfo>& streams) {
    std::vector<JudgedTrack> tracks;
    for (const StreamInfo& stream : streams) {
        JudgedTrack track;
        if (stream.fccType == riff::kVideoType) track.kind = JudgedTrack::Kind::kVideo;
        if (stream.fccType == riff::kAudioType) track.kind = JudgedTrack::Kind::kAudio;
        if (track.kind != JudgedTrack::Kind::kOther) {
            // A stream with no track record, or whose track merely wraps an AVI format, is
            // identified from its format; the others from the track itself.
            const codecs::CodeMatch match = stream.track && !stream.track->wrapsAviFormat
                                                ? codecs::IdentifyTrack(stream)
                                                : codecs::IdentifyFormat(stream.format);
            // Without a match codecId stays empty, and JudgeTracks reports the codec as not
            // supported.
            if (match) {
                track.entry = match.entry;
                track.codecId = std::string(match.entry->id);
                // Only the part of the format that belongs to its kind is read; NameOf later needs
                // these bits to name the codec.
                track.bits = stream.format.kind == FormatKind::kAudio
                                 ? stream.format.audio.bitsPerSample
                                 : stream.format.video.bitCount;
                track.facts = facts::FactsOf(stream, *match.entry);
            }
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace fennix::devices
