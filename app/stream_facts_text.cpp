/*
 * Turns what is known of a stream into label and text lines, and a device's judgement of a file
 * into sentences. FactsLines and BitDepthText each ask facts::FactsOf anew, so nothing is kept
 * between calls and they may come in any order. The line builders leave out a line whose value is
 * not known, rather than show it empty. They return their texts raw, since FactsLines passes each
 * one through DisplayText at its end.
 */
#include "app/stream_facts_text.h"

#include <cstdio>

#include "app/display_text.h"
#include "codecs/devices/device_verdict.h"
#include "codecs/facts/track_facts.h"
#include "codecs/knowledge/codec_knowledge.h"
#include "translation/translate.h"

namespace fennix::details {

using translation::Tr;
using translation::TrFormat;

namespace {

// Names of the ISO/IEC 23091-2 code points people meet; others by number.
std::string PrimariesName(int code) {
    // ColourText keeps negative codes and 2 away from here. An unlisted code still gives a text:
    // 22 reads "code 22".
    switch (code) {
        case 1:
            return "BT.709";
        case 5:
            return TrFormat("BT.601 ({1} lines)", {"625"});
        case 6:
            return TrFormat("BT.601 ({1} lines)", {"525"});
        case 9:
            return "BT.2020";
        case 12:
            return "Display P3";
        default:
            return TrFormat("code {1}", {std::to_string(code)});
    }
}

std::string TransferName(int code) {
    // 14 and 15 are the 10-bit and 12-bit forms of the same BT.2020 curve, so they share a name.
    switch (code) {
        case 1:
            return "BT.709";
        case 6:
            return "BT.601";
        case 13:
            return "sRGB";
        case 14:
        case 15:
            return "BT.2020";
        case 16:
            return "PQ (SMPTE ST 2084)";
        case 18:
            return "HLG (ARIB STD-B67)";
        default:
            return TrFormat("code {1}", {std::to_string(code)});
    }
}

std::string MatrixName(int code) {
    switch (code) {
        case 0:
            return Tr("identity (RGB)");
        case 1:
            return "BT.709";
        // Both BT.601 systems use the same matrix, so no line count is given here, unlike for the
        // primaries.
        case 5:
        case 6:
            return "BT.601";
        case 9:
            return Tr("BT.2020 non-constant");
        case 10:
            return Tr("BT.2020 constant");
        default:
            return TrFormat("code {1}", {std::to_string(code)});
    }
}

std::string Luminance(std::uint32_t tenThousandths) {
    char buffer[32];
    // Dividing by a double keeps the fraction: 50 gives 0.005, where integer division would give
    // 0, and 10000000 gives 1000.
    std::snprintf(buffer, sizeof buffer, "%.4g", tenThousandths / 10000.0);
    return std::string(buffer) + " cd/m\u00B2";
}

std::string ColourText(const facts::ColourFacts& c) {
    std::string out;
    const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
    // 2 is the standard's "unspecified" and a negative code counts as absent, so neither is worth
    // a word. The same test guards transfer and matrix.
    if (c.primaries >= 0 && c.primaries != 2)
        add(TrFormat("{1} primaries", {PrimariesName(c.primaries)}));
    if (c.transfer >= 0 && c.transfer != 2)
        add(TrFormat("{1} transfer", {TransferName(c.transfer)}));
    if (c.matrix >= 0 && c.matrix != 2) add(TrFormat("{1} matrix", {MatrixName(c.matrix)}));
    // Three states: unset adds nothing, while a set false is a statement of its own, "limited
    // range".
    if (c.fullRange) add(*c.fullRange ? Tr("full range") : Tr("limited range"));
    return out;
}

std::string DolbyVisionText(const facts::DolbyVision& dv) {
    const std::string out = TrFormat("Dolby Vision profile {1}, level {2}",
                                     {std::to_string(dv.profile), std::to_string(dv.level)});
    // Each case adds to the profile and level text, so its words begin with a comma. A value not
    // listed, such as 3, is given by number.
    switch (dv.compatibility) {
        case 0:
            return out + Tr(", no base layer other players show");
        case 1:
            return out + TrFormat(", its base layer {1}", {"HDR10"});
        case 2:
            return out + TrFormat(", its base layer {1}", {"SDR"});
        case 4:
            return out + TrFormat(", its base layer {1}", {"HLG"});
        default:
            return out + TrFormat(", compatibility {1}", {std::to_string(dv.compatibility)});
    }
}

std::vector<DetailLine> VideoLines(const facts::VideoFacts& v) {
    std::vector<DetailLine> lines;
    std::string profile = v.profileName;
    // The tier is shown for HEVC alone. A profile name "Main 10", tier "High" and level "5.1" give
    // "Main 10, High tier, level 5.1"; a missing part takes its comma with it.
    if (!v.tier.empty() && v.codec == "hevc")
        profile += (profile.empty() ? "" : ", ") + TrFormat("{1} tier", {v.tier});
    if (!v.levelText.empty())
        profile += (profile.empty() ? "" : ", ") + TrFormat("level {1}", {v.levelText});
    if (!profile.empty()) lines.push_back({Tr("Profile"), profile});
    if (const std::string chroma = facts::ChromaText(v.chromaFormat); !chroma.empty())
        lines.push_back({Tr("Chroma subsampling"), chroma});
    // Tests whether the scan type is known at all; the value itself is read only inside.
    if (v.interlaced)
        lines.push_back({Tr("Scan type"), *v.interlaced ? Tr("interlaced") : Tr("progressive")});
    if (const std::string colour = ColourText(v.colour); !colour.empty())
        lines.push_back({Tr("Colour"), colour});
    const facts::HdrFormat hdr = v.Hdr();
    // The dereference relies on Hdr() answering kDolbyVision only when dolbyVision is set.
    if (hdr == facts::HdrFormat::kDolbyVision)
        lines.push_back({"HDR", DolbyVisionText(*v.dolbyVision)});
    else if (hdr != facts::HdrFormat::kUnknown)
        lines.push_back({"HDR", facts::HdrFormatName(hdr)});
    if (v.colour.mastering)
        lines.push_back(
            {Tr("Mastering display"),
             TrFormat("luminance {1} to {2}", {Luminance(v.colour.mastering->minLuminance),
                                               Luminance(v.colour.mastering->maxLuminance)})});
    // One of the two figures is enough for the line; the other is then written as 0.
    if (v.colour.maxCll || v.colour.maxFall)
        lines.push_back(
            {Tr("Light levels"), "MaxCLL " + std::to_string(v.colour.maxCll.value_or(0)) +
                                     " cd/m\u00B2, MaxFALL " +
                                     std::to_string(v.colour.maxFall.value_or(0)) + " cd/m\u00B2"});
    return lines;
}

std::vector<DetailLine> AudioLines(const facts::AudioFacts& a) {
    std::vector<DetailLine> lines;
    std::string profile = a.profileName;
    // Replaces the profile name rather than adding to it, so the line names the object coding
    // alone.
    if (a.codec == "eac3" && a.joc) profile = Tr("with joint object coding (Dolby Atmos)");
    if (!profile.empty()) lines.push_back({Tr("Profile"), profile});
    if (!a.layout.empty()) lines.push_back({Tr("Channel layout"), a.layout});
    return lines;
}

bool IsUncompressed(const StreamInfo& stream) {
    const codecs::CodeMatch match = codecs::IdentifyFormat(stream.format);
    // The entry is read only after the match has tested true, so a format that is not identified
    // counts as not uncompressed.
    return match && match.entry->uncompressed;
}

}  // namespace

std::string BitDepthText(const StreamInfo& stream) {
    const facts::StreamFacts facts = facts::FactsOf(stream);
    // A luma depth of 0 means not known and falls through to the format chunk, then to "unknown".
    if (facts.video && facts.video->bitDepthLuma > 0)
        return TrFormat("{1} bits", {std::to_string(facts.video->bitDepthLuma)});
    // An AVI's own pictures: the format chunk's depth is theirs.
    if (!stream.track && IsUncompressed(stream) && stream.format.video.bitCount > 0)
        return TrFormat("{1} bits", {std::to_string(stream.format.video.bitCount)});
    return Tr("unknown");
}

std::vector<DetailLine> FactsLines(const StreamInfo& stream) {
    const facts::StreamFacts facts = facts::FactsOf(stream);
    std::vector<DetailLine> lines;
    if (facts.video) lines = VideoLines(*facts.video);
    // This assigns rather than appends, so if both kinds were set only the sound's lines would
    // stay. The errors below are appended and keep them.
    if (facts.audio) lines = AudioLines(*facts.audio);
    // A record that does not hold together is said, and changes nothing else.
    for (const facts::FactError& e : facts.errors) lines.push_back({Tr("Configuration"), e.Text()});
    // Runs last so that the error texts are covered too; the labels are left as they are.
    for (DetailLine& line : lines) line.text = DisplayText(line.text);
    return lines;
}

std::vector<DetailLine> ExcludedDecoderLines(const codecs::CodecInfo* info) {
    // Null while the codec is still being looked up; that and an empty note both give no line.
    if (info == nullptr || info->excludedNote.empty()) return {};
    return {{Tr("Not taken"), DisplayText(info->excludedNote)}};
}

std::vector<std::string> DeviceLines(const std::vector<StreamInfo>& streams,
                                     const FileHealth& health,
                                     const devices::DeviceProfile& device) {
    const devices::DeviceVerdict verdict =
        devices::JudgeTracks(device, ContainerName(health.container), devices::TracksOf(streams));
    const std::string title = DisplayText(device.title);
    // A file that plays gets this one sentence, and the verdict's reasons are not listed.
    if (verdict.playsDirectly) return {TrFormat("Plays directly on {1}.", {title})};
    std::vector<std::string> lines = {TrFormat("Does not play directly on {1}:", {title})};
    for (const devices::VerdictReason& r : verdict.reasons) {
        std::string text = r.text;
        // Reasons start in lower case and stand here as sentences. The empty test protects
        // text[0], and the cast is needed because toupper is undefined for a negative char.
        if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
        lines.push_back("    " + DisplayText(text) + " (" + devices::ReasonCode(r.reason) + ").");
    }
    return lines;
}

}  // namespace fennix::details
