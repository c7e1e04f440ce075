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

namespace fennix::details {

namespace {

std::string Format(const char* format, auto... values) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return n < 0 ? std::string()
                 : std::string(buffer, std::min<std::size_t>(sizeof buffer - 1,
                                                             static_cast<std::size_t>(n)));
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string CodeAndName(const std::string& code, const std::string& name) {
    const std::string shown = Latin1ToUtf8(code);
    if (name.empty()) return shown.empty() ? "unknown" : shown + " (unknown)";
    return shown.empty() ? name : shown + " (" + name + ")";
}

std::string FormatLineText(const StreamInfo& stream, const codecs::CodecInfo* info) {
    // An MP4 or Matroska track's format is its container's codec code.
    const std::string code = stream.track ? stream.track->codec : codecs::FormatCode(stream.format);
    // A track always says its codec, subtitles included, in its own codes.
    if (!stream.track) {
        if (stream.format.kind == FormatKind::kUnknown) return "unknown (no usable format chunk)";
        if (stream.format.kind == FormatKind::kOther) return "not a picture or sound format";
    }
    if (info == nullptr) {
        // Our own table names it at once; only the decoders wait for the look-up.
        const codecs::StreamNaming naming = codecs::NameStream(stream);
        if (naming.entry == nullptr) return Latin1ToUtf8(code) + " (looking the codec up...)";
        return CodeAndName(code, naming.name);
    }
    if (info->codeReversed && info->Known())
        return CodeAndName(code, info->name + ", its code stored reversed");
    return CodeAndName(code, info->name);
}

// The coded stream's bit depth, or an uncompressed track's own. A track's
// sample entry holds only the container's depth field, which says nothing of
// a compressed stream.
std::string DepthText(const StreamInfo& stream, const codecs::CodecInfo* info) {
    std::string coded = BitDepthText(stream);
    if (coded != "unknown" || !stream.track) return coded;
    const unsigned bits = stream.format.video.bitCount;
    const bool raw = info != nullptr && info->Known() && !info->needsDecoder;
    if (bits == 0 || !raw) return coded;
    return Plural(bits, "bit", "bits");
}

// The declared bitrate, or uncompressed PCM's by arithmetic; never a 0
// shown as if it were known.
std::string BitrateText(const StreamInfo& stream, const codecs::CodecInfo* info) {
    const AudioFormat& audio = stream.format.audio;
    double bitsPerSecond =
        stream.track ? double(stream.track->declaredBitrate) : audio.avgBytesPerSec * 8.0;
    const bool raw = info != nullptr && info->Known() && !info->needsDecoder;
    if (bitsPerSecond == 0 && raw)
        bitsPerSecond = double(audio.samplesPerSec) * audio.channels * audio.bitsPerSample;
    if (bitsPerSecond == 0) return "unknown";
    return Format("%.1f kbit/s", bitsPerSecond / 1000);
}

std::string DecoderText(const codecs::Decoder& d) {
    std::string text = d.element;
    if (!d.plugin.empty())
        text += " (" + d.plugin + (d.source.empty() ? "" : ", " + d.source) + ")";
    if (!d.parser.empty()) text += " after " + d.parser;
    return text;
}

// "a b" as "a and b": the packages that would bring what is missing.
std::string PackagesText(const std::string& packages) {
    const std::size_t blank = packages.find(' ');
    if (blank == std::string::npos) return packages;
    return packages.substr(0, blank) + " and " + PackagesText(packages.substr(blank + 1));
}

std::string StoreText(const std::string& extension) {
    return "Microsoft's " + extension + " from the Microsoft Store";
}

}  // namespace

std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | byte >> 6);
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string DurationText(std::uint32_t length, std::uint32_t scale, std::uint32_t rate) {
    if (rate == 0) return {};
    // (2^32 - 1)^2 still fits in 64 bits; the milliseconds are taken from the
    // remainder so that nothing overflows.
    const std::uint64_t product = std::uint64_t{length} * scale;
    std::uint64_t seconds = product / rate;
    std::uint64_t ms = ((product % rate) * 1000 + rate / 2) / rate;
    if (ms == 1000) {
        ++seconds;
        ms = 0;
    }
    return Format("%" PRIu64 ":%02u:%02u.%03u", seconds / 3600,
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                  static_cast<unsigned>(ms));
}

