// The launcher's steps over a scripted platform, its command building and
// its error texts; none of it needs a display.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "links/launcher.h"

namespace {

using links::BuildFallbackCommand;
using links::LaunchErrorMessage;
using links::LaunchErrorText;

// One row of the table below. `registered` stands for the command a program has registered,
// `expected` is the whole command line once the address is in, and `name` only labels a failure.
struct CommandCase {
    const char* name;
    const char* registered;
    const char* expected;
};

// The quoted "%1" is looked for first and a bare %1 only if there is none. Everything from the
// match to the end is dropped, then one blank and the address are added whatever came before. So
// `browse.exe %1` is cut to `browse.exe ` with its own blank, and the result has two blanks before
// the address.
TEST(BuildFallbackCommand, CutsAtTheFirstPercentOneAndAppendsTheAddress) {
    const std::string url = "http://example.org/a.htm";
    // The rows pin the less obvious cuts too. In `x %2 %10` the first two characters of %10 count
    // as %1, so the cut falls there and the 0 is lost, while %2 stays. An empty command still gets
    // the blank, which leaves a line that starts with it.
    const CommandCase cases[] = {
        {"quoted after a blank", "\"C:\\Web\\browse.exe\" -nohome \"%1\"",
         "\"C:\\Web\\browse.exe\" -nohome  http://example.org/a.htm"},
        {"bare", "browse.exe %1", "browse.exe  http://example.org/a.htm"},
        {"bare with no blank before it", "browse.exe -url=%1",
         "browse.exe -url= http://example.org/a.htm"},
        {"none", "\"C:\\Web\\browse.exe\" -nohome",
         "\"C:\\Web\\browse.exe\" -nohome http://example.org/a.htm"},
        {"text after the quoted one", "browse.exe \"%1\" -new -x",
         "browse.exe  http://example.org/a.htm"},
        {"text after the bare one", "browse.exe %1 -new", "browse.exe  http://example.org/a.htm"},
        {"the quoted form wins over an earlier bare one", "a%1b \"%1\"",
         "a%1b  http://example.org/a.htm"},
        {"only the first quoted one", "x \"%1\" y \"%1\"", "x  http://example.org/a.htm"},
        {"a lone quote before a bare one", "x \"%1 y", "x \" http://example.org/a.htm"},
        {"percent with another digit", "x %2 %10", "x %2  http://example.org/a.htm"},
        {"empty", "", " http://example.org/a.htm"},
    };
    for (const CommandCase& c : cases)
        EXPECT_EQ(BuildFallbackCommand(c.registered, url), c.expected) << c.name;
}

// Blanks, double quotes, backslashes and control characters turn into percent escapes with two
// upper-case hex digits, so nothing in the address can split the argument or close a quote: a tab
// (9) becomes %09 and 0x7f becomes %7F. Bytes above that, single quotes and an existing %41 pass
// unchanged; escaping the percent sign as well would alter addresses that are already escaped.
TEST(BuildFallbackCommand, KeepsTheAddressOneArgument) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://h/a b", "b http://h/a%20b"},
        {"http://h/\"x\"", "b http://h/%22x%22"},
        {"http://h/a\\b", "b http://h/a%5Cb"},
        {"http://h/a\tb\n\x7f", "b http://h/a%09b%0A%7F"},
        {"http://h/caf\xc3\xa9?q=%41&r='s'", "b http://h/caf\xc3\xa9?q=%41&r='s'"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFallbackCommand("b", c.url), c.expected) << c.url;
}

// A few codes of each kind: the system's own texts (one line, several lines,
// the one that ends in a blank), codes it has no text for, on either side of
// the known ones, and the extremes.
TEST(LaunchErrorText, KnownCodesHaveTheirTextTheRestSayUnknown) {
    // The smallest int is written as a subtraction because 2147483648 on its own does not fit an
    // int. The blank that ends the text of 26 is part of what is expected and must not be trimmed.
    const std::map<int, std::string> cases = {
        {2, "The specified file was not found."},
        {30,
         "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
         "being processed."},
        {26, "A sharing violation occurred. "},
        {1, "Unknown Error (1) occurred."},
        {33, "Unknown Error (33) occurred."},
        {-1, "Unknown Error (-1) occurred."},
        {-2147483647 - 1, "Unknown Error (-2147483648) occurred."},
        {2147483647, "Unknown Error (2147483647) occurred."},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(LaunchErrorText(code), text) << code;
        // The message is a heading, an empty line and the same text, so the two functions cannot
        // drift apart.
        EXPECT_EQ(LaunchErrorMessage(code), "Unable to open hyperlink:\n\n" + text) << code;
    }
}

// No two codes share a text: a case that falls through to its neighbour's
// would show the wrong reason.
TEST(LaunchErrorText, EachCodeItsOwnText) {
    // Maps each text to the first code that gave it. Unknown codes differ too, because their text
    // carries the number.
    std::map<std::string, int> seen;
    for (int code = -2; code <= 40; ++code) {
        // On a repeated text emplace adds nothing and returns the entry already there, so
        // `at->second` is the earlier code of the clashing pair.
        const auto [at, added] = seen.emplace(LaunchErrorText(code), code);
        EXPECT_TRUE(added) << code << " gives the text of " << at->second << ": " << at->first;
    }
}

