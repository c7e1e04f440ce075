// A GStreamer plugin for the tests only: a "hardware" H.264 decoder whose
// sink template, like those of the VA, V4L2 and NVDEC decoders, lists the
// profiles it takes (Constrained Baseline, Baseline, Main, High) and no
// others. It decodes nothing; decodebin choosing it or not is the point.
#include <gst/gst.h>

namespace {

struct ProfileLimitedDec {
    GstElement parent;
};
struct ProfileLimitedDecClass {
    GstElementClass parent;
};

GstStaticPadTemplate kSink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(
        "video/x-h264, profile=(string){ constrained-baseline, baseline, main, high }"));
GstStaticPadTemplate kSrc =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

G_DEFINE_TYPE(ProfileLimitedDec, profile_limited_dec, GST_TYPE_ELEMENT)

void profile_limited_dec_class_init(ProfileLimitedDecClass* klass) {
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &kSink);
    gst_element_class_add_static_pad_template(element, &kSrc);
    gst_element_class_set_static_metadata(
        element, "Profile-limited H.264 decoder", "Codec/Decoder/Video/Hardware",
        "Takes four H.264 profiles, for the tests", "fennix-tests");
}

// Any data ends the pipeline with an error, so that a test's pipeline stops at once.
GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    (void)pad;
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(parent, STREAM, DECODE, ("decodes nothing"), (nullptr));
    return GST_FLOW_ERROR;
}

void profile_limited_dec_init(ProfileLimitedDec* self) {
    auto* element = GST_ELEMENT(self);
    GstPad* sink = gst_pad_new_from_static_template(&kSink, "sink");
    gst_pad_set_chain_function(sink, Chain);
    gst_element_add_pad(element, sink);
    gst_element_add_pad(element, gst_pad_new_from_static_template(&kSrc, "src"));
}

gboolean Init(GstPlugin* plugin) {
    return gst_element_register(plugin, "fennixtesth264dec", GST_RANK_PRIMARY + 10,
                                profile_limited_dec_get_type());
}

}  // namespace

#define PACKAGE "fennix-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, profilelimited,
                  "A decoder that takes four H.264 profiles", Init, "1.0", "LGPL", "fennix-tests",
                  "https://example.invalid/")
