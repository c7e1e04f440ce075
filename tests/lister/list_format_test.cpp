// The lister's formatting, on texts that fixtures cannot easily carry.
#include "rows/list_format.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "sample/avi_builder.h"
#include "streams/stream_table.h"

namespace fennix::lister {
namespace {

using namespace std::string_literals;

// A message without its last newline, as JSON holds it.
std::string Chomped(const std::string& message) {
    // The last character goes unchecked, whatever it is. An empty message stays empty, since
    // size() - 1 wraps to the largest count and substr stops at the end.
    return message.substr(0, message.size() - 1);
}

// An input and the exact output wanted for it, shared by the escaping tests below. Both are
// std::string, not pointers, so that `raw` can hold a NUL byte.
struct EscapeCase {
    std::string raw;
    std::string shown;
};

// Bytes 0x20 to 0x7E stand for themselves, except the backslash; the others become \x and two
// lower-case hex digits. So 0x1F gives \x1f, 0x20 stays a blank, 0x7E stays ~ and 0x7F gives \x7f.
TEST(ListFormat, CodeBytesOutsidePrintableAsciiAreEscaped) {
    const EscapeCase cases[] = {
        {"vids", "vids"},
        {"png ", "png "},  // a trailing blank is kept
        {"\x01", "\\x01"},
        {"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},  // the edges of the printable range
        {"\x80\xff", "\\x80\\xff"},            // high bytes, lower-case hex
        {"\t\n", "\\x09\\x0a"},                // would otherwise split a line
        {"\\x41", "\\x5cx41"},                 // else "\\x41" and "A" would print the same
        {"a\\", "a\\x5c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The raw text goes into the message escaped, since control bytes would garble the test's
        // report.
        EXPECT_EQ(EscapeCode(c.raw), c.shown) << "raw: " << EscapeCode(c.raw);
    }
}

// Unlike EscapeCode, this keeps high bytes unless they form a C1 control, which takes some reading
// of UTF-8. A lone 0x9B is escaped, and so are both bytes of C2 9B, which decode to U+009B. The
// 0x82 inside E2 82 AC stays, because there it is part of the euro sign.
TEST(ListFormat, FileNameKeepsNonAsciiAndEscapesControlBytes) {
    const EscapeCase cases[] = {
        {"clip.avi", "clip.avi"},
        {"/tmp/caf\xc3\xa9 film.avi", "/tmp/caf\xc3\xa9 film.avi"},
        {"a\tb\nc\x7f.avi", "a\\x09b\\x0ac\\x7f.avi"},
        {"\xff.avi", "\xff.avi"},
        // A real tab and the four characters \x09 must not print the same.
        {"a\\x09b.avi", "a\\x5cx09b.avi"},
        {"C:\\dir\\", "C:\\x5cdir\\x5c"},
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},  // terminal escapes
        // C1 controls, raw and as UTF-8: 0x9B and U+009B are both CSI.
        {"a\x9b[2Jb", "a\\x9b[2Jb"},
        {"a\xc2\x9b[2Jb\xc2\x85", "a\\xc2\\x9b[2Jb\\xc2\\x85"},
        {"\x80\x9f\xa0", "\\x80\\x9f\xa0"},  // the edges; 0xA0 is no control
        // Continuation bytes in 0x80..0x9F belong to their characters.
        {"\xe2\x82\xac \xc3\x80 \xf0\x9f\x8e\xac", "\xe2\x82\xac \xc3\x80 \xf0\x9f\x8e\xac"},
        {"\xc2\xa0\xc2", "\xc2\xa0\xc2"},  // U+00A0, and a lead byte cut short
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeFileName(c.raw), c.shown);
}

// Five tabs per line, whatever the texts hold: the file's name, then the row's five texts. A tab
// or newline let through from a name or a code would shift the fields or split the line for
// anything that parses it.
TEST(ListFormat, LinesHaveSixFieldsWhateverTheBytes) {
    FileListing listing;
    listing.shown = "dir/a\tb\\.avi";
    listing.table.opened = true;
    // The second row carries a message instead of a stream. Its four empty texts still get their
    // tabs, so the line keeps its six fields.
    listing.table.rows = {{"vi\tds", "\x01\\", "4294967295", "1", "0"},
                          {"Could not open any streams", "", "", "", ""}};
    EXPECT_EQ(FormatLines(listing),
              "dir/a\\x09b\\x5c.avi\tvi\\x09ds\t\\x01\\x5c\t4294967295\t1\t0\n"
              "dir/a\\x09b\\x5c.avi\tCould not open any streams\t\t\t\t\n");
}

// The wanted line is built with OpenFailureMessage from a name escaped by hand, so this test pins
// the escaping and not the message's wording.
TEST(ListFormat, FailureLineEscapesTheNameAsTheLinesDo) {
    EXPECT_EQ(FailureLine("x.avi"), OpenFailureMessage("x.avi"));
    EXPECT_EQ(FailureLine("a\nb\\\x1b[2J.avi"), OpenFailureMessage("a\\x0ab\\x5c\\x1b[2J.avi"));
}

TEST(ListFormat, JsonStringIsAlwaysValidJson) {
    // The s suffix matters for the case that begins with a NUL: a plain literal would be read as a
    // C string and end before its first character. For the bytes that are not UTF-8, 0xFF becomes
    // 0xDC00 + 0xFF = 0xDCFF. A bad sequence is escaped byte by byte, and reading goes on right
    // after it, so the bracket after a stray 0xC3 stays as it is.
    const EscapeCase cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n\t\x01\x1f\x7f"s, "\"\\n\\t\\u0001\\u001f\\u007f\""},
        {"\0z"s, "\"\\u0000z\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac\""},
        // Not UTF-8: each offending byte B becomes the lone surrogate U+DC00+B,
        // which no UTF-8 text holds, so a reader gets the bytes back.
        {"a\xffz", "\"a\\udcffz\""},
        {"\x80", "\"\\udc80\""},                                   // lone continuation byte
        {"\xc0\x80", "\"\\udcc0\\udc80\""},                        // overlong NUL
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                        // overlong '/'
        {"\xe0\x80\xaf", "\"\\udce0\\udc80\\udcaf\""},             // overlong '/'
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // a surrogate
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // past U+10FFFF
        {"\xe2\x82", "\"\\udce2\\udc82\""},                        // cut short at the end
        {"\xc3(", "\"\\udcc3(\""},                                 // lead byte without its follower
        {"\xff\xfe", "\"\\udcff\\udcfe\""},
        // A C1 control in UTF-8 is a character like any other here.
        {"\xc2\x9b", "\"\\u009b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.raw), c.shown) << c.shown;
}

// A code is bytes, not text, so C3 A9 gives two characters here where JsonString would keep one. A
// reader gets the bytes back by taking each character's number.
TEST(ListFormat, JsonCodeGivesEachByteAsTheCharacterOfItsNumber) {
    const EscapeCase cases[] = {
        {"vids", "\"vids\""},
        {"png ", "\"png \""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"\x80\xe9\xff", "\"\\u0080\\u00e9\\u00ff\""},  // never taken as UTF-8
        {"\xc3\xa9", "\"\\u00c3\\u00a9\""},
        {"\"\\", "\"\\\"\\\\\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonCodeString(c.raw), c.shown) << c.shown;
}

// A stream at 25 frames a second. The length is the largest 32-bit value, so printing it through a
// signed type would show up as -1.
StreamInfo StreamOf(const char* type, std::uint32_t handler, StreamFormat format) {
    StreamInfo info;
    info.fccType = fixtures::FourCc(type);
    info.fccHandler = handler;
    info.rate = 25;
    info.scale = 1;
    info.length = 4294967295u;
    info.format = std::move(format);
    return info;
}

// The format object depends on the kind: picture fields for video, wave fields for audio, an empty
// object for a format of another kind, and null for a default StreamFormat. The last two must stay
// distinct.
TEST(ListFormat, JsonFormatForEachKindOfFormatChunk) {
    StreamFormat video;
    video.kind = FormatKind::kVideo;
    video.video.compression = fixtures::FourCc("H26\xff");
    video.video.width = 320;
    // A negative height marks rows stored from the top down, so the sign must survive into the
    // JSON.
    video.video.height = -240;
    video.video.bitCount = 24;
    StreamFormat rgb;  // BI_RGB: compression 0
    rgb.kind = FormatKind::kVideo;
    StreamFormat mp3;
    mp3.kind = FormatKind::kAudio;
    // The tag is printed in decimal: 0x55 gives 85. There is no extension here, so subformat_tag
    // is null, and the sample size that was never set prints as 0.
    mp3.audio.formatTag = 0x55;
    mp3.audio.channels = 2;
    mp3.audio.samplesPerSec = 44100;
    mp3.audio.avgBytesPerSec = 16000;
    mp3.audio.blockAlign = 1;
    StreamFormat extensible;
    extensible.kind = FormatKind::kAudio;
    // 0xFFFE, printed as 65534, says that the real format is in the extension. The other numbers
    // agree with each other: 6 channels of 2 bytes make a block of 12, and 48000 blocks a second
    // make 576000 bytes.
    extensible.audio.formatTag = 0xFFFE;
    extensible.audio.channels = 6;
    extensible.audio.samplesPerSec = 48000;
    extensible.audio.avgBytesPerSec = 576000;
    extensible.audio.blockAlign = 12;
    extensible.audio.bitsPerSample = 16;
    // emplace creates the extension before the tag is set; without it there would be no object to
    // assign into.
    extensible.audio.extensible.emplace().subFormatTag = 1;
    StreamFormat foreign = extensible;  // a GUID off the standard base carries no tag
    foreign.audio.extensible->subFormatTag.reset();
    StreamFormat dv;
    dv.kind = FormatKind::kOther;
    dv.declaredSize = 32;

    const std::pair<StreamFormat, std::string> cases[] = {
        {video, R"({"compression": "H26\u00ff", "width": 320, "height": -240, "bit_count": 24})"},
        {rgb, R"({"compression": "", "width": 0, "height": 0, "bit_count": 0})"},
        {mp3, R"({"tag": 85, "channels": 2, "samples_per_sec": 44100, )"
              R"("avg_bytes_per_sec": 16000, "block_align": 1, "bits_per_sample": 0, )"
              R"("subformat_tag": null})"},
        {extensible, R"({"tag": 65534, "channels": 6, "samples_per_sec": 48000, )"
                     R"("avg_bytes_per_sec": 576000, "block_align": 12, "bits_per_sample": 16, )"
                     R"("subformat_tag": 1})"},
        {foreign, R"({"tag": 65534, "channels": 6, "samples_per_sec": 48000, )"
                  R"("avg_bytes_per_sec": 576000, "block_align": 12, "bits_per_sample": 16, )"
                  R"("subformat_tag": null})"},
        {dv, "{}"},
        {StreamFormat{}, "null"},
    };
    for (const auto& [format, json] : cases) EXPECT_EQ(FormatJsonFormat(format), json);
}

// Four outcomes: streams listed, opened without any stream, failed with a reason, and failed
// without one. The keys stay the same in all four, and what does not apply is null or an empty
// array, so a reader need not test for missing keys.
TEST(ListFormat, JsonObjectForEachKindOfResult) {
    FileListing listed;
    listed.shown = "a.avi";
    listed.table.opened = true;
    // The table's rows are left empty, so the stream object has to come from `streams`. The
    // handler 0xFF prints as one character: its three zero bytes add nothing.
    listed.streams = {StreamOf("vids", 0xFF, StreamFormat{})};
    // The values are set by hand, and cut_short is printed as given. The fields left out keep
    // their defaults.
    listed.health = {.declaredSize = 1000,
                     .actualSize = 630,
                     .cutShort = true,
                     .hasIdx1 = false,
                     .hasOdmlIndex = true,
                     .avixCount = 2};
    FileListing empty;
    empty.shown = "e.avi";
    empty.table.opened = true;
    // The message row must not appear in the JSON, where a file without streams has an empty
    // array.
    empty.table.rows = {{"Could not open any streams", "", "", "", ""}};
    FileListing failed;
    failed.shown = "b\".avi";
    failed.table.reason = "no RIFF header at offset 0";
    FileListing failedWithoutReason;
    failedWithoutReason.shown = "c.avi";

    // What a default FileHealth prints as; it is wanted for the opened file without streams. The
    // failed files print null for their health instead.
    const std::string wholeHealth =
        R"("health": {"declared_size": 0, "actual_size": 0, "cut_short": false, )"
        R"("has_idx1": false, "has_odml_index": false, "avix_count": 0})";
    EXPECT_EQ(FormatJsonObject(listed),
              R"({"file": "a.avi", "streams": [{"type": "vids", "handler": "\u00ff", )"
              R"("rate": 25, "scale": 1, "length": 4294967295, "format": null}], )"
              R"("health": {"declared_size": 1000, "actual_size": 630, "cut_short": true, )"
              R"("has_idx1": false, "has_odml_index": true, "avix_count": 2}, )"
              R"("error": null, "reason": null})");
    EXPECT_EQ(FormatJsonObject(empty), R"({"file": "e.avi", "streams": [], )" + wholeHealth +
                                           R"(, "error": null, "reason": null})");
    // The name handed to OpenFailureMessage already has its quote escaped for JSON, because the
    // message is pasted straight into the wanted text. Chomped takes off the newline, which the
    // error string must not carry.
    EXPECT_EQ(FormatJsonObject(failed), R"({"file": "b\".avi", "streams": [], "health": null, )"
                                        R"("error": ")" +
                                            Chomped(OpenFailureMessage(R"(b\".avi)")) +
                                            R"(", )"
                                            R"("reason": "no RIFF header at offset 0"})");
    EXPECT_EQ(FormatJsonObject(failedWithoutReason),
              R"({"file": "c.avi", "streams": [], "health": null, )"
              R"("error": ")" +
                  Chomped(OpenFailureMessage("c.avi")) +
                  R"(", )"
                  R"("reason": null})");
}