std::string FrameRateText(std::uint32_t rate, std::uint32_t scale) {
    if (scale == 0) return {};
    if (rate % scale == 0) return std::to_string(rate / scale) + " fps";
    return Format("%.3f fps", static_cast<double>(rate) / scale);
}

std::vector<DetailLine> StreamLines(const StreamInfo& stream, const StreamRow& row,
                                    const codecs::CodecInfo* info) {
    std::vector<DetailLine> lines = {
        {"Type", Latin1ToUtf8(row.type)},
        {"Handler", Latin1ToUtf8(row.handler)},
        {"Format", FormatLineText(stream, info)},
    };
    if (info != nullptr && !info->handlerName.empty())
        lines.push_back({"Handler's codec", info->handlerName});
    const StreamFormat& format = stream.format;
    if (stream.fccType == riff::kVideoType) {
        if (format.kind == FormatKind::kVideo) {
            // A transport stream's H.264 names its size in the SPS alone.
            const facts::PictureSize size = facts::PictureSizeOf(stream);
            lines.push_back(
                {"Frame size", std::to_string(size.width) + " x " + std::to_string(size.height)});
            lines.push_back({"Bit depth", DepthText(stream, info)});
        }
        if (const std::string rate = FrameRateText(stream.rate, stream.scale); !rate.empty())
            lines.push_back({"Frame rate", rate});
        if (const std::string d = DurationText(stream.length, stream.scale, stream.rate);
            !d.empty())
            lines.push_back({"Duration", d});
    } else if (stream.fccType == riff::kAudioType && format.kind == FormatKind::kAudio) {
        const AudioFormat& audio = format.audio;
        lines.push_back({"Channels", std::to_string(audio.channels)});
        lines.push_back({"Sample rate", std::to_string(audio.samplesPerSec) + " Hz"});
        lines.push_back({"Bits per sample", std::to_string(audio.bitsPerSample)});
        lines.push_back({"Bitrate", BitrateText(stream, info)});
    }
    const std::vector<DetailLine> facts = FactsLines(stream);
    lines.insert(lines.end(), facts.begin(), facts.end());
    lines.push_back(
        {"Name", stream.name.empty() ? "(none)" : DisplayText(stream.name, kNameColumns)});
    if (stream.track && !stream.track->language.empty())
        lines.push_back({"Language", stream.track->language});
    // Codes and names come from the file: none may break a line.
    for (DetailLine& line : lines) line.text = DisplayText(line.text);
    return lines;
}

std::vector<DetailLine> DecoderLines(const codecs::CodecInfo* info) {
    if (info == nullptr) return {{"Decoder", "looking the codec up..."}};
    if (!info->Known()) return {{"Decoder", "none known for an unknown format"}};
    if (!info->needsDecoder) return {{"Decoder", "none needed: the data is not compressed"}};
    std::vector<DetailLine> lines;
    for (const codecs::Decoder& d : info->decoders)
        lines.push_back({lines.empty() ? "Decoders" : "", DecoderText(d)});
    if (!lines.empty()) return lines;
    if (info->missing == codecs::Missing::kReader)
        return {{"Decoder", "none: this system's demuxer hands the code to no decoder"}};
    if (info->missing == codecs::Missing::kDemuxer)
        return {{"Decoder", "not looked for: this system has no reader (" + info->missingElement +
                                ") for the file's container"}};
    if (info->missing == codecs::Missing::kParser) {
        const std::string what = "none takes it without the parser " + info->missingElement;
        if (!info->package.empty())
            return {{"Decoder", what + ", which the package " + info->package + " would bring"}};
        return {{"Decoder", what + ", which is not installed"}};
    }
    if (!info->package.empty()) {
        const bool many = info->package.find(' ') != std::string::npos;
        return {{"Decoder", "none installed; the package" + std::string(many ? "s " : " ") +
                                PackagesText(info->package) + " would bring one"}};
    }
    if (!info->storeExtension.empty())
        return {
            {"Decoder", "none installed; " + StoreText(info->storeExtension) + " would bring one"}};
    if (!info->packageProblem.empty())
        return {{"Decoder", "none installed; the package data is not available (" +
                                info->packageProblem + ")"}};
    if (info->canInstall) return {{"Decoder", "none installed; Install... asks for one"}};
    return {{"Decoder", "none installed, and no package is known to bring one"}};
}

