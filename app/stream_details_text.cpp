/*
 * Words a stream's headers, its codec look-up and the file's health as translated text for the
 * details box, the clipboard and the tooltip. A null CodecInfo means that the look-up is still
 * running, and the functions say so instead of waiting. StreamLines and DecoderLines give pairs of
 * label and text, HealthLines gives whole sentences, and DetailsText joins them all under the
 * verdict. DecoderLines, VerdictText and TooltipText test the same fields in a similar order
 * (unknown, uncompressed, decoder found, reason for none), so a new case has to be considered in
 * all three. No state is kept between calls.
 */
#include "app/stream_details_text.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "app/display_text.h"
#include "app/media_health_text.h"
#include "app/stream_facts_text.h"
#include "codecs/facts/track_facts.h"
#include "codecs/knowledge/stream_naming.h"
#include "codecs/lookup/format_code.h"
#include "streams/riff_codes.h"
#include "translation/translate.h"

namespace fennix::details {

using translation::Tr;
using translation::TrFormat;
using translation::TrPlural;

namespace {

// For short numeric texts: anything beyond 127 characters is cut off.
std::string Format(const char* format, auto... values) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    // snprintf returns the length it wanted to write, which can exceed the buffer; the minimum
    // keeps the string from reading past its end. A negative result is an encoding error and gives
    // an empty text.
    return n < 0 ? std::string()
                 : std::string(buffer, std::min<std::size_t>(sizeof buffer - 1,
                                                             static_cast<std::size_t>(n)));
}

// The code is taken as Latin-1 and the name as UTF-8. Code "abcd" with name "Foo" gives "abcd
// (Foo)", the code alone "abcd (unknown)", the name alone "Foo", and neither "unknown".
std::string CodeAndName(const std::string& code, const std::string& name) {
    const std::string shown = Latin1ToUtf8(code);
    if (name.empty()) return shown.empty() ? Tr("unknown") : TrFormat("{1} (unknown)", {shown});
    return shown.empty() ? name : shown + " (" + name + ")";
}

std::string FormatLineText(const StreamInfo& stream, const codecs::CodecInfo* info) {
    // An MP4 or Matroska track's format is its container's codec code.
    const std::string code = stream.track ? stream.track->codec : codecs::FormatCode(stream.format);
    // A track always says its codec, subtitles included, in its own codes.
    if (!stream.track) {
        if (stream.format.kind == FormatKind::kUnknown)
            return Tr("unknown (no usable format chunk)");
        if (stream.format.kind == FormatKind::kOther) return Tr("not a picture or sound format");
    }
    if (info == nullptr) {
        // Our own table names it at once; only the decoders wait for the look-up.
        const codecs::StreamNaming naming = codecs::NameStream(stream);
        // Without an entry in the table the code stands alone for now. Calling it unknown here
        // would be too early, as the look-up may still name it.
        if (naming.entry == nullptr)
            return TrFormat("{1} (looking the codec up...)", {Latin1ToUtf8(code)});
        return CodeAndName(code, naming.name);
    }
    // The code is shown as the file stores it, so this remark explains why it does not look like
    // the codec's usual one.
    if (info->codeReversed && info->Known())
        return CodeAndName(code, TrFormat("{1}, its code stored reversed", {info->name}));
    return CodeAndName(code, info->name);
}

// The coded stream's bit depth, or an uncompressed track's own. A track's
// sample entry holds only the container's depth field, which says nothing of
// a compressed stream.
std::string DepthText(const StreamInfo& stream, const codecs::CodecInfo* info) {
    // The fallback below depends on BitDepthText returning this very translated word for a missing
    // depth. If its wording changes there, the comparison has to change too.
    std::string coded = BitDepthText(stream);
    if (coded != Tr("unknown") || !stream.track) return coded;
    const unsigned bits = stream.format.video.bitCount;
    // While the look-up runs, info is null and the track counts as not raw, so the depth reads
    // "unknown" until the answer is in.
    const bool raw = info != nullptr && info->Known() && !info->needsDecoder;
    if (bits == 0 || !raw) return coded;
    return TrPlural("{1} bit", "{1} bits", bits);
}

// The declared bitrate, or uncompressed PCM's by arithmetic; never a 0
// shown as if it were known.
std::string BitrateText(const StreamInfo& stream, const codecs::CodecInfo* info) {
    const AudioFormat& audio = stream.format.audio;
    // A track brings its own declared bitrate; other streams give bytes per second, so 176400
    // becomes 1411200 bits.
    double bitsPerSecond =
        stream.track ? double(stream.track->declaredBitrate) : audio.avgBytesPerSec * 8.0;
    const bool raw = info != nullptr && info->Known() && !info->needsDecoder;
    // The cast on the first factor makes the whole product a double, so large header values cannot
    // overflow an integer. 44100 Hz with 2 channels of 16 bits gives 1411200, shown as "1411.2
    // kbit/s".
    if (bitsPerSecond == 0 && raw)
        bitsPerSecond = double(audio.samplesPerSec) * audio.channels * audio.bitsPerSample;
    if (bitsPerSecond == 0) return Tr("unknown");
    return TrFormat("{1} kbit/s", {Format("%.1f", bitsPerSecond / 1000)});
}

// Element "dec", plugin "plug", source "src" and parser "parse" give "dec (plug, src) after
// parse". The source is shown just along with a plugin.
std::string DecoderText(const codecs::Decoder& d) {
    std::string text = d.element;
    if (!d.plugin.empty())
        text += " (" + d.plugin + (d.source.empty() ? "" : ", " + d.source) + ")";
    if (!d.parser.empty()) text += TrFormat(" after {1}", {d.parser});
    return text;
}

// "a b" as "a and b": the packages that would bring what is missing.
std::string PackagesText(const std::string& packages) {
    // Splits at the first blank and calls itself for the rest, so "a b c" becomes "a and b and c".
    // The names must be separated by single blanks, or an empty name would appear between two
    // "and"s.
    const std::size_t blank = packages.find(' ');
    if (blank == std::string::npos) return packages;
    return TrFormat("{1} and {2}",
                    {packages.substr(0, blank), PackagesText(packages.substr(blank + 1))});
}

// This is a phrase, not a sentence: DecoderLines and VerdictText place it inside their own.
std::string StoreText(const std::string& extension) {
    return TrFormat("Microsoft's {1} from the Microsoft Store", {extension});
}

}  // namespace