// Each container's own health fields; a state that was not looked for is
// null, never false.
TEST(ListFormat, JsonHealthFieldsOfEachContainer) {
    // The texts end with the closing brace of the health object, so a further field after the
    // wanted ones would fail the search as well.
    const struct {
        const char* what;
        Container container;
        void (*make)(FileHealth&);
        const char* fields;
    } cases[] = {
        {"Matroska, Cues not looked for", Container::kMatroska,
         [](FileHealth& h) { h.cues = CuesState::kNotLookedFor; },
         R"("container": "matroska", "unknown_size": false, "cues": null})"},
        {"Matroska, Cues absent", Container::kMatroska,
         [](FileHealth& h) { h.cues = CuesState::kAbsent; },
         R"("container": "matroska", "unknown_size": false, "cues": false})"},
        {"ASF with an index", Container::kAsf, [](FileHealth& h) { h.hasSeekIndex = true; },
         R"("container": "asf", "seek_index": true})"},
    };
    for (const auto& c : cases) {
        FileListing listing;
        listing.shown = "f";
        listing.table.opened = true;
        listing.health.container = c.container;
        c.make(listing.health);
        const std::string json = FormatJsonObject(listing);
        // Only the health part is searched for, since the rest of the object is pinned by the test
        // above. The whole JSON goes into the message to show what came instead.
        EXPECT_NE(json.find(c.fields), std::string::npos) << c.what << ": " << json;
    }
}

}  // namespace
}  // namespace fennix::lister
