// The parts of app/ that need no display: file-name patterns, the command
// line, the help file's name and the 8-bit texts of the list.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/inspector_app.h"
#include "app/open_file_filter.h"
#include "app/start_arguments.h"
#include "app/stream_list_ctrl.h"

TEST(OpenFileFilter, ChangesOnlyThePatternsAndKeepsEveryField) {
    struct Case {
        const char* filter;
        const char* desktop;  // what GTK's chooser gets
    };
    // Each letter of a pattern becomes a bracket with both cases while digits and punctuation
    // stay: "*.mp4" turns into "*.[mM][pP]4". Titles between the separators are left as they are,
    // even when they contain "*.AVI" themselves.
    const std::array<Case, 5> cases{{
        {"AVI files (*.AVI)|*.AVI|All files (*.*)|*.*",
         "AVI files (*.AVI)|*.[aA][vV][iI]|All files (*.*)|*"},
        // An empty title keeps the separator after it.
        {"|*.AVI", "|*.[aA][vV][iI]"},
        {"||A|*.*", "||A|*"},
        {"Both|*.AVI;*.*;*.mp4", "Both|*.[aA][vV][iI];*;*.[mM][pP]4"},
        // Only the whole pattern "*.*" means every name.
        {"Some|*.*x;a*.*", "Some|*.*[xX];[aA]*.*"},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
#ifdef __WXMSW__
        // On Windows the filter has to come back unchanged, so the second column is not used
        // there.
        EXPECT_EQ(OpenFileFilter(c.filter), c.filter);
#else
        EXPECT_EQ(OpenFileFilter(c.filter), c.desktop);
#endif
    }
}

TEST(StartArguments, AtMostOneFileAndNoOptionButHelp) {
    using Action = fennix::StartArguments::Action;
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::optional<std::string> file;
    };
    // A lone "-" is a file name, "--" ends the options so that "-x.avi" after it is a file, and
    // "---" is just an unknown option. An option is also recognised after a file name, as
    // "clip.avi --json" shows.
    const std::array<Case, 11> cases{{
        {{}, Action::Run, std::nullopt},
        {{"clip.avi"}, Action::Run, "clip.avi"},
        {{"-"}, Action::Run, "-"},
        {{"--", "-x.avi"}, Action::Run, "-x.avi"},
        {{"--help"}, Action::ShowHelp, std::nullopt},
        {{"-h", "clip.avi"}, Action::ShowHelp, "clip.avi"},
        {{"a.avi", "b.avi"}, Action::UsageError, std::nullopt},
        {{"--", "a.avi", "b.avi"}, Action::UsageError, std::nullopt},
        {{"-x"}, Action::UsageError, std::nullopt},
        {{"clip.avi", "--json"}, Action::UsageError, std::nullopt},
        {{"---"}, Action::UsageError, std::nullopt},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const fennix::StartArguments parsed = fennix::ParseStartArguments(c.args);
        EXPECT_EQ(parsed.action, c.action);
        // The optional is compared whole: a usage error must leave it empty, even for "a.avi
        // b.avi", where a first name was there to take.
        EXPECT_EQ(parsed.file, c.file);
    }
}

TEST(HelpFile, NamedLikeTheProgramWithHlp) {
    struct Case {
        const char* program;
        const char* help;
    };
    // Only an extension in the last path component is replaced: ".bin" goes, while the dot in the
    // folder "a.b" stays.
    const std::array<Case, 3> cases{{
        {"/usr/bin/fennix", "/usr/bin/fennix.HLP"},
        {"/opt/x/fennix.bin", "/opt/x/fennix.HLP"},
        {"/home/a.b/tools/fennix", "/home/a.b/tools/fennix.HLP"},
    }};
    for (const Case& c : cases) EXPECT_EQ(HelpFilePath(c.program), c.help);
    EXPECT_EQ(HelpFailureMessage("/usr/bin/fennix.HLP", false),
              "Cannot open the help file /usr/bin/fennix.HLP: it does not exist.");
    // A file that is there but that nothing opens is not called missing.
    EXPECT_EQ(HelpFailureMessage("/usr/bin/fennix.HLP", true),
              "Cannot open the help file /usr/bin/fennix.HLP.");
}

TEST(StreamListText, BytesShowAsLatin1Characters) {
    // The space after \x80 also ends the escape; an "A" directly behind it would be read as
    // another hex digit.
    const std::string bytes{"\xe9\xff\x80 A"};
    const wxString text = FromLatin1(bytes);
    // One character per byte, so 0x80 becomes U+0080; read as UTF-8 these bytes would not be valid
    // text.
    ASSERT_EQ(text.length(), 5u);
    EXPECT_EQ(text[0].GetValue(), 0xE9u);
    EXPECT_EQ(text[1].GetValue(), 0xFFu);
    EXPECT_EQ(text[2].GetValue(), 0x80u);
    EXPECT_EQ(text.substr(3), " A");
    EXPECT_EQ(FromLatin1(""), "");
}