std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // pass the ASCII test below.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // The top two bits go into the first byte and the lower six into the second: 0xE9
            // gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | byte >> 6);
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// Computes length * scale / rate as hours, minutes, seconds and milliseconds: 250 units at scale 1
// and rate 25 give "0:00:10.000". A zero rate gives an empty text, which makes StreamLines leave
// the line out.
std::string DurationText(std::uint32_t length, std::uint32_t scale, std::uint32_t rate) {
    if (rate == 0) return {};
    // (2^32 - 1)^2 still fits in 64 bits; the milliseconds are taken from the
    // remainder so that nothing overflows.
    const std::uint64_t product = std::uint64_t{length} * scale;
    std::uint64_t seconds = product / rate;
    // Adding half the rate rounds to the nearest millisecond. Length 1, scale 1001 and rate 30000
    // give 1016000 / 30000 = 33.
    std::uint64_t ms = ((product % rate) * 1000 + rate / 2) / rate;
    // Rounding can reach a full second: a remainder of 59999 at rate 60000 gives 1000. Without the
    // carry the text would end in ".1000".
    if (ms == 1000) {
        ++seconds;
        ms = 0;
    }
    // Hours are not wrapped into days. The casts make the arguments match %u, which snprintf does
    // not convert for itself.
    return Format("%" PRIu64 ":%02u:%02u.%03u", seconds / 3600,
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                  static_cast<unsigned>(ms));
}

std::string FrameRateText(std::uint32_t rate, std::uint32_t scale) {
    if (scale == 0) return {};
    if (rate % scale == 0) return TrFormat("{1} fps", {std::to_string(rate / scale)});
    return TrFormat("{1} fps", {Format("%.3f", static_cast<double>(rate) / scale)});
}

