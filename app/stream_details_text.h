// The texts of the "Stream details" box and of a row's tooltip, built
// without any display so that they are tested on their own.
#pragma once

#include <string>
#include <vector>

#include "codecs/registry/codec_registry.h"
#include "streams/file_health.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

namespace fennix::details {

// One line of the box: a label ("" for a line of prose) and its text, UTF-8.
struct DetailLine {
    std::string label;
    std::string text;

    friend bool operator==(const DetailLine&, const DetailLine&) = default;
};

// An 8-bit code text as UTF-8, each byte the character of its number.
std::string Latin1ToUtf8(const std::string& text);

// length x scale / rate seconds as h:mm:ss.mmm; "" when rate is 0.
std::string DurationText(std::uint32_t length, std::uint32_t scale, std::uint32_t rate);

// rate / scale frames per second: "25 fps", "29.970 fps"; "" when scale is 0.
std::string FrameRateText(std::uint32_t rate, std::uint32_t scale);

// The stream's own lines: type and handler as the table shows them, the
// format and its codec, the picture or sound, the name. `info` is null while
// the codec is being looked up.
std::vector<DetailLine> StreamLines(const StreamInfo& stream, const StreamRow& row,
                                    const codecs::CodecInfo* info);

// What plays the stream here: the installed decoders, or why none is needed
// or how to get one.
std::vector<DetailLine> DecoderLines(const codecs::CodecInfo* info);

// The file's health in a few plain sentences.
std::vector<std::string> HealthLines(const FileHealth& health);

// Those sentences one a line, as the tooltip and the box of a file that
// lists no stream say them.
std::string FileHealthText(const FileHealth& health);

// The verdict in words, the box's first line: "Plays here with avdec_h264."
// or "Does not play here: ..." with what is missing and what would bring it.
std::string VerdictText(const codecs::CodecInfo* info);

// The whole box as text, as the Copy button puts it on the clipboard.
std::string DetailsText(const StreamInfo& stream, const StreamRow& row, const FileHealth& health,
                        const codecs::CodecInfo* info);

// A row's tooltip: the codec's name and whether it can be played here.
std::string TooltipText(const codecs::CodecInfo* info);

}  // namespace fennix::details
