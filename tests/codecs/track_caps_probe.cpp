// Prints the caps we make for each track of each FILE, one line a track,
// so that a test can hold them against those the real demuxer prints.
//   track_caps_probe FILE...     FILE<TAB>track index<TAB>caps, "none", or "avi"
//                                for a track that wraps an AVI format
#include <gst/gst.h>

#include <cstdio>
#include <string>

#include "codecs/gst/track_caps.h"
#include "streams/media_file.h"

int main(int argc, char** argv) {
    gst_init(nullptr, nullptr);
    for (int i = 1; i < argc; ++i) {
        fennix::MediaFile file;
        if (file.Open(argv[i]) != fennix::ReadStatus::kOk) {
            std::printf("%s\t-\trefused\n", argv[i]);
            continue;
        }
        for (std::size_t n = 0; n < file.StreamCount(); ++n) {
            const fennix::StreamInfo& stream = *file.GetStream(n);
            // A wrapped AVI format goes through the RIFF library instead.
            if (stream.track && stream.track->wrapsAviFormat) {
                std::printf("%s\t%zu\tavi\n", argv[i], n);
                continue;
            }
            const auto caps = fennix::codecs::MakeTrackCaps(stream);
            gchar* text = caps ? gst_caps_to_string(caps.get()) : nullptr;
            std::printf("%s\t%zu\t%s\n", argv[i], n, text != nullptr ? text : "none");
            g_free(text);
        }
    }
    return 0;
}