// Works with or without an answer: the lines that need info fall back to what the headers say. All
// texts pass through DisplayText at the end, so a line added before that loop is covered as well.
std::vector<DetailLine> StreamLines(const StreamInfo& stream, const StreamRow& row,
                                    const codecs::CodecInfo* info) {
    std::vector<DetailLine> lines = {
        {Tr("Type"), Latin1ToUtf8(row.type)},
        {Tr("Handler"), Latin1ToUtf8(row.handler)},
        {Tr("Format"), FormatLineText(stream, info)},
    };
    if (info != nullptr && !info->handlerName.empty())
        lines.push_back({Tr("Handler's codec"), info->handlerName});
    const StreamFormat& format = stream.format;
    // Size and depth need a usable video format, but frame rate and duration come from the
    // stream's own rate, scale and length and are shown without one.
    if (stream.fccType == riff::kVideoType) {
        if (format.kind == FormatKind::kVideo) {
            // A transport stream's H.264 names its size in the SPS alone.
            const facts::PictureSize size = facts::PictureSizeOf(stream);
            lines.push_back({Tr("Frame size"),
                             std::to_string(size.width) + " x " + std::to_string(size.height)});
            lines.push_back({Tr("Bit depth"), DepthText(stream, info)});
        }
        if (const std::string rate = FrameRateText(stream.rate, stream.scale); !rate.empty())
            lines.push_back({Tr("Frame rate"), rate});
        // The last two arguments stand in the opposite order to FrameRateText's: scale first, then
        // rate.
        if (const std::string d = DurationText(stream.length, stream.scale, stream.rate);
            !d.empty())
            lines.push_back({Tr("Duration"), d});
    } else if (stream.fccType == riff::kAudioType && format.kind == FormatKind::kAudio) {
        // An audio stream without a usable format skips this part and gets the common lines alone.
        const AudioFormat& audio = format.audio;
        lines.push_back({Tr("Channels"), std::to_string(audio.channels)});
        lines.push_back(
            {Tr("Sample rate"), TrFormat("{1} Hz", {std::to_string(audio.samplesPerSec)})});
        lines.push_back({Tr("Bits per sample"), std::to_string(audio.bitsPerSample)});
        lines.push_back({Tr("Bitrate"), BitrateText(stream, info)});
    }
    const std::vector<DetailLine> facts = FactsLines(stream);
    lines.insert(lines.end(), facts.begin(), facts.end());
    lines.push_back(
        {Tr("Name"), stream.name.empty() ? Tr("(none)") : DisplayText(stream.name, kNameColumns)});
    if (stream.track && !stream.track->language.empty())
        lines.push_back({Tr("Language"), stream.track->language});
    // Codes and names come from the file: none may break a line.
    for (DetailLine& line : lines) line.text = DisplayText(line.text);
    return lines;
}

// Returns at least one line in each case. The order of the tests matters: decoders that were found
// win over a missing reason, and that reason wins over the hints on what to install.
std::vector<DetailLine> DecoderLines(const codecs::CodecInfo* info) {
    const std::string label = Tr("Decoder");
    if (info == nullptr) return {{label, Tr("looking the codec up...")}};
    if (!info->Known()) return {{label, Tr("none known for an unknown format")}};
    if (!info->needsDecoder) return {{label, Tr("none needed: the data is not compressed")}};
    // The first line alone carries the label. The others leave it empty, which the box shows as a
    // blank cell and DetailsText as an indent.
    std::vector<DetailLine> lines;
    for (const codecs::Decoder& d : info->decoders)
        lines.push_back({lines.empty() ? Tr("Decoders") : "", DecoderText(d)});
    if (!lines.empty()) return lines;
    if (info->missing == codecs::Missing::kReader)
        return {{label, Tr("none: this system's demuxer hands the code to no decoder")}};
    if (info->missing == codecs::Missing::kDemuxer)
        return {{label, TrFormat("not looked for: this system has no reader ({1}) for the file's "
                                 "container",
                                 {info->missingElement})}};
    // Here a decoder exists but cannot be used without its parser, so a package named in this case
    // brings the parser and not a decoder. The general package text further down would say the
    // wrong thing.
    if (info->missing == codecs::Missing::kParser) {
        if (!info->package.empty())
            return {{label, TrFormat("none takes it without the parser {1}, which the package {2} "
                                     "would bring",
                                     {info->missingElement, info->package})}};
        return {{label, TrFormat("none takes it without the parser {1}, which is not installed",
                                 {info->missingElement})}};
    }
    // From here on no decoder was found, and the first hint that applies wins: a package, a store
    // extension, the reason why package data is not available, the installer, and last that
    // nothing is known.
    if (!info->package.empty()) {
        // A blank in the string means several package names, which need the plural sentence.
        const bool many = info->package.find(' ') != std::string::npos;
        return {{label, many ? TrFormat("none installed; the packages {1} would bring one",
                                        {PackagesText(info->package)})
                             : TrFormat("none installed; the package {1} would bring one",
                                        {info->package})}};
    }
    if (!info->storeExtension.empty())
        return {{label, TrFormat("none installed; {1} would bring one",
                                 {StoreText(info->storeExtension)})}};
    if (!info->packageProblem.empty())
        return {{label, TrFormat("none installed; the package data is not available ({1})",
                                 {info->packageProblem})}};
    if (info->canInstall) return {{label, Tr("none installed; Install... asks for one")}};
    return {{label, Tr("none installed, and no package is known to bring one")}};
}

