// What --long adds to a line and to the JSON, from hand-made codec answers.
#include <gtest/gtest.h>

#include "rows/codec_fields.h"
#include "rows/list_format.h"

namespace fennix::lister {
namespace {

// Checks the codec columns of the long listing and the codec member of the JSON with no registry
// or media file. Small builders make a codec answer and a stream by hand; one table passes each
// pair to both formatters, and a second test compares whole lines. The flags of an answer matter
// as much as its decoder list, because an empty list can mean none needed, missing or not
// searched.
codecs::CodecInfo Info(std::string name, bool needs, std::vector<std::string> decoders,
                       std::string package = "") {
    codecs::CodecInfo info;
    info.name = std::move(name);
    info.needsDecoder = needs;
    for (auto& d : decoders) info.decoders.push_back({d, "plugin", "source"});
    info.package = std::move(package);
    return info;
}

codecs::CodecInfo RawUnread() {
    codecs::CodecInfo info = Info("RGB 16", false, {});
    // needsDecoder stays false, so the text still says "none needed"; this flag alone turns
    // plays_here to false.
    info.rawReadable = false;
    return info;
}

codecs::CodecInfo Unsearched() {
    codecs::CodecInfo info = Info("H.264", true, {});
    // With no search done the empty list proves nothing: the last column stays blank instead of
    // "missing", and the JSON gives null for decoders and plays_here.
    info.searched = false;
    return info;
}

// Both codes are stored whatever the kind, and the kind picks the one shown: characters for video,
// 0x and four hex digits for audio.
StreamInfo Stream(FormatKind kind, std::uint32_t compression, std::uint16_t tag) {
    StreamInfo s;
    s.format.kind = kind;
    s.format.video.compression = compression;
    s.format.audio.formatTag = tag;
    return s;
}

TEST(CodecFields, LineFieldsAndJsonPerAnswer) {
    struct Case {
        const char* what;
        StreamInfo stream;
        std::optional<codecs::CodecInfo> info;
        std::string fields;
        std::string json;
    };
    // A video code is written lowest byte first: 0x34363248 holds 48 32 36 34, which reads H264.
    // The text names just the first decoder, the JSON lists them all. The raw strings need the
    // delimiter j because the quote right after "(MP3)" would end a plain one.
    const Case cases[] = {
        {"installed, best first", Stream(FormatKind::kVideo, 0x34363248, 0),
         Info("H.264", true, {"avdec_h264", "openh264dec"}), "\tH264\tH.264\tavdec_h264",
         R"j("codec": {"name": "H.264", "decoders": ["avdec_h264", "openh264dec"], )j"
         R"j("needs_decoder": true, "package": null, "plays_here": true, "id": null})j"},
        {"raw", Stream(FormatKind::kAudio, 0, 1), Info("PCM", false, {}),
         "\t0x0001\tPCM\tnone needed",
         R"j("codec": {"name": "PCM", "decoders": [], "needs_decoder": false, "package": null, )j"
         R"j("plays_here": true, "id": null})j"},
        {"raw in a layout the reader does not take", Stream(FormatKind::kVideo, 0, 0), RawUnread(),
         "\t\tRGB 16\tnone needed",
         R"j("codec": {"name": "RGB 16", "decoders": [], "needs_decoder": false, "package": null, )j"
         R"j("plays_here": false, "id": null})j"},
        {"decoders not searched: names only", Stream(FormatKind::kVideo, 0x34363248, 0),
         Unsearched(), "\tH264\tH.264\t",
         R"j("codec": {"name": "H.264", "decoders": null, "needs_decoder": true, "package": null, )j"
         R"j("plays_here": null, "id": null})j"},
        {"missing with package", Stream(FormatKind::kAudio, 0, 0x55),
         Info("MPEG-1 Layer 3 (MP3)", true, {}, "gstreamer1.0-libav"),
         "\t0x0055\tMPEG-1 Layer 3 (MP3)\tmissing gstreamer1.0-libav",
         R"j("codec": {"name": "MPEG-1 Layer 3 (MP3)", "decoders": [], "needs_decoder": true, )j"
         R"j("package": "gstreamer1.0-libav", "plays_here": false, "id": null})j"},
        {"unknown code: escaped like the handler", Stream(FormatKind::kVideo, 0x0A585858, 0),
         Info("", true, {}), "\tXXX\\x0a\t\tmissing",
         R"j("codec": {"name": null, "decoders": [], "needs_decoder": true, "package": null, )j"
         R"j("plays_here": false, "id": null})j"},
        {"no format", Stream(FormatKind::kUnknown, 0, 0), Info("", true, {}), "\t\t\tmissing",
         R"j("codec": {"name": null, "decoders": [], "needs_decoder": true, "package": null, )j"
         R"j("plays_here": false, "id": null})j"},
        {"no registry", Stream(FormatKind::kAudio, 0, 0xFFFE), std::nullopt, "\t0xFFFE\t\t",
         R"j("codec": null)j"},
        {"a name with a tab cannot split the line", Stream(FormatKind::kAudio, 0, 2),
         Info("odd\tname", true, {"dec"}), "\t0x0002\todd\\x09name\tdec",
         R"j("codec": {"name": "odd\tname", "decoders": ["dec"], "needs_decoder": true, "package": null, )j"
         R"j("plays_here": true, "id": null})j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No answer becomes a null pointer, which leaves a bare code in the text and a null codec
        // in the JSON.
        const codecs::CodecInfo* info = c.info ? &*c.info : nullptr;
        EXPECT_EQ(LongLineFields(c.stream, info), c.fields);
        EXPECT_EQ(CodecJsonMember(info), c.json);
    }
}

// Every --long line has nine fields: a file without streams too, and a
// stream left unasked when no registry loaded.
TEST(CodecFields, EveryLineHasNineFields) {
    FileListing none;
    none.shown = "f.avi";
    none.table.opened = true;
    none.table.rows = {{"Could not open any streams", "", "", "", ""}};
    const std::vector<codecs::CodecInfo> noAnswers;
    // A list that is passed, even an empty one, turns the codec columns on: eight tabs, nine
    // fields. Without it the same line has five tabs and six fields.
    EXPECT_EQ(FormatLines(none, &noAnswers), "f.avi\tCould not open any streams\t\t\t\t\t\t\t\n");
    EXPECT_EQ(FormatLines(none), "f.avi\tCould not open any streams\t\t\t\t\n");

    FileListing one;
    one.shown = "g.avi";
    one.table.opened = true;
    one.table.rows = {{"auds", "", "1", "1", "9"}};
    one.streams = {Stream(FormatKind::kAudio, 0, 1)};
    // No answer exists for this stream, yet its code still comes from the format; only the name
    // and decoder columns stay blank.
    EXPECT_EQ(FormatLines(one, &noAnswers), "g.avi\tauds\t\t1\t1\t9\t0x0001\t\t\n");
    const std::vector<codecs::CodecInfo> pcm = {Info("PCM", false, {})};
    EXPECT_EQ(FormatLines(one, &pcm), "g.avi\tauds\t\t1\t1\t9\t0x0001\tPCM\tnone needed\n");
}

}  // namespace
}  // namespace fennix::lister
