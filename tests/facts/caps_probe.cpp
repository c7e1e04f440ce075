// Opens each FILE and asks the GStreamer registry about its first stream,
// printing FILE<TAB>decoders (comma-separated)<TAB>the note on decoders its
// profile keeps out; run by a test under a plugin set of its own.
#include <cstdio>
#include <string>

#include "codecs/gst/gst_codec_registry.h"
#include "streams/media_file.h"

int main(int argc, char** argv) {
    const auto registry = fennix::codecs::CreateGstCodecRegistry();
    if (!registry) return 2;
    for (int i = 1; i < argc; ++i) {
        fennix::MediaFile file;
        if (file.Open(argv[i]) != fennix::ReadStatus::kOk || file.StreamCount() == 0) return 1;
        const fennix::codecs::CodecInfo info = registry->Describe(*file.GetStream(0));
        std::string decoders;
        for (const auto& d : info.decoders) decoders += (decoders.empty() ? "" : ",") + d.element;
        std::printf("%s\t%s\t%s\n", argv[i], decoders.c_str(), info.excludedNote.c_str());
    }
    return 0;
}
