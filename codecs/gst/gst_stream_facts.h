// The stream's facts in its caps, as a player's parser sets them before a
// decoder is chosen, and the words for a decoder they keep out: a hardware
// decoder declares the profiles it takes, and one that takes the format but
// not this stream's profile does not play it.
#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

#include "codecs/registry/codec_registry.h"
#include "streams/media_file.h"

namespace fennix::codecs {

// Adds profile, level, tier, chroma-format and bit-depth-luma/-chroma to
// each structure of `caps` (made writable, so it may be replaced); nothing
// when the stream's configuration says none of them.
void AddStreamFacts(GstCaps*& caps, const StreamInfo& stream);

// "the installed hardware decoder vah264dec takes constrained-baseline,
// baseline, main and high profiles; this stream is High 10 at level 4.1":
// for each installed decoder, other than those of `with`, whose sink
// template meets `plain` (the caps before the facts were added) but not
// `withFacts`; "" when there is none.
std::string ExcludedDecoderNote(const std::vector<Decoder>& with, const GstCaps* plain,
                                const GstCaps* withFacts, const StreamInfo& stream);

}  // namespace fennix::codecs
