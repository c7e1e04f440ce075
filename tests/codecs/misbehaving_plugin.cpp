// A GStreamer plugin for the tests only. While the registry is built it does
// what FENNIX_PLUGIN_MISBEHAVES says: "print" writes to standard output and
// standard error, "crash" dies of SIGSEGV, "hang" does not return for a minute.
#include <gst/gst.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

gboolean Init(GstPlugin*) {
    const char* what = std::getenv("FENNIX_PLUGIN_MISBEHAVES");
    if (what == nullptr) return FALSE;
    const std::string_view mode = what;
    if (mode == "print") {
        std::printf("NOISE ON STDOUT\n");
        std::fflush(stdout);
        std::fprintf(stderr, "NOISE ON STDERR\n");
    } else if (mode == "crash") {
        (void)::raise(SIGSEGV);
    } else if (mode == "hang") {
        (void)::sleep(60);
    }
    return FALSE;
}

}  // namespace

#define PACKAGE "fennix-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, misbehaving, "Misbehaves for the tests",
                  Init, "1.0", "LGPL", "fennix-tests", "https://example.invalid/")