// The sentences below are for AVI files; other containers go to MediaHealthLines.
std::vector<std::string> HealthLines(const FileHealth& health) {
    if (health.container != Container::kAvi) return MediaHealthLines(health);
    std::vector<std::string> lines;
    if (health.cutShort) {
        lines.push_back(
            TrFormat("The file ends at {1}% of its declared size: its download was "
                     "probably cut short.",
                     {std::to_string(health.PercentPresent())}));
    } else {
        lines.push_back(TrPlural("The file holds all of its declared size ({1} byte).",
                                 "The file holds all of its declared size ({1} bytes).",
                                 health.declaredSize));
    }
    // Having both kinds of index is tested first, as either of the single tests would match such a
    // file too.
    if (health.hasIdx1 && health.hasOdmlIndex) {
        lines.push_back(
            Tr("It has both an index and an OpenDML index, so players can seek in it."));
    } else if (health.hasIdx1) {
        lines.push_back(Tr("It has an index, so players can seek in it."));
    } else if (health.hasOdmlIndex) {
        lines.push_back(Tr("It has an OpenDML index, so players can seek in it."));
    } else {
        lines.push_back(Tr("It has no index: players must read it through to seek."));
    }
    if (health.avixCount > 0)
        lines.push_back(TrPlural("It goes on in {1} OpenDML extension.",
                                 "It goes on in {1} OpenDML extensions.", health.avixCount));
    // mainHeader is dereferenced behind this test alone, so StreamCountMismatch has to be false
    // when there is no main header. The announced count picks the plural and fills {1}; the extra
    // argument becomes {2}.
    if (health.StreamCountMismatch())
        lines.push_back(TrPlural("Its main header announces {1} stream, but it holds {2}.",
                                 "Its main header announces {1} streams, but it holds {2}.",
                                 health.mainHeader->streams, {std::to_string(health.trackCount)}));
    return lines;
}

