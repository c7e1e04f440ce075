#include "codecs/gst/package_choice.h"

#include <algorithm>
#include <memory>

#include "codecs/knowledge/codec_knowledge.h"

namespace fennix::codecs {

namespace {

struct CapsDeleter {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using CapsPtr = std::unique_ptr<GstCaps, CapsDeleter>;

// Official plugin sets first when several packages would bring a decoder.
int PackageRank(const std::string& package) {
    static const char* const kOrder[] = {"gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good",
                                         "gstreamer1.0-libav", "gstreamer1.0-plugins-bad",
                                         "gstreamer1.0-plugins-ugly"};
    for (int i = 0; i < 5; ++i)
        if (package == kOrder[i]) return i;
    return 5;
}

bool NamedAsParser(const std::string& element) {
    constexpr std::string_view kEnd = "parse";
    return element.size() > kEnd.size() &&
           std::string_view(element).substr(element.size() - kEnd.size()) == kEnd;
}

// Subtitle text in a markup of its own: a parser turns it into plain text,
// which is all a player wants of it.
bool ParsersEndChain(const GstCaps* caps) {
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const std::string_view media = gst_structure_get_name(gst_caps_get_structure(caps, i));
        if (media != "application/x-ass" && media != "application/x-ssa" &&
            media.substr(0, 22) != "application/x-subtitle")
            return false;
    }
    return gst_caps_get_size(caps) > 0;
}

// Debian's Gstreamer-Decoders field lists parsers' caps beside decoders':
// a package brings a decoder only through an element that is not here and
// is no parser (unless parsers are what ends the chain).
bool BringsDecoder(const DecoderPackage& package, const ElementPresent& present,
                   bool parsersCount) {
    return std::any_of(package.elements.begin(), package.elements.end(), [&](const std::string& e) {
        return !present(e) && (parsersCount || !NamedAsParser(e));
    });
}

}  // namespace

std::string PackageForElement(const std::vector<DecoderPackage>& packages,
                              const ElementPresent& present, std::string_view element) {
    const std::string name(element);
    if (name.empty() || present(name)) return {};
    for (const DecoderPackage& package : packages)
        if (std::find(package.elements.begin(), package.elements.end(), name) !=
            package.elements.end())
            return package.package;
    return {};
}

std::string PackageForDecoder(const std::vector<DecoderPackage>& packages,
                              const ElementPresent& present, const GstCaps* caps,
                              std::string_view parser, std::string_view broken) {
    const bool parsersCount = ParsersEndChain(caps);
    std::string best;
    bool bestWhole = false;
    for (const DecoderPackage& package : packages) {
        // A package whose decoder for it cannot start brings nothing.
        if (std::any_of(package.elements.begin(), package.elements.end(),
                        [&](const std::string& e) { return ListsName(broken, e); }))
            continue;
        if (!BringsDecoder(package, present, parsersCount)) continue;
        const CapsPtr decodes(gst_caps_from_string(package.decoderCaps.c_str()));
        if (!decodes || !gst_caps_can_intersect(caps, decodes.get())) continue;
        if (best.empty() || PackageRank(package.package) < PackageRank(best)) {
            best = package.package;
            bestWhole = gst_caps_is_subset(caps, decodes.get()) != 0;
        }
    }
    if (best.empty() || bestWhole) return best;
    const std::string more = PackageForElement(packages, present, parser);
    return more.empty() || more == best ? best : best + " " + more;
}

}  // namespace fennix::codecs
