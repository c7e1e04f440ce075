// The census with --long: each format's name and decoder, one row per name
// when one tag carries several codecs, and a "codec" object in JSON.
#include <gtest/gtest.h>

#include "lister/collection_summary.h"

namespace fennix::lister {
namespace {

StreamInfo Audio(std::uint16_t tag) {
    StreamInfo s;
    s.format.kind = FormatKind::kAudio;
    s.format.audio.formatTag = tag;
    return s;
}

// The decoders are left unset, so an answer that needs one is shown as missing, with its package,
// and one that needs none as "none needed".
codecs::CodecInfo Named(std::string name, std::string package, bool needs = true) {
    codecs::CodecInfo info;
    info.name = std::move(name);
    info.package = std::move(package);
    info.needsDecoder = needs;
    return info;
}

TEST(LongSummary, NamesAndDecodersPerFormat) {
    FileListing first;
    first.table.opened = true;
    first.streams = {Audio(0x55), Audio(0xFFFE)};
    FileListing second = first;
    // The same tags in the other order: answers go with streams by position, so MP3 is the first
    // answer for one file and the second for the other, and both must land in one row.
    second.streams = {Audio(0xFFFE), Audio(0x55)};
    // Tag 0xFFFE is PCM 16 here and PCM 24 in the second file, which has to give two rows for the
    // one tag.
    const std::vector<codecs::CodecInfo> firstAnswers = {Named("MP3", "gstreamer1.0-libav"),
                                                         Named("PCM 16", "", false)};
    const std::vector<codecs::CodecInfo> secondAnswers = {Named("PCM 24", "", false),
                                                          Named("MP3", "gstreamer1.0-libav")};
    const std::vector<codecs::CodecInfo> none;
    CollectionSummary summary;
    summary.Add(first, &firstAnswers);
    summary.Add(second, &secondAnswers);
    // A file whose look-up gave nothing (no registry loaded) still counts.
    FileListing third = first;
    third.streams = {Audio(0x55)};
    // An empty list is not the same as no list: the name and decoder columns stay, blank for this
    // stream.
    summary.Add(third, &none);
    // The three 0x0055 streams split by name into one without a name, from the third file, and two
    // of MP3.
    EXPECT_EQ(summary.Text(),
              "Summary: 3 files listed, 0 refused, 0 cut short\n"
              "kind\tcode\tstreams\tfiles\tname\tdecoder\n"
              "audio\t0x0055\t1\t1\t\t\n"
              "audio\t0x0055\t2\t2\tMP3\tmissing gstreamer1.0-libav\n"
              "audio\t0xFFFE\t1\t1\tPCM 16\tnone needed\n"
              "audio\t0xFFFE\t1\t1\tPCM 24\tnone needed\n");
    const std::string json = summary.Json();
    EXPECT_NE(
        json.find(
            R"j("tag": 85, "streams": 2, "files": 2, "codec": {"name": "MP3", )j"
            R"j("decoders": [], "needs_decoder": true, "package": "gstreamer1.0-libav", "plays_here": false, "id": null}})j"),
        std::string::npos)
        << json;
    // JSON gives the tag in decimal, 0x55 as 85, and a stream without an answer has a null codec
    // rather than an empty object.
    EXPECT_NE(json.find(R"j("tag": 85, "streams": 1, "files": 1, "codec": null})j"),
              std::string::npos)
        << json;
}

TEST(LongSummary, WithoutLongTheCensusKeepsItsFourColumns) {
    FileListing listing;
    listing.table.opened = true;
    listing.streams = {Audio(1)};
    CollectionSummary summary;
    // With no list of answers passed, the name and decoder columns are left out altogether, as is
    // the codec key in JSON.
    summary.Add(listing);
    EXPECT_EQ(summary.Text(),
              "Summary: 1 file listed, 0 refused, 0 cut short\n"
              "kind\tcode\tstreams\tfiles\n"
              "audio\t0x0001\t1\t1\n");
    EXPECT_EQ(summary.Json().find("codec"), std::string::npos);
}

}  // namespace
}  // namespace fennix::lister
