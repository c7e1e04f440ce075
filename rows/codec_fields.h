// What `--long` adds to a listing: per stream the format code, the codec's
// name and the decoder, as three more line fields and as a JSON "codec" object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codecs/registry/codec_registry.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"

namespace fennix::lister {

// The decoder field: the best installed decoder's element, "none needed",
// or "missing" and, after a blank, the package that would bring one.
std::string DecoderField(const codecs::CodecInfo& info);

// "<TAB>code<TAB>name<TAB>decoder" for one stream; `info` is null when no
// registry could be loaded, which leaves name and decoder empty.
std::string LongLineFields(const StreamInfo& stream, const codecs::CodecInfo* info);

// `"codec": {"name", "decoders", "needs_decoder", "package", "plays_here", "id"}`
// (id: the knowledge table's);
// null `info` gives `"codec": null`; decoders and plays_here are null when
// the decoders could not be searched.
std::string CodecJsonMember(const codecs::CodecInfo* info);

// The codec answers for `streams`, in order; empty when `registry` is null.
std::vector<codecs::CodecInfo> DescribeStreams(const std::vector<StreamInfo>& streams,
                                               codecs::CodecRegistry* registry);

// The system's codec registry, loaded at the first Get() only, so that a run
// without --long never loads a codec library. Says once on standard error
// when it cannot be loaded, or (ReportProblem) when its decoders cannot be
// searched.
class LazyCodecRegistry {
public:
    codecs::CodecRegistry* Get();
    void ReportProblem();

private:
    bool m_tried = false;
    bool m_reported = false;
    std::unique_ptr<codecs::CodecRegistry> m_registry;
};

}  // namespace fennix::lister