std::vector<std::string> HealthLines(const FileHealth& health) {
    if (health.container != Container::kAvi) return MediaHealthLines(health);
    std::vector<std::string> lines;
    if (health.cutShort) {
        lines.push_back("The file ends at " + std::to_string(health.PercentPresent()) +
                        "% of its declared size: its download was probably cut short.");
    } else {
        lines.push_back("The file holds all of its declared size (" +
                        Plural(health.declaredSize, "byte", "bytes") + ").");
    }
    if (health.hasIdx1 && health.hasOdmlIndex) {
        lines.push_back("It has both an index and an OpenDML index, so players can seek in it.");
    } else if (health.hasIdx1) {
        lines.push_back("It has an index, so players can seek in it.");
    } else if (health.hasOdmlIndex) {
        lines.push_back("It has an OpenDML index, so players can seek in it.");
    } else {
        lines.push_back("It has no index: players must read it through to seek.");
    }
    if (health.avixCount > 0)
        lines.push_back("It goes on in " +
                        Plural(health.avixCount, "OpenDML extension", "OpenDML extensions") + ".");
    if (health.StreamCountMismatch())
        lines.push_back("Its main header announces " +
                        Plural(health.mainHeader->streams, "stream", "streams") +
                        ", but it holds " + std::to_string(health.trackCount) + ".");
    return lines;
}

std::string FileHealthText(const FileHealth& health) {
    std::string text;
    for (const std::string& line : HealthLines(health)) text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string VerdictText(const codecs::CodecInfo* info) {
    if (info == nullptr) return "Looking the codec up...";
    if (!info->Known()) return "Does not play here: the format is unknown.";
    if (!info->needsDecoder) {
        if (info->rawReadable)
            return "Plays here: the data is not compressed, so it needs no decoder.";
        return "Does not play here: the data is not compressed, but this system's demuxer does "
               "not take its layout.";
    }
    if (!info->decoders.empty()) {
        const codecs::Decoder& best = info->decoders.front();
        return "Plays here with " + best.element +
               (best.parser.empty() ? "" : " (after " + best.parser + ")") + ".";
    }
    std::string out;
    if (info->missing == codecs::Missing::kParser) {
        out = "Does not play here: a decoder is installed, but not the parser " +
              info->missingElement + " that brings the stream into its form";
        return out + (info->package.empty()
                          ? "."
                          : "; " + PackagesText(info->package) + " would bring it.");
    }
    if (info->missing == codecs::Missing::kReader)
        return "Does not play here: this system's demuxer hands " + info->name + " to no decoder.";
    if (info->missing == codecs::Missing::kDemuxer)
        return "Does not play here: this system has no reader (" + info->missingElement +
               ") for the file's container" +
               (info->package.empty() ? "."
                                      : "; " + PackagesText(info->package) + " would bring it.");
    out = "Does not play here: no decoder for " + info->name + " is installed";
    if (!info->package.empty())
        return out + "; " + PackagesText(info->package) + " would bring one.";
    if (!info->storeExtension.empty())
        return out + "; " + StoreText(info->storeExtension) + " would bring one.";
    if (!info->packageProblem.empty()) return out + "; the package data is not available.";
    if (info->canInstall) return out + "; Install... asks for one.";
    return out + ", and no package is known to bring one.";
}

std::string DetailsText(const StreamInfo& stream, const StreamRow& row, const FileHealth& health,
                        const codecs::CodecInfo* info) {
    std::string out = VerdictText(info) + "\n\n";
    const auto add = [&out](const std::vector<DetailLine>& lines) {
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
    if (info == nullptr) return "Looking the codec up...";
    if (!info->Known()) return "Unknown codec: it cannot be played here";
    if (!info->needsDecoder && !info->rawReadable)
        return info->name + ": not compressed, but it cannot be played here";
    if (!info->needsDecoder) return info->name + ": not compressed, it can be played here";
    if (!info->decoders.empty())
        return info->name + ": it can be played here (" + info->decoders.front().element + ")";
    if (info->missing == codecs::Missing::kParser)
        return info->name + ": the parser " + info->missingElement +
               " is not installed, it cannot be played here";
    return info->name + ": no decoder is installed, it cannot be played here";
}

}  // namespace fennix::details
