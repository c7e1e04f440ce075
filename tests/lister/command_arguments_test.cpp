// A Windows command line split and its wildcards matched as the C runtime
// and cmd users expect (the files themselves are found on Windows only: the
// Windows tests run `fennix-list *.avi` in cmd).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/command_arguments.h"

namespace fennix::console {
namespace {

struct Split {
    const wchar_t* line;
    std::vector<CommandArgument> want;  // after the program's name
};

TEST(CommandArguments, SplitsAsTheRuntimeDoes) {
    const Split cases[] = {
        {L"prog", {}},
        {L"prog  a\tb  ", {{L"a", false}, {L"b", false}}},
        {L"prog *.avi", {{L"*.avi", false}}},
        {L"prog \"*.avi\"", {{L"*.avi", true}}},
        {L"prog \"my clips\\*.avi\" x", {{L"my clips\\*.avi", true}, {L"x", false}}},
        {L"prog a\"b c\"d", {{L"ab cd", true}}},
        {L"prog \"\"", {{L"", true}}},
        // Backslashes are literal unless a quote follows them.
        {L"prog C:\\clips\\ a", {{L"C:\\clips\\", false}, {L"a", false}}},
        {L"prog \"C:\\clips\\\\\" a", {{L"C:\\clips\\", true}, {L"a", false}}},
        {L"prog a\\\"b", {{L"a\"b", false}}},
        {L"prog a\\\\\\\"b", {{L"a\\\"b", false}}},
        {L"prog \"say \"\"hi\"\"\"", {{L"say \"hi\"", true}}},
    };
    for (const Split& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        std::vector<CommandArgument> got = SplitCommandLine(c.line);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front().text, L"prog");
        got.erase(got.begin());
        EXPECT_EQ(got, c.want);
    }
    // The program's name keeps its backslashes and loses its quotes.
    EXPECT_EQ(SplitCommandLine(L"\"C:\\Program Files\\f.exe\" x").front().text,
              L"C:\\Program Files\\f.exe");
}

TEST(CommandArguments, MatchesWildcardsInTheLastComponent) {
    struct Match {
        const wchar_t* pattern;
        const wchar_t* name;
        bool matches;
    };
    const Match cases[] = {
        {L"*.avi", L"clip.avi", true},   {L"*.avi", L"CLIP.AVI", true},
        {L"*.avi", L"clip.avix", false}, {L"*.avi", L"clip.avi.txt", false},
        {L"?.avi", L"a.avi", true},      {L"?.avi", L"ab.avi", false},
        {L"*", L"anything", true},       {L"a*b*c", L"aXbYbZc", true},
        {L"a*b*c", L"aXbYc", true},      {L"a*b*c", L"aXcYb", false},
        {L"*.*", L"noext", false},       {L"clip*", L"clip", true},
    };
    for (const Match& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.pattern) + L" ~ " + c.name));
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches);
    }
    EXPECT_TRUE(HasWildcardInLastComponent(L"clips\\*.avi"));
    EXPECT_TRUE(HasWildcardInLastComponent(L"C:?.avi"));
    EXPECT_FALSE(HasWildcardInLastComponent(L"cl*ps\\a.avi"));
    EXPECT_FALSE(HasWildcardInLastComponent(L"cl*ps\\*.avi"));
    EXPECT_FALSE(HasWildcardInLastComponent(L"clip.avi"));
}

}  // namespace
}  // namespace fennix::console