// Puts line breaks between the sentences but none after the last, unlike DetailsText, which ends
// each line with one.
std::string FileHealthText(const FileHealth& health) {
    std::string text;
    for (const std::string& line : HealthLines(health)) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Gives a single sentence that starts with whether the stream plays. DecoderLines tells the same
// result in more detail, and the two should not contradict each other.
std::string VerdictText(const codecs::CodecInfo* info) {
    if (info == nullptr) return Tr("Looking the codec up...");
    if (!info->Known()) return Tr("Does not play here: the format is unknown.");
    if (!info->needsDecoder) {
        // Uncompressed data needs no decoder, but the demuxer still has to accept its layout,
        // which rawReadable tells.
        if (info->rawReadable)
            return Tr("Plays here: the data is not compressed, so it needs no decoder.");
        return Tr(
            "Does not play here: the data is not compressed, but this system's demuxer "
            "does not take its layout.");
    }
    if (!info->decoders.empty()) {
        // The first decoder in the list is the one named, so the order that the look-up gives them
        // in decides the sentence.
        const codecs::Decoder& best = info->decoders.front();
        return best.parser.empty()
                   ? TrFormat("Plays here with {1}.", {best.element})
                   : TrFormat("Plays here with {1} (after {2}).", {best.element, best.parser});
    }
    // The three missing reasons come before the package test, because a package named with them
    // brings a parser or a reader, while the sentence further down promises a decoder.
    if (info->missing == codecs::Missing::kParser) {
        if (info->package.empty())
            return TrFormat(
                "Does not play here: a decoder is installed, but not the parser {1} "
                "that brings the stream into its form.",
                {info->missingElement});
        return TrFormat(
            "Does not play here: a decoder is installed, but not the parser {1} "
            "that brings the stream into its form; {2} would bring it.",
            {info->missingElement, PackagesText(info->package)});
    }
    if (info->missing == codecs::Missing::kReader)
        return TrFormat("Does not play here: this system's demuxer hands {1} to no decoder.",
                        {info->name});
    if (info->missing == codecs::Missing::kDemuxer) {
        if (info->package.empty())
            return TrFormat(
                "Does not play here: this system has no reader ({1}) for the "
                "file's container.",
                {info->missingElement});
        return TrFormat(
            "Does not play here: this system has no reader ({1}) for the file's "
            "container; {2} would bring it.",
            {info->missingElement, PackagesText(info->package)});
    }
    // What remains is a codec without a decoder. The most concrete help is named first, and
    // Install... is mentioned when there is neither a package, a store extension nor a package
    // problem to tell of.
    if (!info->package.empty())
        return TrFormat("Does not play here: no decoder for {1} is installed; {2} would bring one.",
                        {info->name, PackagesText(info->package)});
    if (!info->storeExtension.empty())
        return TrFormat("Does not play here: no decoder for {1} is installed; {2} would bring one.",
                        {info->name, StoreText(info->storeExtension)});
    // The cause itself is left out here; DecoderLines gives it in brackets.
    if (!info->packageProblem.empty())
        return TrFormat(
            "Does not play here: no decoder for {1} is installed; the package data "
            "is not available.",
            {info->name});
    if (info->canInstall)
        return TrFormat(
            "Does not play here: no decoder for {1} is installed; Install... asks "
            "for one.",
            {info->name});
    return TrFormat(
        "Does not play here: no decoder for {1} is installed, and no package is "
        "known to bring one.",
        {info->name});
}

// Keeps the order of the box's body: verdict, stream, decoders, excluded decoders, health. The box
// appends its install note and device lines after this text, so it has to end with a line break.
std::string DetailsText(const StreamInfo& stream, const StreamRow& row, const FileHealth& health,
                        const codecs::CodecInfo* info) {
    std::string out = VerdictText(info) + "\n\n";
    const auto add = [&out](const std::vector<DetailLine>& lines) {
        // A line without a label continues the one above it, so it is indented by four blanks
        // instead.
        for (const DetailLine& line : lines)
            out += (line.label.empty() ? "    " : line.label + ": ") + line.text + "\n";
    };
    add(StreamLines(stream, row, info));
    add(DecoderLines(info));
    add(ExcludedDecoderLines(info));
    out += "\n";
    for (const std::string& line : HealthLines(health)) out += line + "\n";
    return out;
}

std::string TooltipText(const codecs::CodecInfo* info) {
    if (info == nullptr) return Tr("Looking the codec up...");
    if (!info->Known()) return Tr("Unknown codec: it cannot be played here");
    // Has to come before the next test, which would match this case too and claim that the stream
    // can be played.
    if (!info->needsDecoder && !info->rawReadable)
        return TrFormat("{1}: not compressed, but it cannot be played here", {info->name});
    if (!info->needsDecoder)
        return TrFormat("{1}: not compressed, it can be played here", {info->name});
    // Names the first decoder, as VerdictText does, so that the tooltip and the box agree.
    if (!info->decoders.empty())
        return TrFormat("{1}: it can be played here ({2})",
                        {info->name, info->decoders.front().element});
    // A missing parser gets its own sentence, since the one below would wrongly say that no
    // decoder is installed.
    if (info->missing == codecs::Missing::kParser)
        return TrFormat("{1}: the parser {2} is not installed, it cannot be played here",
                        {info->name, info->missingElement});
    return TrFormat("{1}: no decoder is installed, it cannot be played here", {info->name});
}

}  // namespace fennix::details
