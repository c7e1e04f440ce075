// The parts of app/ that need no display: file-name patterns, the help file's
// name and the 8-bit texts of the list.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <array>
#include <string>

#include "app/inspector_app.h"
#include "app/open_file_filter.h"
#include "app/stream_list_ctrl.h"

namespace {

bool Matches(const wxString& pattern, const char* name) {
    return fnmatch(pattern.utf8_str().data(), name, 0) == 0;
}

}  // namespace

TEST(OpenFileFilter, PatternsMatchNamesInAnyCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const std::array<Case, 9> cases{{
        {"*.AVI", "clip.avi", true},
        {"*.AVI", "CLIP.AVI", true},
        {"*.AVI", "clip.Avi", true},
        {"*.AVI", "clip.avix", false},
        {"*.AVI", "clip.txt", false},
        {"*.AVI", "avi", false},
        {"*.*", "clip.avi", true},
        {"*.*", "README", false},
        {"*.*", ".hidden", true},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " " << c.name);
        EXPECT_EQ(Matches(CaseBlindPattern(c.pattern), c.name), c.matches);
    }
}

TEST(OpenFileFilter, KeepsTitlesAndChangesOnlyPatterns) {
#ifdef __WXMSW__
    EXPECT_EQ(OpenFileFilter("AVI files (*.AVI)|*.AVI"), "AVI files (*.AVI)|*.AVI");
#else
    EXPECT_EQ(OpenFileFilter("AVI files (*.AVI)|*.AVI|All files (*.*)|*.*"),
              "AVI files (*.AVI)|*.[aA][vV][iI]|All files (*.*)|*.*");
    EXPECT_EQ(CaseBlindPattern("*.AVI;*.mp4"), "*.[aA][vV][iI];*.[mM][pP]4");
#endif
}

TEST(HelpFile, NamedLikeTheProgramWithHlp) {
    struct Case {
        const char* program;
        const char* help;
    };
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
    const std::string bytes{"\xe9\xff\x80 A"};
    const wxString text = FromLatin1(bytes);
    ASSERT_EQ(text.length(), 5u);
    EXPECT_EQ(text[0].GetValue(), 0xE9u);
    EXPECT_EQ(text[1].GetValue(), 0xFFu);
    EXPECT_EQ(text[2].GetValue(), 0x80u);
    EXPECT_EQ(text.substr(3), " A");
    EXPECT_EQ(FromLatin1(""), "");
}