// What a failed link and a file that would not open say: the error box's
// text while a browser is known, else that none is installed; a file by what
// kept it from opening. Each names what the user may open by hand.
TEST(FailureMessages, SayWhatIsMissingAndNameTheTarget) {
    // The `?` and `&` show that the address goes into the message as it is, without escaping.
    const std::string url = "http://www.example.org/fourcc/?a=1&b=2";
    // With a browser known, the code alone decides the text and the address is not named.
    EXPECT_EQ(links::LinkFailureMessage(31, url, true), LaunchErrorMessage(31));
    EXPECT_EQ(links::LinkFailureMessage(5, url, true), LaunchErrorMessage(5));
    // Without a browser the code no longer matters: all three give the same text.
    for (const int code : {2, 31, 0})
        EXPECT_EQ(links::LinkFailureMessage(code, url, false),
                  "Unable to open hyperlink:\n\nNo web browser is installed to open " + url)
            << code;
    const std::string path = "/home/u/clip.repaired.avi";
    // Codes 31 and 2 are both told as a missing program; for the others shown the file is named
    // and the code's own text follows.
    const struct {
        int code;
        std::string text;
    } documents[] = {
        {31, "No program is installed to open " + path},
        {2, "No program is installed to open " + path},
        {5, "Could not open " + path + ":\n\n" + LaunchErrorText(5)},
        {0, "Could not open " + path + ":\n\n" + LaunchErrorText(0)},
    };
    for (const auto& d : documents)
        EXPECT_EQ(links::DocumentFailureMessage(d.code, path), d.text) << d.code;
}

// Answers from a script and records every call, in order.
class ScriptedPlatform final : public links::LaunchPlatform {
public:
    // The defaults script a shell that fails (31) and a command that succeeds (42), success being
    // any code above 32.
    int shellResult = 31;
    std::map<std::string, std::string> keys;
    int runResult = 42;
    std::vector<std::string> calls;

    int ShellOpen(const std::string& url, int showCmd) override {
        calls.push_back("open " + url + " " + std::to_string(showCmd));
        return shellResult;
    }
    // The call is recorded before the lookup, so a missing key shows up in the list as well. On a
    // miss `out` is left untouched, which the QueryClassKeyDefault test relies on.
    long ReadClassKeyDefault(const std::string& subKey, std::string& out) override {
        calls.push_back("key " + subKey);
        const auto found = keys.find(subKey);
        if (found == keys.end()) return 2;
        out = found->second;
        return 0;
    }
    int RunCommandLine(const std::string& commandLine, int showCmd) override {
        calls.push_back("run " + commandLine + " " + std::to_string(showCmd));
        return runResult;
    }
};

// A shell code above 32 ends the launch. Otherwise the default value of `.htm` names a class, and
// that class's open command is built with the address and run. If either key is missing, the
// shell's own code comes back; once the command has run, its result replaces it, even when that is
// a failure such as 11.
TEST(LaunchUrl, FollowsTheShellThenTheRegisteredCommand) {
    const std::string url = "http://h/p.htm";
    const std::string command = "htmlfile\\shell\\open\\command";
    // In the last row the class key exists but is empty. That is not a miss: the lookup goes on
    // with a key that starts with a backslash.
    const struct {
        const char* name;
        int shellResult;
        std::map<std::string, std::string> keys;
        int runResult;
        int expected;
        std::vector<std::string> calls;
    } cases[] = {
        {"the shell opens it", 33, {{".htm", "htmlfile"}}, 42, 33, {"open http://h/p.htm 5"}},
        {"32 is still a failure",
         32,
         {{".htm", "htmlfile"}, {command, "b.exe"}},
         42,
         42,
         {"open http://h/p.htm 5", "key .htm", "key " + command, "run b.exe http://h/p.htm 5"}},
        {"no class for .htm", 31, {}, 42, 31, {"open http://h/p.htm 5", "key .htm"}},
        {"no open command",
         2,
         {{".htm", "htmlfile"}},
         42,
         2,
         {"open http://h/p.htm 5", "key .htm", "key " + command}},
        {"the registered command runs",
         31,
         {{".htm", "htmlfile"}, {command, "\"b.exe\" \"%1\""}},
         42,
         42,
         {"open http://h/p.htm 5", "key .htm", "key " + command,
          "run \"b.exe\"  http://h/p.htm 5"}},
        {"its failure comes back",
         0,
         {{".htm", "htmlfile"}, {command, "b.exe"}},
         11,
         11,
         {"open http://h/p.htm 5", "key .htm", "key " + command, "run b.exe http://h/p.htm 5"}},
        {"a negative shell code is a failure",
         -5,
         {},
         42,
         -5,
         {"open http://h/p.htm 5", "key .htm"}},
        {"an empty class name",
         31,
         {{".htm", ""}, {"\\shell\\open\\command", "b"}},
         42,
         42,
         {"open http://h/p.htm 5", "key .htm", "key \\shell\\open\\command",
          "run b http://h/p.htm 5"}},
    };
    // A new platform for each row, so the recorded calls start empty.
    for (const auto& c : cases) {
        ScriptedPlatform platform;
        platform.shellResult = c.shellResult;
        platform.keys = c.keys;
        platform.runResult = c.runResult;
        // kShowWindow is the 5 at the end of the expected `open` and `run` entries; it has to
        // reach both calls.
        EXPECT_EQ(links::LaunchUrl(platform, url, links::kShowWindow), c.expected) << c.name;
        EXPECT_EQ(platform.calls, c.calls) << c.name;
    }
}

// `.html` must miss although `.htm` is there, and the earlier value of `out` has to survive that.
// The second query shows that the same string is overwritten on success.
TEST(QueryClassKeyDefault, LeavesTheOutputAloneOnFailure) {
    ScriptedPlatform platform;
    platform.keys = {{".htm", "htmlfile"}};
    std::string out = "before";
    EXPECT_EQ(links::QueryClassKeyDefault(platform, ".html", out), 2);
    EXPECT_EQ(out, "before");
    EXPECT_EQ(links::QueryClassKeyDefault(platform, ".htm", out), 0);
    EXPECT_EQ(out, "htmlfile");
}

}  // namespace
