/*
 * Translates the video facts of a stream into the spelling GStreamer's parsers use in caps, and
 * joins them into a key. CapsFieldsOf picks the rules by codec: H.264 and HEVC have their profile
 * names rewritten, AV1's is lower-cased and VP9's is a number. A stream without video facts, or
 * with another codec, gives empty fields.
 */
#include "codecs/facts/caps_fields.h"

#include <cctype>

#include "codecs/facts/track_facts.h"

namespace fennix::facts {

namespace {

// "High 10 Intra" as "high-10-intra", "High 4:4:4 Predictive" as
// "high-4:4:4", "Constrained Baseline" as "constrained-baseline".
std::string AvcProfile(const std::string& name) {
    // Two names break the general rule below, which would give "high-4:4:4-predictive" and
    // "cavlc-4:4:4".
    if (name == "High 4:4:4 Predictive") return "high-4:4:4";
    if (name == "CAVLC 4:4:4") return "cavlc-4:4:4-intra";
    std::string out;
    for (const char c : name)
        out += c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// HEVC's names drop the colons of the sampling: "Main 4:2:2 10" as "main-422-10".
std::string HevcProfile(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (c == ':') continue;
        out += c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Levels without a ".0": 4.0 is "4", as the parsers write them.
std::string ParserLevel(const std::string& text) {
    // "5.0" becomes "5", while "4.1" and "1b" pass unchanged.
    if (text.size() > 2 && text.ends_with(".0")) return text.substr(0, text.size() - 2);
    return text;
}

}  // namespace

CapsFields CapsFieldsOf(const StreamInfo& stream) {
    CapsFields out;
    const StreamFacts facts = FactsOf(stream);
    if (!facts.video) return out;
    const VideoFacts& v = *facts.video;
    if (v.codec == "h264") {
        out.profile = AvcProfile(v.profileName);
        out.level = ParserLevel(v.levelText);
    } else if (v.codec == "hevc") {
        out.profile = HevcProfile(v.profileName);
        out.level = ParserLevel(v.levelText);
        for (const char c : v.tier) out.tier += char(std::tolower(static_cast<unsigned char>(c)));
    } else if (v.codec == "vp9") {
        if (v.profile >= 0) out.profile = std::to_string(v.profile);
    } else if (v.codec == "av1") {
        for (const char c : v.profileName)
            out.profile += char(std::tolower(static_cast<unsigned char>(c)));
    } else {
        // Leaves before chroma and depths are set, so an unlisted codec adds nothing to the key.
        return out;
    }
    out.chromaFormat = ChromaText(v.chromaFormat);
    if (v.bitDepthLuma > 0) {
        out.bitDepthLuma = unsigned(v.bitDepthLuma);
        // An unknown chroma depth is taken to equal luma's.
        out.bitDepthChroma = unsigned(v.bitDepthChroma > 0 ? v.bitDepthChroma : v.bitDepthLuma);
    }
    return out;
}

std::string CapsFieldsKey(const CapsFields& f) {
    // Empty() does not look at the depths, so a stream known by depth alone still gets a key. The
    // slashes hold the place of empty fields: "caps.main-10/5.1/high/4:2:0/10/10".
    if (f.Empty() && f.bitDepthLuma == 0) return {};
    return "caps." + f.profile + "/" + f.level + "/" + f.tier + "/" + f.chromaFormat + "/" +
           std::to_string(f.bitDepthLuma) + "/" + std::to_string(f.bitDepthChroma);
}

}  // namespace fennix::facts
