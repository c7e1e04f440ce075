#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace fennix::text {
namespace {

// Units given one by one, so that the cases read the same where wchar_t has
// 32 bits.
std::wstring Units(std::initializer_list<unsigned> units) {
    std::wstring s;
    for (const unsigned u : units) s += wchar_t(u);
    return s;
}

TEST(Utf8FromUtf16, EachLengthAndEveryBrokenSurrogate) {
    const struct {
        const char* name;
        std::wstring in;
        std::string out;
    } cases[] = {
        {"empty", {}, ""},
        {"ASCII", Units({'a', '.', 'v'}), "a.v"},
        {"two bytes", Units({0xE9, 0x7FF}), "\xC3\xA9\xDF\xBF"},
        {"three bytes", Units({0x800, 0x4E2D, 0xFFFD}), "\xE0\xA0\x80\xE4\xB8\xAD\xEF\xBF\xBD"},
        {"a pair", Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {"the last pair", Units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
        {"a high one alone", Units({0xD800, 'x'}), "\xEF\xBF\xBDx"},
        {"a high one last", Units({'x', 0xDBFF}), "x\xEF\xBF\xBD"},
        {"a low one alone", Units({0xDC00, 'x'}), "\xEF\xBF\xBDx"},
        {"a pair the wrong way round", Units({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs then a low", Units({0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"a zero unit is kept", Units({'a', 0, 'b'}), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8FromUtf16(c.in), c.out) << c.name;
    // Where a unit has 32 bits it can hold no character at all.
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(Utf8FromUtf16(Units({0x110000})), "\xEF\xBF\xBD");
    }
}

}  // namespace
}  // namespace fennix::text
