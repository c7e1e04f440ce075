// Opens each FILE and asks the GStreamer registry about its first stream,
// printing FILE<TAB>decoders (comma-separated)<TAB>the note on decoders its
// profile keeps out; run by a test under a plugin set of its own. With
// --cached first, the answers go through the answer cache as the programs'
// do, kept in $XDG_CACHE_HOME/fennix between runs.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "codecs/cache/cached_codec_registry.h"
#include "codecs/cache/system_identity.h"
#include "codecs/gst/gst_codec_registry.h"
#include "streams/media_file.h"

int main(int argc, char** argv) {
    namespace codecs = fennix::codecs;
    int first = 1;
    std::unique_ptr<codecs::CodecRegistry> registry;
    if (argc > 1 && std::strcmp(argv[1], "--cached") == 0) {
        first = 2;
        const std::string self = argv[0];
        registry = std::make_unique<codecs::CachedCodecRegistry>(
            [] {
                return fennix::Result<std::unique_ptr<codecs::CodecRegistry>>(
                    codecs::CreateGstCodecRegistry());
            },
            [self] { return codecs::CodecRegistryKey(self); }, "codec-answers");
    } else {
        registry = codecs::CreateGstCodecRegistry();
    }
    if (!registry) return 2;
    for (int i = first; i < argc; ++i) {
        fennix::MediaFile file;
        if (file.Open(argv[i]) != fennix::ReadStatus::kOk || file.StreamCount() == 0) return 1;
        const codecs::CodecInfo info = registry->Describe(*file.GetStream(0));
        std::string decoders;
        for (const auto& d : info.decoders) decoders += (decoders.empty() ? "" : ",") + d.element;
        std::printf("%s\t%s\t%s\n", argv[i], decoders.c_str(), info.excludedNote.c_str());
    }
    return 0;
}
