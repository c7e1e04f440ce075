// The command line: every way an option may be written, and each usage error.
#include "lister/list_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lister/ordered_lister.h"

namespace fennix::lister {
namespace {

// The same text goes into both members of a FileArgument, so Files can read back through shown
// exactly what the test passed in.
ParsedOptions Parse(std::vector<std::string> args) {
    std::vector<FileArgument> given;
    for (const std::string& arg : args) given.push_back({arg, arg});
    return ParseOptions(given);
}

std::vector<std::string> Files(const ListOptions& options) {
    std::vector<std::string> files;
    for (const FileArgument& file : options.files) files.push_back(file.shown);
    return files;
}

TEST(ListOptions, FlagsValuesAndFiles) {
    // Only --summary-only is given, yet summary is expected as well, since the one implies the
    // other. A lone "-" counts as a file, "a" may stand between options, and after "--" even "-b"
    // is a file.
    const ParsedOptions parsed =
        Parse({"-r", "a", "--json", "--summary-only", "-j3", "--all", "-v", "-", "--", "-b"});
    // options is empty after a usage error, so this has to stop the test before the dereference
    // below.
    ASSERT_TRUE(parsed.options) << parsed.error;
    const ListOptions& o = *parsed.options;
    EXPECT_TRUE(o.recursive && o.json && o.summary && o.summaryOnly && o.all && o.verbose);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.jobs, 3u);
    EXPECT_EQ(Files(o), (std::vector<std::string>{"a", "-", "-b"}));
}

// The default number of workers, as the help and the manual page say it, is the code's.
TEST(ListOptions, HelpAndManualGiveTheCodesWorkers) {
    std::ifstream manual(FENNIX_SOURCE_DIR "/man/fennix-list.1.scd");
    ASSERT_TRUE(manual) << "the manual page is missing";
    std::ostringstream text;
    text << manual.rdbuf();
    const std::string page = text.str();
    const std::string help = HelpText();
    // The comma and the space end the numbers: without the comma, a default of 4 would also be
    // found inside "default: 48,".
    for (const std::string& words : {"default: " + std::to_string(kDefaultWorkers) + ",",
                                     "up to " + std::to_string(kMostWorkers) + " "}) {
        EXPECT_NE(help.find(words), std::string::npos) << "--help lacks '" << words << "'";
        EXPECT_NE(page.find(words), std::string::npos) << "the manual lacks '" << words << "'";
    }
}

TEST(ListOptions, JobsInEveryForm) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-j", "8"}, {"-j8"}, {"--jobs", "8"}, {"--jobs=8"}}) {
        const ParsedOptions parsed = Parse(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->jobs, 8u);
    }
}

TEST(ListOptions, UsageErrors) {
    // The job range is tried one step outside at both ends, with 0 and 257. A "-1" after -j is
    // taken as its value and not as an option, so the range error is expected; a missing value is
    // reported under the long name even when -j was written.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--jsn"}, "unknown option '--jsn'"},
        {{"-dash.avi"}, "unknown option '-dash.avi'"},
        {{"--json=1"}, "unknown option '--json=1'"},  // a flag takes no value
        {{"-rv"}, "unknown option '-rv'"},            // short flags stand alone
        {{"-x\x1b[2J"}, "unknown option '-x\\x1b[2J'"},
        {{"-j"}, "option '--jobs' needs a value"},
        {{"-j0"}, "the number of jobs must be 1 to 256, not '0'"},
        {{"--jobs=257"}, "the number of jobs must be 1 to 256, not '257'"},
        {{"-j", "4x"}, "the number of jobs must be 1 to 256, not '4x'"},
        {{"-j", "-1"}, "the number of jobs must be 1 to 256, not '-1'"},
    };
    for (const auto& [args, error] : cases) {
        const ParsedOptions parsed = Parse(args);
        EXPECT_FALSE(parsed.options) << error;
        EXPECT_EQ(parsed.error, error);
    }
}

}  // namespace
}  // namespace fennix::lister
