// The decoder chains a player's decodebin would build for a stream's caps,
// found through the plugin registry alone (nothing is decoded): parsers
// where the caps are not yet in a decoder's form, then a decoder whose sink
// template the caps are a subset of, best rank first.
#pragma once

#include <gst/gst.h>

#include <string>
#include <string_view>
#include <vector>

#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

struct ChainAnswer {
    std::vector<Decoder> decoders;  // each chain's decoder, with the parser it needs
    Missing missing = Missing::kNothing;
    std::string missingParser;  // the parser to install when missing is kParser
};

class DecoderChains {
public:
    DecoderChains() = default;
    ~DecoderChains();
    DecoderChains(const DecoderChains&) = delete;
    DecoderChains& operator=(const DecoderChains&) = delete;

    // `parser`: the table's parser for the codec, named when a decoder is
    // here but no installed parser brings the stream into its form;
    // `broken`: blank-separated decoders that cannot start on it; `form`:
    // the codec's own caps, on which a parser settles what it leaves open
    // (an MP3 stream's layer), or null.
    ChainAnswer Find(const GstCaps* caps, std::string_view parser, std::string_view broken = {},
                     const GstCaps* form = nullptr);

private:
    void Refresh();
    void Walk(const GstCaps* caps, std::vector<std::string>& parsers, std::string_view broken,
              const GstCaps* form, std::vector<Decoder>& out);
    bool AnyDecoderIntersects(const GstCaps* caps) const;

    GList* m_factories = nullptr;  // decoders and parsers, best rank first
    guint32 m_cookie = 0;
};

}  // namespace fennix::codecs
