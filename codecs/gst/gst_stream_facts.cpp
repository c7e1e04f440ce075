/*
 * Writes a stream's profile, level, tier, chroma format and bit depth into its caps, and explains
 * in a sentence why installed decoders drop out once those fields are there. Both halves start
 * from the same StreamInfo: AddStreamFacts narrows the caps, and ExcludedDecoderNote compares the
 * caps before and after that narrowing. The note needs the plain caps as well, so a caller has to
 * keep them apart from the enriched ones.
 */
#include "codecs/gst/gst_stream_facts.h"

#include <algorithm>
#include <cstring>

#include "codecs/facts/caps_fields.h"
#include "codecs/facts/track_facts.h"

namespace fennix::codecs {

namespace {

// A sink template's "profile" values for `media`: a string or a list of them.
std::vector<std::string> TemplateProfiles(GstElementFactory* factory, const char* media) {
    std::vector<std::string> out;
    for (const GList* item = gst_element_factory_get_static_pad_templates(factory); item != nullptr;
         item = item->next) {
        auto* pad = static_cast<GstStaticPadTemplate*>(item->data);
        if (pad->direction != GST_PAD_SINK) continue;
        GstCaps* caps = gst_static_caps_get(&pad->static_caps);
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            const GstStructure* s = gst_caps_get_structure(caps, i);
            if (std::strcmp(gst_structure_get_name(s), media) != 0) continue;
            const GValue* value = gst_structure_get_value(s, "profile");
            if (value == nullptr) continue;
            // The string belongs to the caps, so it is copied into the result before they are
            // released below. A template with no profile field adds nothing, which the note later
            // words as "does not take it".
            if (G_VALUE_HOLDS_STRING(value)) out.emplace_back(g_value_get_string(value));
            if (GST_VALUE_HOLDS_LIST(value))
                for (guint k = 0; k < gst_value_list_get_size(value); ++k) {
                    const GValue* one = gst_value_list_get_value(value, k);
                    if (G_VALUE_HOLDS_STRING(one)) out.emplace_back(g_value_get_string(one));
                }
        }
        gst_caps_unref(caps);
    }
    return out;
}

// Three words a, b, c become "a, b and c", two become "a and b". The first-word test comes before
// the last-word test, so a single word gets no "and".
std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    return out;
}

}  // namespace

// The pointer is taken by reference because making caps writable gives up the old reference and
// may return a copy; the caller must go on with the new one.
void AddStreamFacts(GstCaps*& caps, const StreamInfo& stream) {
    if (caps == nullptr) return;
    const facts::CapsFields f = facts::CapsFieldsOf(stream);
    if (f.Empty() && f.bitDepthLuma == 0) return;
    caps = gst_caps_make_writable(caps);
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure* s = gst_caps_get_structure(caps, i);
        if (!f.profile.empty())
            gst_structure_set(s, "profile", G_TYPE_STRING, f.profile.c_str(), nullptr);
        if (!f.level.empty())
            gst_structure_set(s, "level", G_TYPE_STRING, f.level.c_str(), nullptr);
        if (!f.tier.empty()) gst_structure_set(s, "tier", G_TYPE_STRING, f.tier.c_str(), nullptr);
        if (!f.chromaFormat.empty())
            gst_structure_set(s, "chroma-format", G_TYPE_STRING, f.chromaFormat.c_str(), nullptr);
        // Luma decides for both depths: at 0 neither field is written.
        if (f.bitDepthLuma != 0)
            gst_structure_set(s, "bit-depth-luma", G_TYPE_UINT, f.bitDepthLuma, "bit-depth-chroma",
                              G_TYPE_UINT, f.bitDepthChroma, nullptr);
    }
}

std::string ExcludedDecoderNote(const std::vector<Decoder>& with, const GstCaps* plain,
                                const GstCaps* withFacts, const StreamInfo& stream) {
    // Empty and ANY caps hold no structure, so reading structure 0 for the media name needs this
    // check first.
    if (plain == nullptr || gst_caps_is_empty(plain) || gst_caps_is_any(plain)) return {};
    const char* media = gst_structure_get_name(gst_caps_get_structure(plain, 0));
    const facts::StreamFacts facts = facts::FactsOf(stream);
    if (!facts.video) return {};
    // Completes "this stream is ...": "High at level 4.1", or "of another profile at level 4.1"
    // when the profile has no name.
    std::string streamIs =
        facts.video->profileName.empty() ? "of another profile" : facts.video->profileName;
    if (!facts.video->levelText.empty()) streamIs += " at level " + facts.video->levelText;
    GList* decoders =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    decoders = g_list_sort(decoders, gst_plugin_feature_rank_compare_func);
    // FALSE asks only that a template intersect the plain caps, not contain them whole. The filter
    // keeps the rank order, so the note names the best-ranked decoder first.
    GList* meeting = gst_element_factory_list_filter(decoders, plain, GST_PAD_SINK, FALSE);
    std::string out;
    for (GList* item = meeting; item != nullptr; item = item->next) {
        auto* factory = static_cast<GstElementFactory*>(item->data);
        const std::string name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        if (std::any_of(with.begin(), with.end(),
                        [&](const Decoder& w) { return w.element == name; }))
            continue;
        // Kept out by the facts themselves, not by a form a parser would bring.
        if (gst_element_factory_can_sink_any_caps(factory, withFacts)) continue;
        const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        const bool hardware = klass != nullptr && std::strstr(klass, "Hardware") != nullptr;
        const std::vector<std::string> profiles = TemplateProfiles(factory, media);
        out += out.empty() ? "the installed " : "; the installed ";
        out += std::string(hardware ? "hardware decoder " : "decoder ") + name;
        // Templates listing main and high give "takes main and high profiles"; a single main gives
        // "takes main profile".
        out += profiles.empty() ? " does not take it"
                                : " takes " + Joined(profiles) +
                                      (profiles.size() == 1 ? " profile" : " profiles");
    }
    // Each list holds its own references to the factories, so both are freed.
    gst_plugin_feature_list_free(meeting);
    gst_plugin_feature_list_free(decoders);
    if (out.empty()) return {};
    return out + "; this stream is " + streamIs;
}

}  // namespace fennix::codecs
