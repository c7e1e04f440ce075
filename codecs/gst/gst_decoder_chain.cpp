#include "codecs/gst/gst_decoder_chain.h"

#include <algorithm>
#include <memory>

#include "codecs/knowledge/codec_knowledge.h"

namespace fennix::codecs {

namespace {

// decodebin stops at a few parsers in a row; so do we, and never loops.
constexpr std::size_t kMaxParsers = 3;

struct CapsDeleter {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using CapsPtr = std::unique_ptr<GstCaps, CapsDeleter>;

bool IsDecoder(GstElementFactory* factory) {
    return gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER) != 0;
}

bool IsParser(GstElementFactory* factory) {
    return gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_PARSER) != 0;
}

Decoder Describe(GstElementFactory* factory) {
    auto* feature = GST_PLUGIN_FEATURE(factory);
    Decoder decoder;
    decoder.element = gst_plugin_feature_get_name(feature);
    if (const gchar* plugin = gst_plugin_feature_get_plugin_name(feature)) decoder.plugin = plugin;
    if (GstPlugin* plugin = gst_plugin_feature_get_plugin(feature)) {
        if (const gchar* source = gst_plugin_get_source(plugin)) decoder.source = source;
        gst_object_unref(plugin);
    }
    return decoder;
}

// The caps a parser hands on: what its source templates allow, keeping
// the stream's own fields where it passes them through.
CapsPtr ParsedCaps(GstElementFactory* parser, const GstCaps* caps) {
    CapsPtr templates(gst_caps_new_empty());
    for (const GList* item = gst_element_factory_get_static_pad_templates(parser); item != nullptr;
         item = item->next) {
        auto* pad = static_cast<GstStaticPadTemplate*>(item->data);
        if (pad->direction != GST_PAD_SRC) continue;
        templates.reset(
            gst_caps_merge(templates.release(), gst_static_caps_get(&pad->static_caps)));
    }
    CapsPtr passed(gst_caps_intersect(templates.get(), const_cast<GstCaps*>(caps)));
    if (!gst_caps_is_empty(passed.get())) return passed;
    return templates;
}

// The forms a parser converts the stream into when what follows asks for
// them (decodebin answers its caps query with what the next elements take):
// its output templates' stream formats and alignments, with the stream's
// other fields kept. A new reference, empty when it converts nothing.
GstCaps* ConvertedCaps(GstElementFactory* parser, const GstCaps* caps) {
    static const char* const kConverted[] = {"stream-format", "alignment"};
    GstCaps* out = gst_caps_new_empty();
    if (gst_caps_get_size(caps) == 0) return out;
    const GstStructure* stream = gst_caps_get_structure(caps, 0);
    for (const GList* item = gst_element_factory_get_static_pad_templates(parser); item != nullptr;
         item = item->next) {
        auto* pad = static_cast<GstStaticPadTemplate*>(item->data);
        if (pad->direction != GST_PAD_SRC) continue;
        const CapsPtr templates(gst_static_caps_get(&pad->static_caps));
        for (guint i = 0; i < gst_caps_get_size(templates.get()); ++i) {
            const GstStructure* form = gst_caps_get_structure(templates.get(), i);
            if (!gst_structure_has_name(form, gst_structure_get_name(stream))) continue;
            GstStructure* converted = gst_structure_copy(stream);
            bool changes = false;
            for (const char* field : kConverted) {
                const GValue* offered = gst_structure_get_value(form, field);
                if (offered == nullptr) continue;
                const GValue* had = gst_structure_get_value(stream, field);
                changes = changes || had == nullptr || gst_value_compare(had, offered) != 0;
                gst_structure_set_value(converted, field, offered);
            }
            if (changes)
                out = gst_caps_merge_structure(out, converted);
            else
                gst_structure_free(converted);
        }
    }
    return out;
}

// What a parser leaves open it settles from the stream itself, which is of
// the codec's own form where that meets its output; a new reference.
GstCaps* SettledOn(const GstCaps* open, const GstCaps* form) {
    if (form != nullptr) {
        GstCaps* met = gst_caps_intersect(const_cast<GstCaps*>(open), const_cast<GstCaps*>(form));
        if (!gst_caps_is_empty(met)) return met;
        gst_caps_unref(met);
    }
    return gst_caps_copy(open);
}

}  // namespace

DecoderChains::~DecoderChains() {
    if (m_factories != nullptr) gst_plugin_feature_list_free(m_factories);
}

void DecoderChains::Refresh() {
    const guint32 cookie = gst_registry_get_feature_list_cookie(gst_registry_get());
    if (m_factories != nullptr && cookie == m_cookie) return;
    if (m_factories != nullptr) gst_plugin_feature_list_free(m_factories);
    m_factories = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_PARSER, GST_RANK_MARGINAL);
    m_factories = g_list_sort(m_factories, gst_plugin_feature_rank_compare_func);
    m_cookie = cookie;
}

