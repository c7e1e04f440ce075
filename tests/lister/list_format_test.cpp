// The lister's formatting, on texts that fixtures cannot easily carry.
#include "lister/list_format.h"

#include <gtest/gtest.h>

#include <string>

namespace fennix::lister {
namespace {

using namespace std::string_literals;

struct EscapeCase {
    std::string raw;
    std::string shown;
};

TEST(ListFormat, CodeBytesOutsidePrintableAsciiAreEscaped) {
    const EscapeCase cases[] = {
        {"vids", "vids"},
        {"png ", "png "},  // a trailing blank is kept
        {"\x01", "\\x01"},
        {"\x1f\x20\x7e\x7f", "\\x1f ~\\x7f"},  // the edges of the printable range
        {"\x80\xff", "\\x80\\xff"},            // high bytes, lower-case hex
        {"\t\n", "\\x09\\x0a"},                // would otherwise split a line
        {"\\x41", "\\x41"},                    // a backslash is printable: as it is
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeCode(c.raw), c.shown) << "raw: " << EscapeCode(c.raw);
    }
}

TEST(ListFormat, FileNameKeepsNonAsciiAndEscapesControlBytes) {
    const EscapeCase cases[] = {
        {"clip.avi", "clip.avi"},
        {"/tmp/caf\xc3\xa9 film.avi", "/tmp/caf\xc3\xa9 film.avi"},
        {"a\tb\nc\x7f.avi", "a\\x09b\\x0ac\\x7f.avi"},
        {"\xff.avi", "\xff.avi"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeFileName(c.raw), c.shown);
}

TEST(ListFormat, LinesHaveSixFieldsWhateverTheBytes) {
    StreamTable table;
    table.opened = true;
    table.rows = {{"vi\tds", "\x01", "4294967295", "1", "0"},
                  {"Could not open any streams", "", "", "", ""}};
    EXPECT_EQ(FormatLines("dir/a\tb.avi", table),
              "dir/a\\x09b.avi\tvi\\x09ds\t\\x01\t4294967295\t1\t0\n"
              "dir/a\\x09b.avi\tCould not open any streams\t\t\t\t\n");
}

TEST(ListFormat, FailureLineIsTheMessageWithOneNewline) {
    EXPECT_EQ(FailureLine("x.avi"),
              "Couldn't open file x.avi does not exist or is not valid avi\n");
}

TEST(ListFormat, JsonStringIsAlwaysValidJson) {
    const EscapeCase cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n\t\x01\x1f\x7f"s, "\"\\n\\t\\u0001\\u001f\\u007f\""},
        {"\0z"s, "\"\\u0000z\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac\""},
        // Not UTF-8: each offending byte becomes U+FFFD.
        {"a\xffz", "\"a\\ufffdz\""},
        {"\x80", "\"\\ufffd\""},                                   // lone continuation byte
        {"\xc0\x80", "\"\\ufffd\\ufffd\""},                        // overlong NUL
        {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},             // overlong '/'
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},                        // cut short at the end
        {"\xc3(", "\"\\ufffd(\""},                                 // lead byte without its follower
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.raw), c.shown) << c.shown;
}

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

TEST(ListFormat, JsonObjectForEachKindOfResult) {
    StreamTable listed;
    listed.opened = true;
    listed.rows = {{"vids", "\xff", "25", "1", "4294967295"}};
    StreamTable empty;
    empty.opened = true;
    empty.rows = {{"Could not open any streams", "", "", "", ""}};
    const StreamTable failed;

    EXPECT_EQ(FormatJsonObject("a.avi", listed),
              R"({"file": "a.avi", "streams": [{"type": "vids", "handler": "\u00ff", )"
              R"("rate": 25, "scale": 1, "length": 4294967295}], "error": null})");
    EXPECT_EQ(FormatJsonObject("e.avi", empty),
              R"({"file": "e.avi", "streams": [], "error": null})");
    EXPECT_EQ(FormatJsonObject("b\".avi", failed),
              R"({"file": "b\".avi", "streams": [], )"
              R"("error": "Couldn't open file b\".avi does not exist or is not valid avi"})");
}

}  // namespace
}  // namespace fennix::lister
