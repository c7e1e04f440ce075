// What `--long` adds to a listing: per stream the format code, the codec's
// name and the decoder, as three more line fields and as a JSON "codec" object.
#pragma once

#include <string>
#include <vector>

#include "codecs/codec_registry.h"
#include "streams/avi_file.h"
#include "streams/stream_table.h"

namespace fennix::lister {

// The decoder field: the best installed decoder's element, "none needed",
// or "missing" and, after a blank, the package that would bring one.
std::string DecoderField(const codecs::CodecInfo& info);

// "<TAB>code<TAB>name<TAB>decoder" for one stream; `info` is null when no
// registry could be loaded, which leaves name and decoder empty.
std::string LongLineFields(const AviStreamInfo& stream, const codecs::CodecInfo* info);

// `"codec": {"name", "decoders", "needs_decoder", "package"}`; null `info`
// gives `"codec": null`.
std::string CodecJsonMember(const codecs::CodecInfo* info);

// The codec answers for the streams that the table's rows show, in order;
// empty when `registry` is null or the file did not open.
std::vector<codecs::CodecInfo> DescribeStreams(const AviFile& file, const StreamTable& table,
                                               codecs::CodecRegistry* registry);

// Per row of `table`, the --long line fields and the JSON members, from the
// answers DescribeStreams gave (empty: no registry); rows without a stream
// get empty fields, so that every line has the same count.
std::vector<std::string> LongRowFields(const AviFile& file, const StreamTable& table,
                                       const std::vector<codecs::CodecInfo>& infos);
std::vector<std::string> LongJsonMembers(const StreamTable& table,
                                         const std::vector<codecs::CodecInfo>& infos);

}  // namespace fennix::lister