namespace {

// Caps a player takes as they are: decodebin's final raw forms.
bool IsFinal(const GstCaps* caps) {
    if (gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return false;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const std::string_view media = gst_structure_get_name(gst_caps_get_structure(caps, i));
        if (media != "video/x-raw" && media != "audio/x-raw" && media != "text/x-raw") return false;
    }
    return true;
}

}  // namespace

void DecoderChains::Walk(const GstCaps* caps, std::vector<std::string>& parsers,
                         std::string_view broken, const GstCaps* form, std::vector<Decoder>& out) {
    // A parser that hands on raw data (subtitle markup made plain text) ends
    // the chain itself: it stands for the decoder.
    if (!parsers.empty() && IsFinal(caps)) {
        GstPluginFeature* last = gst_registry_find_feature(
            gst_registry_get(), parsers.back().c_str(), GST_TYPE_ELEMENT_FACTORY);
        if (last == nullptr) return;
        Decoder decoder = Describe(GST_ELEMENT_FACTORY(last));
        gst_object_unref(last);
        for (std::size_t i = 0; i + 1 < parsers.size(); ++i)
            decoder.parser += (decoder.parser.empty() ? "" : " ") + parsers[i];
        const bool listed = std::any_of(
            out.begin(), out.end(), [&](const Decoder& d) { return d.element == decoder.element; });
        if (!listed) out.push_back(std::move(decoder));
        return;
    }
    // As decodebin: a fixed stream format must fit a template whole; a
    // parser's open output needs only to meet one.
    GList* fitting =
        gst_element_factory_list_filter(m_factories, caps, GST_PAD_SINK, gst_caps_is_fixed(caps));
    for (GList* item = fitting; item != nullptr; item = item->next) {
        auto* factory = static_cast<GstElementFactory*>(item->data);
        if (IsDecoder(factory)) {
            Decoder decoder = Describe(factory);
            if (ListsName(broken, decoder.element)) continue;
            for (const std::string& parser : parsers)
                decoder.parser += (decoder.parser.empty() ? "" : " ") + parser;
            const bool listed = std::any_of(out.begin(), out.end(), [&](const Decoder& d) {
                return d.element == decoder.element;
            });
            if (!listed) out.push_back(std::move(decoder));
            continue;
        }
        const std::string name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        if (!IsParser(factory) || parsers.size() >= kMaxParsers ||
            std::find(parsers.begin(), parsers.end(), name) != parsers.end())
            continue;
        // A parser keeps what it is given and settles the rest on its first
        // choice; only when no decoder takes that is any form it offers
        // tried, and then the stream formats it converts into.
        const CapsPtr open = ParsedCaps(factory, caps);
        const CapsPtr settled(gst_caps_fixate(SettledOn(open.get(), form)));
        parsers.push_back(name);
        const std::size_t before = out.size();
        Walk(settled.get(), parsers, broken, form, out);
        if (out.size() == before) Walk(open.get(), parsers, broken, form, out);
        if (out.size() == before) {
            const CapsPtr converted(ConvertedCaps(factory, settled.get()));
            if (!gst_caps_is_empty(converted.get()))
                Walk(converted.get(), parsers, broken, form, out);
        }
        parsers.pop_back();
    }
    gst_plugin_feature_list_free(fitting);
}

bool DecoderChains::AnyDecoderIntersects(const GstCaps* caps) const {
    // The parser would convert the stream format, so it does not count.
    const CapsPtr anyForm(gst_caps_copy(caps));
    for (guint i = 0; i < gst_caps_get_size(anyForm.get()); ++i)
        gst_structure_remove_fields(gst_caps_get_structure(anyForm.get(), i), "stream-format",
                                    "alignment", nullptr);
    GList* meeting =
        gst_element_factory_list_filter(m_factories, anyForm.get(), GST_PAD_SINK, FALSE);
    bool any = false;
    for (GList* item = meeting; item != nullptr && !any; item = item->next)
        any = IsDecoder(static_cast<GstElementFactory*>(item->data));
    gst_plugin_feature_list_free(meeting);
    return any;
}

ChainAnswer DecoderChains::Find(const GstCaps* caps, std::string_view parser,
                                std::string_view broken, const GstCaps* form) {
    Refresh();
    ChainAnswer answer;
    std::vector<std::string> parsers;
    Walk(caps, parsers, broken, form, answer.decoders);
    if (!answer.decoders.empty()) return answer;
    answer.missing = Missing::kDecoder;
    if (!parser.empty() && AnyDecoderIntersects(caps)) {
        const std::string name(parser);
        GstPluginFeature* found =
            gst_registry_find_feature(gst_registry_get(), name.c_str(), GST_TYPE_ELEMENT_FACTORY);
        if (found == nullptr) {
            answer.missing = Missing::kParser;
            answer.missingParser = name;
        } else {
            gst_object_unref(found);
        }
    }
    return answer;
}

}  // namespace fennix::codecs
