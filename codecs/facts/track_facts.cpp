/*
 * Gathers what a stream's header says about its codec into one StreamFacts. FactsOf settles the
 * codec entry, finds the configuration bytes in the track or behind the AVI format structure, and
 * hands them to FactsOfEntry, which runs ReadVideo or ReadAudio by media kind. For video,
 * ReadBeside follows, so the container's colour and HDR records land on top of what the coded
 * headers said. A parser's failure goes through Note into the errors list, while the fields
 * already filled stay. PictureSizeOf falls back on these facts when the container gives no usable
 * size.
 */
#include "codecs/facts/track_facts.h"

#include <algorithm>
#include <array>

#include "codecs/facts/audio_config.h"
#include "codecs/facts/colour_config.h"
#include "codecs/facts/video_config.h"
#include "codecs/knowledge/codec_knowledge.h"
#include "codecs/knowledge/track_codec.h"

namespace fennix::facts {

namespace {

// Takes the result by value, so a caller can pass a temporary, move its own, or hand over a copy
// and still test the original afterwards. An empty result adds nothing.
void Note(StreamFacts& facts, std::optional<FactError> error) {
    if (error) facts.errors.push_back(std::move(*error));
}

// AVI's H.264 and HEVC: the format chunk's extra data holds the parameter
// sets as an Annex B stream (start codes) or as an avcC/hvcC record.
void ReadAnnexB(std::string_view codec, std::span<const std::uint8_t> bytes, VideoFacts& video,
                StreamFacts& facts) {
    for (std::size_t i = 0; i + 3 < bytes.size(); ++i) {
        // The four-byte form 00 00 00 01 matches too, one step later, at its last three bytes.
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        const std::size_t start = i + 3;
        std::size_t end = start;
        // A unit ends where 00 00 00 or 00 00 01 begins. In 00 00 01 67 AA 00 00 01 68, start is 3
        // and end is 5, so the unit is 67 AA.
        while (end + 2 < bytes.size() &&
               !(bytes[end] == 0 && bytes[end + 1] == 0 && bytes[end + 2] <= 1))
            ++end;
        // The loop needs three bytes for its test, so without a closing start code it stops two
        // short and the last unit is stretched to the end.
        if (end + 2 >= bytes.size()) end = bytes.size();
        const std::span<const std::uint8_t> nal = bytes.subspan(start, end - start);
        if (nal.empty()) continue;
        // H.264 keeps the unit type in the low five bits (0x67 gives 7), HEVC in the six bits
        // above the lowest (0x42 gives 33).
        const bool sps = codec == "h264" ? (nal[0] & 0x1F) == 7 : (nal[0] >> 1 & 0x3F) == 33;
        if (!sps) continue;
        std::optional<FactError> error =
            codec == "h264" ? ParseAvcSps(nal, video) : ParseHevcSps(nal, video);
        // The parser counts from the unit's first byte; adding start turns that into an offset
        // within the whole extra data.
        if (error) error->offset += start;
        Note(facts, std::move(error));
        return;
    }
}

// What a VP9 frame's header says that the configuration left unknown.
void ReadVp9Frame(std::span<const std::uint8_t> frame, VideoFacts& video, StreamFacts& facts) {
    // Parsed into facts of its own, so the frame can fill gaps but not replace what the
    // configuration stated.
    VideoFacts header;
    const std::optional<FactError> error = ParseVp9FrameHeader(frame, header);
    Note(facts, error);
    // Comes before the error test because the parser sets the profile early, and it holds even
    // when a later field fails.
    if (video.profile < 0 && header.profile >= 0) {
        video.profile = header.profile;
        video.profileName = header.profileName;
    }
    if (error) return;
    // A frame that is not a key frame leaves these header fields at their unknown values, so
    // copying them changes nothing.
    if (video.bitDepthLuma == 0) video.bitDepthLuma = video.bitDepthChroma = header.bitDepthLuma;
    if (video.chromaFormat < 0) video.chromaFormat = header.chromaFormat;
    if (video.colour.matrix < 0) video.colour.matrix = header.colour.matrix;
    if (!video.colour.fullRange) video.colour.fullRange = header.colour.fullRange;
}

void ReadVideo(std::string_view codec, std::string_view configType,
               std::span<const std::uint8_t> config, std::span<const std::uint8_t> firstFrame,
               StreamFacts& facts) {
    VideoFacts video;
    video.codec = std::string(codec);
    // Both avcC and hvcC open with configurationVersion 1, while an Annex B stream opens with a
    // zero byte.
    const bool record = !config.empty() && config[0] == 1;
    if (codec == "h264" && !config.empty()) {
        Note(facts, record ? ParseAvcConfig(config, video) : std::nullopt);
        if (!record) ReadAnnexB(codec, config, video, facts);
    } else if (codec == "hevc" && !config.empty()) {
        Note(facts, record ? ParseHevcConfig(config, video) : std::nullopt);
        if (!record) ReadAnnexB(codec, config, video, facts);
    } else if (codec == "av1" && !config.empty()) {
        Note(facts, ParseAv1Config(config, video));
    } else if (codec == "vp9") {
        if (configType == "vpcC")
            Note(facts, ParseVpcConfig(config, video));
        else if (configType == "CodecPrivate")
            Note(facts, ParseVp9CodecPrivate(config, video));
        // Muxers that write no CodecPrivate leave it to the frames.
        if ((video.profile < 0 || video.bitDepthLuma == 0) && !firstFrame.empty())
            ReadVp9Frame(firstFrame, video, facts);
    }
    facts.video = std::move(video);
}

void ReadAudio(std::string_view codec, std::string_view configType,
               std::span<const std::uint8_t> config, StreamFacts& facts) {
    AudioFacts audio;
    audio.codec = std::string(codec);
    // Without a configuration the channel count stays 0, which lets WithContainerChannels fill it
    // later.
    if (config.empty()) {
    } else if (codec == "aac") {
        Note(facts, configType == "esds" ? ParseEsds(config, audio)
                                         : ParseAudioSpecificConfig(config, audio));
    } else if (codec == "eac3" && configType == "dec3") {
        Note(facts, ParseDec3(config, audio));
    } else if (codec == "ac3" && configType == "dac3") {
        Note(facts, ParseDac3(config, audio));
    } else if (codec == "opus") {
        Note(facts, ParseOpusHeader(config, audio));
    }
    facts.audio = std::move(audio);
}

void ReadBeside(std::span<const Record> beside, StreamFacts& facts) {
    // ReadVideo must have run first, since it is what gives facts.video a value.
    VideoFacts& video = *facts.video;
    for (const Record& r : beside) {
        if (r.type == "colr") {
            // The container's colour record describes the track as a player shows it.
            ColourFacts colour = video.colour;
            // Parsed into a copy, so a record that fails leaves the colour already known
            // untouched.
            const std::optional<FactError> error = ParseColr(r.bytes, colour);
            Note(facts, error);
            if (!error) {
                video.colour.primaries = colour.primaries;
                video.colour.transfer = colour.transfer;
                video.colour.matrix = colour.matrix;
                if (colour.fullRange) video.colour.fullRange = colour.fullRange;
            }
        } else if (r.type == "mdcv" || r.type == "SmDm") {
            // SmDm is a full box, with four bytes of version and flags ahead of the values. The
            // min keeps subspan within a record shorter than that, which then reaches the parser
            // empty.
            Note(facts, ParseMdcv(r.type == "SmDm"
                                      ? r.bytes.subspan(std::min<std::size_t>(4, r.bytes.size()))
                                      : r.bytes,
                                  video.colour));
        } else if (r.type == "clli" || r.type == "CoLL") {
            // CoLL has the same four-byte prefix as SmDm.
            Note(facts, ParseClli(r.type == "CoLL"
                                      ? r.bytes.subspan(std::min<std::size_t>(4, r.bytes.size()))
                                      : r.bytes,
                                  video.colour));
        } else if (r.type == "Colour") {
            Note(facts, ParseMatroskaColour(r.bytes, video.colour, &video));
        } else if (r.type == "dvcC" || r.type == "dvvC" || r.type == "dvwC") {
            DolbyVision dv;
            std::optional<FactError> error = ParseDolbyVisionConfig(r.bytes, dv);
            // One parser serves three box types, so the error is renamed after the box it came
            // from.
            if (error) error->record = r.type;
            Note(facts, std::move(error));
            // A moved-from optional still counts as holding a value, so this test tells failure
            // from success even after the move above.
            if (!error) video.dolbyVision = dv;
        } else if (r.type == "itut" || r.type == "hdr10plus") {
            // The record's presence is enough and its bytes are not read; VideoFacts::Hdr then
            // reports a PQ stream as HDR10+ instead of HDR10.
            video.dynamicHdrMetadata = true;
        }
    }
}

StreamFacts FactsOfEntry(const codecs::CodecEntry& entry, std::string_view configType,
                         std::span<const std::uint8_t> config, std::span<const Record> beside,
                         std::span<const std::uint8_t> firstFrame = {}) {
    StreamFacts facts;
    if (entry.kind == codecs::MediaKind::kVideo) {
        ReadVideo(entry.id, configType, config, firstFrame, facts);
        ReadBeside(beside, facts);
    } else if (entry.kind == codecs::MediaKind::kAudio) {
        ReadAudio(entry.id, configType, config, facts);
    }
    return facts;
}

}  // namespace

StreamFacts FactsOfRecords(std::string_view codecId, std::string_view configType,
                           std::span<const std::uint8_t> config, std::span<const Record> beside) {
    const codecs::CodecEntry* entry = codecs::FindById(codecId);
    if (entry == nullptr) return {};
    // No first frame is passed here, so VP9 fields that a frame would have filled stay unknown.
    return FactsOfEntry(*entry, configType, config, beside);
}

namespace {

// Channels the configuration does not say come from the container's own field.
StreamFacts WithContainerChannels(StreamFacts facts, const StreamInfo& stream) {
    if (facts.audio && facts.audio->channels == 0 && stream.format.kind == FormatKind::kAudio &&
        stream.format.audio.channels != 0) {
        // Only the count: which speakers they are, the container does not say.
        facts.audio->channels = stream.format.audio.channels;
    }
    return facts;
}

}  // namespace

StreamFacts FactsOf(const StreamInfo& stream, std::span<const Record> beside) {
    // A track that wraps an AVI format is identified by that format, as is a stream with no track.
    // The overload below repeats this test, so the bytes it reads come from the structure that
    // named the codec.
    const codecs::CodeMatch match = stream.track && !stream.track->wrapsAviFormat
                                        ? codecs::IdentifyTrack(stream)
                                        : codecs::IdentifyFormat(stream.format);
    if (!match) return {};
    return FactsOf(stream, *match.entry, beside);
}

StreamFacts FactsOf(const StreamInfo& stream, const codecs::CodecEntry& entry,
                    std::span<const Record> beside) {
    if (stream.track && !stream.track->wrapsAviFormat) {
        // The boxes the reader kept beside the configuration, then the caller's;
        // a track keeps a handful, so they are listed without allocating.
        constexpr std::size_t kMostRecords = 32;
        std::array<Record, kMostRecords> records;
        std::size_t count = 0;
        // Kept boxes go in first, so a caller's record is applied after them and wins where both
        // set the same field. The records are views into the stream's and the caller's data, and
        // those past the limit are left out.
        for (const KeptBox& box : stream.track->keptBoxes)
            if (count < kMostRecords) records[count++] = {box.type, box.bytes};
        for (const Record& record : beside)
            if (count < kMostRecords) records[count++] = record;
        return WithContainerChannels(
            FactsOfEntry(entry, stream.track->configType, stream.track->config,
                         std::span(records).first(count), stream.firstFrame),
            stream);
    }
    // What follows the fixed record: BITMAPINFOHEADER's 40 bytes, WAVEFORMATEX's 18.
    const std::vector<std::uint8_t>& bytes = stream.format.bytes;
    const std::size_t fixed = stream.format.kind == FormatKind::kVideo ? 40 : 18;
    std::span<const std::uint8_t> extra;
    if (bytes.size() > fixed) extra = std::span(bytes).subspan(fixed);
    // With 30 format bytes and a cbSize of 5, 12 bytes follow the fixed part and 5 are used. A
    // missing cbSize counts as 0.
    if (stream.format.kind == FormatKind::kAudio)
        extra = extra.first(
            std::min<std::size_t>(extra.size(), stream.format.audio.cbSize.value_or(0)));
    // Parameter sets left out of the format chunk come at the head of the first frame.
    if (extra.empty() && !stream.firstFrame.empty()) extra = stream.firstFrame;
    // The type "strf" matches none of the VP9, E-AC-3 or AC-3 record names, so VP9 goes straight
    // to the first frame.
    return WithContainerChannels(FactsOfEntry(entry, "strf", extra, beside, stream.firstFrame),
                                 stream);
}

PictureSize PictureSizeOf(const StreamInfo& stream) {
    PictureSize stored;
    if (stream.format.kind == FormatKind::kVideo) {
        // Widened to 64 bits so that negating the lowest 32-bit height cannot overflow; a height
        // of -480 becomes 480.
        const std::int64_t width = stream.format.video.width;
        const std::int64_t height = stream.format.video.height;  // negative: top-down rows
        stored = {std::uint32_t(std::max<std::int64_t>(width, 0)),
                  std::uint32_t(height < 0 ? -height : height)};
    }
    if (stored.width != 0 && stored.height != 0) return stored;
    const StreamFacts facts = FactsOf(stream);
    // Testing the width is enough, because the SPS parsers set both sides together and neither is
    // then zero.
    if (facts.video && facts.video->width != 0) return {facts.video->width, facts.video->height};
    return stored;
}

}  // namespace fennix::facts
