/*
 * Writes what is known of a stream's coding as a JSON member and as short phrases. FactsJsonMember
 * picks the video or the audio writer, which returns an object still lacking its closing brace;
 * the errors array is then added as the last member and the brace closed. Unknown values come out
 * as null in the JSON and as "unknown" in the phrases.
 */
#include "rows/facts_fields.h"

#include "codecs/facts/track_facts.h"
#include "rows/list_format.h"

namespace fennix::lister {

namespace {

void Member(std::string& out, const char* name, const std::string& value) {
    // An object that holds only its opening brace has size 1, so the first member gets no comma.
    // The value must already be valid JSON, as it is copied unchanged.
    if (out.size() > 1) out += ", ";
    out += '"';
    out += name;
    out += "\": ";
    out += value;
}

std::string TextOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}
std::string CodeOrNull(int code) {
    // Only a negative code means not known; 0 is written as a number.
    return code < 0 ? "null" : std::to_string(code);
}

std::string Mastering(const facts::MasteringDisplay& m) {
    std::string out = "{";
    // The names follow the index order of m.primaries, so entry 0 is written as green and entry 2
    // as red. Changing one order without the other would mislabel the colours.
    const char* names[] = {"green", "blue", "red"};
    for (int i = 0; i < 3; ++i)
        Member(out, names[i],
               "[" + std::to_string(m.primaries[i][0]) + ", " + std::to_string(m.primaries[i][1]) +
                   "]");
    Member(out, "white_point",
           "[" + std::to_string(m.whitePoint[0]) + ", " + std::to_string(m.whitePoint[1]) + "]");
    Member(out, "max_luminance", std::to_string(m.maxLuminance));
    Member(out, "min_luminance", std::to_string(m.minLuminance));
    return out + "}";
}

std::string VideoJson(const facts::VideoFacts& v) {
    std::string out = "{";
    Member(out, "profile", TextOrNull(v.profileName));
    Member(out, "level", TextOrNull(v.levelText));
    Member(out, "tier", TextOrNull(v.tier));
    Member(out, "chroma", TextOrNull(facts::ChromaText(v.chromaFormat)));
    Member(out, "bit_depth", v.bitDepthLuma > 0 ? std::to_string(v.bitDepthLuma) : "null");
    // Three states: unset gives null, and only a set value chooses between the two words.
    // full_range below works the same way.
    Member(out, "scan",
           !v.interlaced   ? "null"
           : *v.interlaced ? "\"interlaced\""
                           : "\"progressive\"");
    Member(out, "primaries", CodeOrNull(v.colour.primaries));
    Member(out, "transfer", CodeOrNull(v.colour.transfer));
    Member(out, "matrix", CodeOrNull(v.colour.matrix));
    Member(out, "full_range",
           !v.colour.fullRange   ? "null"
           : *v.colour.fullRange ? "true"
                                 : "false");
    const facts::HdrFormat hdr = v.Hdr();
    Member(out, "hdr",
           hdr == facts::HdrFormat::kUnknown ? "null" : JsonString(facts::HdrFormatName(hdr)));
    if (v.dolbyVision) {
        Member(out, "dolby_vision",
               "{\"profile\": " + std::to_string(v.dolbyVision->profile) +
                   ", \"level\": " + std::to_string(v.dolbyVision->level) +
                   ", \"compatibility\": " + std::to_string(v.dolbyVision->compatibility) + "}");
    } else {
        Member(out, "dolby_vision", "null");
    }
    Member(out, "mastering", v.colour.mastering ? Mastering(*v.colour.mastering) : "null");
    Member(out, "max_cll", v.colour.maxCll ? std::to_string(*v.colour.maxCll) : "null");
    Member(out, "max_fall", v.colour.maxFall ? std::to_string(*v.colour.maxFall) : "null");
    // The brace is left open on purpose, here and in AudioJson: FactsJsonMember still adds
    // "errors" and then closes the object.
    return out;
}

std::string AudioJson(const facts::AudioFacts& a) {
    std::string out = "{";
    Member(out, "profile", TextOrNull(a.profileName));
    Member(out, "channels", a.channels > 0 ? std::to_string(a.channels) : "null");
    Member(out, "layout", TextOrNull(a.layout));
    Member(out, "joc", a.joc ? "true" : "false");
    return out;
}

}  // namespace

std::string FactsJsonMember(const facts::StreamFacts& facts) {
    // Errors are not reported for a stream with neither kind of facts; the whole member is null.
    if (!facts.video && !facts.audio) return "\"facts\": null";
    // Video facts win when both kinds are set.
    std::string out = facts.video ? VideoJson(*facts.video) : AudioJson(*facts.audio);
    std::string errors = "[";
    for (const facts::FactError& e : facts.errors)
        errors += (errors.size() > 1 ? ", " : "") + JsonString(e.Text());
    Member(out, "errors", errors + "]");
    return "\"facts\": " + out + "}";
}

std::string FactsJsonMember(const StreamInfo& stream) {
    return FactsJsonMember(facts::FactsOf(stream));
}

std::string ProfileLevelText(const facts::VideoFacts& v) {
    std::string out = v.profileName;
    // The tier is given for hevc only. Each part adds its comma only after earlier text, so a
    // stream with no profile or tier and level 4.1 reads "level 4.1".
    if (!v.tier.empty() && v.codec == "hevc") out += (out.empty() ? "" : ", ") + v.tier + " tier";
    if (!v.levelText.empty()) out += (out.empty() ? "level " : ", level ") + v.levelText;
    return out.empty() ? "unknown" : out;
}

std::string BitDepthText(const facts::VideoFacts* video) {
    // A null pointer is accepted, so a caller may pass a stream without video facts; a depth of 0
    // or less also counts as unknown.
    if (video == nullptr || video->bitDepthLuma <= 0) return "unknown";
    return std::to_string(video->bitDepthLuma) + " bits";
}

}  // namespace fennix::lister
