// The Windows codec registry against the real registries of the system it
// runs on: under Wine, its own Video for Windows and ACM codecs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "codecs/registry/codec_registry.h"
#include "sample/avi_builder.h"
#include "streams/stream_format.h"

namespace fennix {
namespace {

using fixtures::FourCc;

// Brings names to lower case for the word searches below. The lambda takes unsigned char because
// std::tolower is undefined for negative values, which a plain char above 127 can be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The handler goes into the stream's header field while the compression or format tag sits inside
// `strf`, so a test can make the two disagree.
StreamInfo Stream(std::uint32_t type, std::uint32_t handler, fixtures::Bytes strf) {
    StreamInfo stream;
    stream.fccType = type;
    stream.fccHandler = handler;
    // Read before the move: once `strf` has been given away, its size can no longer be relied on.
    const auto size = static_cast<std::uint32_t>(strf.size());
    stream.format = ParseStreamFormat(type, std::move(strf), size);
    return stream;
}

// The image size follows from the fixed 64 by 48 frame: at 24 bits it is 64 * 48 * 24 / 8 = 9216
// bytes.
StreamInfo Video(const char* handler, std::uint32_t compression, std::uint16_t bits) {
    return Stream(FourCc("vids"), FourCc(handler),
                  fixtures::BitmapInfo({.compression = compression,
                                        .width = 64,
                                        .height = 48,
                                        .bitCount = bits,
                                        .imageSize = 64u * 48u * bits / 8u}));
}

// Everything but the tag and the extra bytes stays that of 16-bit mono PCM (8000 samples of 2
// bytes make 16000 bytes a second), even for compressed formats. What tells the audio cases apart
// is therefore the tag, or the subformat in the extra bytes.
StreamInfo Audio(std::uint16_t tag, fixtures::Bytes extra = {}) {
    return Stream(FourCc("auds"), 0,
                  fixtures::WaveFormat({.formatTag = tag,
                                        .channels = 1,
                                        .samplesPerSec = 8000,
                                        .avgBytesPerSec = 16000,
                                        .blockAlign = 2,
                                        .bitsPerSample = 16,
                                        .extra = std::move(extra)}));
}

// Goes with tag 0xFFFE, where the real format is named by the subformat GUID and not by the tag.
fixtures::Bytes Extension(std::array<std::uint8_t, 16> subFormat) {
    return fixtures::WaveExtension(
        {.validBitsPerSample = 16, .channelMask = 4, .subFormat = subFormat});
}

// Three verdicts: a decoder is needed and present, none is needed, or one is needed and nothing is
// known of the format.
enum class Expect { kDecodable, kRaw, kUnknown };

struct Case {
    const char* label;
    StreamInfo stream;
    Expect expect;
    // Searched for in the lowered name, so a capital letter here could never match. An empty word
    // is found in any string, even an empty one.
    const char* nameHas;  // a word the codec's name must hold, lower case; "" for any
};

class Win32CodecsTest : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test's body, so the tests can use
    // `registry` without checking it again. The call's success and the pointer it yields are
    // checked apart.
    void SetUp() override {
        auto made = codecs::CreateSystemCodecRegistry();
        ASSERT_TRUE(made) << made.Message();
        registry = std::move(*made);
        ASSERT_NE(registry, nullptr);
    }
    std::unique_ptr<codecs::CodecRegistry> registry;
};

TEST_F(Win32CodecsTest, NamesDecodersAndRawFormatsFromTheSystemRegistries) {
    // This GUID does not have the standard base, so no format tag can be read out of it. It must
    // end as unknown, while the standard subformat 1 under the same tag 0xFFFE ends as raw, like
    // plain PCM.
    const std::array<std::uint8_t, 16> foreign = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                                  0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
    const Case cases[] = {
        {"Cinepak", Video("cvid", FourCc("cvid"), 24), Expect::kDecodable, "cinepak"},
        {"MS Video 1", Video("MSVC", FourCc("MSVC"), 16), Expect::kDecodable, "video 1"},
        {"MS Video 1 as CRAM", Video("CRAM", FourCc("CRAM"), 16), Expect::kDecodable, "video 1"},
        // Run-length frames carry BI_RLE8 (1), not a FourCC.
        {"MS RLE", Video("mrle", 1, 8), Expect::kDecodable, "rle"},
        {"RGB", Video("DIB ", 0, 24), Expect::kRaw, ""},
        {"bit fields", Video("", 3, 16), Expect::kRaw, ""},
        // Known to Media Foundation alone.
        {"H.264", Video("H264", FourCc("H264"), 24), Expect::kDecodable, "h.264"},
        {"unknown FourCC", Video("QQZZ", FourCc("QQZZ"), 24), Expect::kUnknown, ""},
        {"MS ADPCM", Audio(0x0002), Expect::kDecodable, "adpcm"},
        {"IMA ADPCM", Audio(0x0011), Expect::kDecodable, "adpcm"},
        {"GSM 6.10", Audio(0x0031), Expect::kDecodable, "gsm"},
        {"MPEG layer-3", Audio(0x0055), Expect::kDecodable, ""},
        {"WMA 2", Audio(0x0161), Expect::kDecodable, "windows media audio"},
        {"AAC", Audio(0x00FF), Expect::kDecodable, "aac"},
        {"PCM", Audio(0x0001), Expect::kRaw, ""},
        {"IEEE float", Audio(0x0003), Expect::kRaw, ""},
        {"extensible PCM", Audio(0xFFFE, Extension(fixtures::StandardSubFormat(1))), Expect::kRaw,
         ""},
        {"extensible, foreign GUID", Audio(0xFFFE, Extension(foreign)), Expect::kUnknown, ""},
        {"unknown tag", Audio(0x7E57), Expect::kUnknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const codecs::CodecInfo info = registry->Describe(c.stream);
        // These hold for every verdict, the unknown formats included: no package is ever named
        // here.
        EXPECT_FALSE(info.canInstall);
        EXPECT_EQ(info.package, "");
        EXPECT_NE(Lower(info.name).find(c.nameHas), std::string::npos) << info.name;
        switch (c.expect) {
            case Expect::kDecodable:
                EXPECT_TRUE(info.Playable()) << info.name;
                EXPECT_TRUE(info.needsDecoder);
                // A playable format is allowed to list no decoder, so front() needs this guard.
                // When one is listed, it must have a name.
                if (!info.decoders.empty()) {
                    EXPECT_NE(info.decoders.front().element, "");
                }
                break;
            case Expect::kRaw:
                // Raw formats are known although their decoder list is empty, because nothing has
                // to decode them.
                EXPECT_TRUE(info.Known());
                EXPECT_FALSE(info.needsDecoder);
                EXPECT_TRUE(info.decoders.empty());
                break;
            case Expect::kUnknown:
                EXPECT_FALSE(info.Known()) << info.name;
                // This is what separates unknown from raw: both have an empty list, but here a
                // decoder is still wanted.
                EXPECT_TRUE(info.needsDecoder);
                EXPECT_TRUE(info.decoders.empty());
                break;
        }
    }
}

// A handler code that names another codec than the frames' compression.
TEST_F(Win32CodecsTest, NamesAHandlerThatDiffersFromTheCompression) {
    // The frames' compression decides the codec's name, and the handler is reported beside it only
    // when it names another codec. Here MSVC frames give "video 1" as the name, and the cvid
    // handler gives "cinepak" as handlerName.
    const codecs::CodecInfo differs = registry->Describe(Video("cvid", FourCc("MSVC"), 16));
    EXPECT_NE(Lower(differs.name).find("video 1"), std::string::npos) << differs.name;
    EXPECT_NE(Lower(differs.handlerName).find("cinepak"), std::string::npos) << differs.handlerName;

    // The same code in another case, and a driver's second code, name no other codec.
    EXPECT_EQ(registry->Describe(Video("CVID", FourCc("cvid"), 24)).handlerName, "");
    EXPECT_EQ(registry->Describe(Video("CRAM", FourCc("MSVC"), 16)).handlerName, "");
}

// Each registry's decoder by its whole name, not a short name cut at 16
// characters ("Cinepak Video c"), with the registry it came from.
TEST_F(Win32CodecsTest, NamesDecodersWhole) {
    struct Named {
        const char* label;
        StreamInfo stream;
        const char* source;
        const char* whole;  // as Wine's codec describes itself
    };
    const Named cases[] = {
        {"Cinepak", Video("cvid", FourCc("cvid"), 24), "Video for Windows", "Cinepak Video codec"},
        {"MS Video 1", Video("MSVC", FourCc("MSVC"), 16), "Video for Windows",
         "Wine Video 1 video codec"},
        {"MS ADPCM", Audio(0x0002), "ACM", "Wine MS ADPCM converter"},
    };
    for (const Named& c : cases) {
        SCOPED_TRACE(c.label);
        const codecs::CodecInfo info = registry->Describe(c.stream);
        // Looked up by its source, since a format may have decoders from several registries and
        // their order is not what this test is about.
        const auto found =
            std::find_if(info.decoders.begin(), info.decoders.end(),
                         [&](const codecs::Decoder& d) { return d.plugin == c.source; });
        // Ends the test when that registry offered nothing, because `found` would then be the end
        // iterator, which must not be read.
        ASSERT_NE(found, info.decoders.end());
        // The whole name must match, not just a word of it: "Cinepak Video codec" has 19
        // characters, so a name cut at 16 fails.
        EXPECT_EQ(found->element, c.whole);
    }
}

// Windows has no installer for codecs: nothing is offered and nothing starts.
TEST_F(Win32CodecsTest, OffersNoInstaller) {
    // An unknown format is the one for which an installer would be offered if there were any.
    const codecs::CodecInfo info = registry->Describe(Video("QQZZ", FourCc("QQZZ"), 24));
    bool called = false;
    // The refusal is told by the return value alone. The callback must not run as well, or a
    // caller would be given an outcome for a request that never started.
    EXPECT_FALSE(registry->RequestInstall(info, [&](codecs::InstallOutcome) { called = true; }));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace fennix
