// dirclip run as a real process: messages, exit statuses, and what becomes of
// the file (and its folder) on every path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dirclip/rewrite.h"
#include "tests/dirclip/run.h"
#include "tests/support/ci_skip.h"

namespace {

namespace fs = std::filesystem;
using namespace dirclip::testing;

// Some kilobytes of text with a path every few dozen bytes.
Bytes PathRich(std::size_t atLeast) {
    // Only whole items are added, so the text never ends in the middle of a path and overshoots
    // atLeast by less than one item; atLeast 0 gives an empty result.
    Bytes b;
    for (int n = 0; b.size() < atLeast; ++n) {
        // An item is 38 UTF-16 units, 76 bytes. Cut down to the name in its quotes it is 13 units,
        // 26 bytes, so the result is about a third of the original. Tests that limit the file size
        // depend on that ratio.
        const Bytes item = U16(u"<\"C:\\Users\\Émile\\Документы\\файл" +
                               std::u16string(1, char16_t(u'0' + n % 10)) + u".txt\">");
        b.insert(b.end(), item.begin(), item.end());
    }
    return b;
}

// Takes the expected content from RewritePaths, called in the test's own process. A test that uses
// it checks that the program brings this result to the disk, not that the cutting rules are right.
// `cuts` may be null when the count is not wanted.
Bytes Rewritten(const Bytes& in, std::uint64_t* cuts = nullptr) {
    Bytes out;
    const dirclip::RewriteResult r = dirclip::RewritePaths(in, out);
    if (cuts) *cuts = r.cuts;
    return out;
}

// The messages expected for n cuts, one line each: 2 gives "Found\nFound\n", and 0 gives the empty
// string of a run that cut nothing.
std::string Founds(std::uint64_t n) {
    std::string s;
    for (std::uint64_t i = 0; i < n; ++i) s += "Found\n";
    return s;
}

// The lines after the banner, which must begin with the padded name.
std::string AfterBanner(const RunResult& r) {
    // Only the first 16 characters are compared, the name and its padding; the rest of the banner
    // line is free to change. A mismatch is recorded but does not stop the caller.
    EXPECT_EQ(r.out.substr(0, 16), "Dirclip         ") << r.out;
    // Without a newline the caller gets a text that no test expects. An empty string would look
    // like a run that had nothing to say.
    const std::size_t end = r.out.find('\n');
    return end == std::string::npos ? "<no banner line>" : r.out.substr(end + 1);
}

// One row of the table below. The arguments come from a function because the scratch folder, and
// so the paths in it, exist only once the test runs.
struct StatusCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    std::function<std::vector<std::string>(const ScratchDir&)> setUp;  // gives the arguments
    std::string messages;  // standard output after the banner
    int status;
    Bytes fileAfter;  // "f" in the folder afterwards, when there is one
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own: each case makes a fresh folder in the test body, so no files carry
// over from one case to another.
class Statuses : public ::testing::TestWithParam<StatusCase> {};

TEST_P(Statuses, PrintAndExitAsExpected) {
    const StatusCase& c = GetParam();
    ScratchDir dir;
    // setUp runs first, as the argument of the call, so the files it creates are in place before
    // dirclip starts.
    const RunResult r = RunDirclip(c.setUp(dir));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(AfterBanner(r), c.messages);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Status 2, a wrong number of arguments, is explained on standard output by "Wrong parameter",
    // so standard error is not checked for it. Any other failure must give its reason there.
    if (c.status != 0 && c.status != 2) {
        EXPECT_NE(r.err, "") << "no reason given";
    }
    if (fs::exists(dir / "f")) {
        EXPECT_EQ(ReadBytes(dir / "f"), c.fileAfter);
    }
    // Holds for every row, successful or not: neither a replaced file nor a refused argument may
    // leave a temporary file behind.
    EXPECT_TRUE(TempFiles(dir.path()).empty());
}

// Writes the sample as "f" and returns a single argument: the path of "f" when `arg` is empty,
// otherwise `arg` as given.
std::vector<std::string> WithSample(const ScratchDir& dir, const std::string& arg) {
    WriteBytes(dir / "f", kSample);
    return {arg.empty() ? (dir / "f").string() : arg};
}

// The rows go from a wrong number of arguments (status 2) through arguments that cannot be opened
// and a file that cannot be read whole (status 1) to runs that succeed (status 0). The function at
// the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, Statuses,
    ::testing::Values(
        StatusCase{"NoArgument",
                   [](const ScratchDir&) { return std::vector<std::string>{}; },
                   "Wrong parameter\n",
                   2,
                   {}},
        StatusCase{"TwoArguments",
                   [](const ScratchDir& d) {
                       // Either argument alone would be accepted, so only their number is wrong.
                       // The file must still hold the sample, which shows that the first argument
                       // was not processed before the count was refused.
                       WriteBytes(d / "f", kSample);
                       return std::vector<std::string>{(d / "f").string(), (d / "f").string()};
                   },
                   "Wrong parameter\n", 2, kSample},
        StatusCase{
            "MissingFile",
            [](const ScratchDir& d) { return std::vector<std::string>{(d / "no").string()}; },
            "Cannot open file\n",
            1,
            {}},
        StatusCase{"Folder",
                   [](const ScratchDir& d) {
                       // On Linux a folder can be opened for reading without an error, so a
                       // successful read-only open is not enough to tell that the argument is a
                       // file.
                       fs::create_directory(d / "sub");
                       return std::vector<std::string>{(d / "sub").string()};
                   },
                   "Cannot open file\n",
                   1,
                   {}},
        // With no writer, opening a FIFO for reading would wait forever.
        StatusCase{"Fifo",
                   [](const ScratchDir& d) {
                       ::mkfifo((d / "p").c_str(), 0644);
                       return std::vector<std::string>{(d / "p").string()};
                   },
                   "Cannot open file\n",
                   1,
                   {}},
        StatusCase{"DanglingLink",
                   [](const ScratchDir& d) {
                       fs::create_symlink(d / "gone", d / "l");
                       return std::vector<std::string>{(d / "l").string()};
                   },
                   "Cannot open file\n",
                   1,
                   {}},
        StatusCase{"LinkLoop",
                   [](const ScratchDir& d) {
                       // The link's target comes first in create_symlink. Both targets are
                       // relative to the folder of the links, so a leads to b and b back to a, and
                       // following them fails instead of ending at a file.
                       fs::create_symlink("b", d / "a");
                       fs::create_symlink("a", d / "b");
                       return std::vector<std::string>{(d / "a").string()};
                   },
                   "Cannot open file\n",
                   1,
                   {}},
        StatusCase{"TrailingSlash",
                   [](const ScratchDir& d) {
                       // A slash at the end asks for a folder, so the system refuses the path
                       // although "f" exists. Dropping the slash would rewrite "f", which the
                       // expected content rules out.
                       WriteBytes(d / "f", kSample);
                       return std::vector<std::string>{(d / "f").string() + "/"};
                   },
                   "Cannot open file\n", 1, kSample},
        StatusCase{"AbsoluteLinkToAFolder",
                   [](const ScratchDir& d) {
                       // The link itself resolves, unlike the dangling one, but what it leads to
                       // is a folder, so it must be refused just as the folder named directly is.
                       fs::create_directory(d / "sub");
                       fs::create_symlink(d / "sub", d / "l");
                       return std::vector<std::string>{(d / "l").string()};
                   },
                   "Cannot open file\n",
                   1,
                   {}},
        StatusCase{"WildcardIsNotExpanded",
                   [](const ScratchDir& d) {
                       // As a pattern "?" would match the one-letter name "f". The argument must
                       // be taken literally, and as no file is called "?", opening fails and "f"
                       // keeps its content.
                       WriteBytes(d / "f", kSample);
                       return std::vector<std::string>{(d / "?").string()};
                   },
                   "Cannot open file\n", 1, kSample},
        // Its size says 0 but it holds text: it cannot be read whole.
        StatusCase{"LongerThanItsSize",
                   [](const ScratchDir&) { return std::vector<std::string>{"/proc/version"}; },
                   "",
                   1,
                   {}},
        StatusCase{"Empty",
                   [](const ScratchDir& d) {
                       // No content means no cuts: status 0, no "Found" line, and the file must
                       // still be empty afterwards.
                       WriteBytes(d / "f", {});
                       return std::vector<std::string>{(d / "f").string()};
                   },
                   "",
                   0,
                   {}},
        StatusCase{"TwoPaths", [](const ScratchDir& d) { return WithSample(d, ""); },
                   "Found\nFound\n", 0, kSampleOut}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Output, AFailingStandardOutputIsAFailure) {
    ScratchDir dir;
    WriteBytes(dir / "f", kSample);
    // Writes to /dev/full fail with ENOSPC. Output is often buffered, so the error may show only
    // when it is flushed; the exit status must reflect it even then.
    const RunResult r = RunDirclip({(dir / "f").string()}, {}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
}

// --help and -h give the usage, on standard output with status 0, unless a
// file has that name: then it is the file to rewrite.
TEST(Help, UsageUnlessAFileHasTheName) {
    for (const std::string arg : {"--help", "-h"}) {
        ScratchDir dir;
        // The argument is a bare name, so the scratch folder has to be the current folder of the
        // run. It is still empty here, so no file can have the name and the usage must appear.
        const RunResult help = fennix::testing::RunProcess({DirclipPath(), arg}, dir.path());
        EXPECT_EQ(help.status, 0) << arg << ": " << help.err;
        // rfind with position 0 tests only whether the text begins this way; whatever follows the
        // first usage line is left open.
        EXPECT_EQ(AfterBanner(help).rfind("usage: dirclip FILE\n", 0), 0u)
            << arg << ": " << help.out;
        EXPECT_EQ(help.err, "") << arg;

        // Now the name exists in that folder, and the very same command line must rewrite the file
        // instead of printing the usage.
        WriteBytes(dir / arg, kSample);
        const RunResult file = fennix::testing::RunProcess({DirclipPath(), arg}, dir.path());
        EXPECT_EQ(file.status, 0) << arg << ": " << file.err;
        EXPECT_EQ(AfterBanner(file), "Found\nFound\n") << arg;
        EXPECT_EQ(ReadBytes(dir / arg), kSampleOut) << arg;
    }
}

// A replaced file is a new one that starts with the mode and ids of its creator, so the original's
// must be carried over. The inode check makes sure that the replacing path is the one tested.
TEST(Replace, KeepsPermissionBitsOwnerAndGroup) {
    const bool root = ::geteuid() == 0;
    for (const unsigned mode : {0600u, 0640u, 0604u, 0444u, 0755u, 02755u}) {
        ScratchDir dir;
        const fs::path f = dir / "f";
        WriteBytes(f, kSample);
        // Owner first: a change of owner clears the set-group-id bit.
        if (root) {
            // Only root can give a file away. The ids differ from root's own, so a new file that
            // simply kept those of its creator would fail the checks below.
            ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
        }
        ::chmod(f.c_str(), mode);
        struct stat before {};
        ::stat(f.c_str(), &before);

        const RunResult r = RunDirclip({f.string()});
        // Of the modes listed only 0444 lacks the owner's write bit 0200. Root is not held back by
        // it, so this exception is for other users only.
        if (!root && !(mode & 0200)) {
            EXPECT_EQ(r.status, 1);  // not writable for us, rightly refused
            continue;
        }
        ASSERT_EQ(r.status, 0) << std::oct << mode << " " << r.err;
        struct stat after {};
        ::stat(f.c_str(), &after);
        // The mask drops the file type and keeps the permission, set-ID and sticky bits: a regular
        // file's 0102755 becomes 02755.
        EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        // The original still exists while its replacement is being written, so the two cannot
        // share an inode number; an equal number means that the old file was written to.
        EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place, not replaced";
        EXPECT_EQ(ReadBytes(f), kSampleOut);
    }
}

// Whole blocks of zeros are skipped in the new file rather than written; the
// content must come out the same wherever the zeros lie, at the end too.
TEST(Replace, RunsOfZerosComeOutWhole) {
    // 12293 bytes contain at least two whole aligned blocks of 4096 wherever the run starts, and
    // the odd 5 bytes keep the zeros from always ending on a block boundary.
    const Bytes zeros(3 * 4096 + 5, 0);
    // The last layout is sized by its result: the cut sample plus its zeros make exactly 3 * 4096
    // = 12288 bytes, so the new file ends with a whole block of zeros. Skipping a block does not
    // lengthen a file, so its size must be set as well.
    const Bytes layouts[] = {
        Cat({zeros, kSample}),
        Cat({kSample, zeros}),
        Cat({kSample, zeros, kSample, zeros, zeros}),
        Cat({U16(u"x"), zeros, Bytes(1, 1), zeros}),
        Cat({kSample, Bytes(3 * 4096 - kSampleOut.size(), 0)}),  // ends in a hole
    };
    for (const Bytes& original : layouts) {
        ScratchDir dir;
        WriteBytes(dir / "f", original);
        const RunResult r = RunDirclip({(dir / "f").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadBytes(dir / "f"), Rewritten(original)) << original.size() << " bytes";
    }
}

// The temporary name embeds the file's; it must still fit in 255 bytes,
// or a long name would be rewritten in place rather than replaced.
TEST(Replace, NamesOfAnyLengthAreReplacedNotRewrittenInPlace) {
    std::string utf8;  // 'é' is two bytes: shortening must not split one
    while (utf8.size() < 254) utf8 += "\xC3\xA9";
    // The lengths 239 and 240 lie on either side of the longest name that is kept whole: a dot,
    // 239 bytes and ".dirclip-" make 249, which leaves 6 of the 255 bytes for the rest of the
    // temporary name.
    for (const std::string& name : {std::string("f"), std::string(239, 'n'), std::string(240, 'n'),
                                    std::string(255, 'n'), "x" + utf8}) {
        ScratchDir dir;
        const fs::path f = dir / name;
        WriteBytes(f, kSample);
        struct stat before {};
        ASSERT_EQ(::stat(f.c_str(), &before), 0);
        const RunResult r = RunDirclip({f.string()});
        EXPECT_EQ(r.status, 0) << name.size() << " bytes: " << r.err;
        EXPECT_EQ(r.err, "") << name.size() << " bytes";
        struct stat after {};
        ASSERT_EQ(::stat(f.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << name.size() << " bytes: rewritten in place";
        EXPECT_EQ(ReadBytes(f), kSampleOut);
        EXPECT_TRUE(TempFiles(dir.path()).empty());
    }
}

// A run that cuts nothing leaves the file exactly as it was: its inode, its
// time, its other links. Each text has something that looks like a path.
TEST(NothingToCut, TheFileStaysExactlyAsItWas) {
    // Stored low byte first, U+4E22 is 22 4E, so the low bytes of the second text alone read as a
    // complete quoted path. It stays uncut only if whole 16-bit units are compared. The last text
    // holds its path in 8-bit characters, which do not count either.
    const Bytes texts[] = {
        U16(u"no path here"),
        U16(u"\u4E22C\u4E3A\u4E5Cdir\u4E5Cname\""),  // CJK with the bytes of '"', ':' and '\'
        U16(u"x \"C:\\dir\\name"),                   // never closed
        Cat({Bytes{'"', 'C', ':', '\\', 'd', '"'}, U16(u"8-bit")}),
    };
    for (const Bytes& text : texts) {
        ScratchDir dir;
        const fs::path f = dir / "f";
        WriteBytes(f, text);
        // Replacing "f" would leave "g" alone with the old inode and bring the link count of "f"
        // down to 1, so the count of 2 checked below also rules out a replacement.
        fs::create_hard_link(f, dir / "g");
        // The first entry is the access time, the second the modification time. The latter lies
        // far in the past, so any write would move it, and its odd nanoseconds would reveal a time
        // restored only to the second.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), past, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(f.c_str(), &before), 0);

        const RunResult r = RunDirclip({f.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(AfterBanner(r), "");
        struct stat after {};
        ASSERT_EQ(::stat(f.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(ReadBytes(f), text);
        EXPECT_TRUE(TempFiles(dir.path()).empty());
    }
}

// With a standard stream closed, the next file opened takes its number; our
// messages must not end up in the user's file.
struct ClosedStreamsCase {
    const char* name;
    const char* redirections;  // for the shell that starts dirclip
    bool failing;              // a file-size limit makes the write fail
    // 0 for the rows without the size limit, 1 for those with it. A closed standard output is thus
    // no failure by itself, unlike one whose writes fail.
    int status;
};

void PrintTo(const ClosedStreamsCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosedStreams : public ::testing::TestWithParam<ClosedStreamsCase> {};

TEST_P(ClosedStreams, MessagesNeverReachTheFile) {
    const ClosedStreamsCase& c = GetParam();
    if (!dirclip::testing::HaveProgram("prlimit")) FENNIX_SKIP_OUTSIDE_CI("prlimit is missing");
    ScratchDir dir;
    // 262144 bytes take 3450 items, and cutting leaves 3450 * 26 = 89700 bytes. What matters is
    // that the result, not just the original, is well over the limit of 16384, or the failing rows
    // would succeed.
    const Bytes original = PathRich(256 * 1024);
    WriteBytes(dir / "f", original);
    fs::create_hard_link(dir / "f", dir / "g");  // keeps the old content when f is replaced
    std::vector<std::string> prefix;
    // The limit comes before the shell because it is inherited: the shell passes it on to dirclip.
    if (c.failing) prefix = {"prlimit", "--fsize=16384", "--"};
    for (const char* arg : {"sh", "-c"}) prefix.push_back(arg);
    // After `sh -c` and its script the next word becomes $0 and the others $@, so $0 is dirclip
    // and $@ the file. With exec, dirclip takes the shell's place, and the status and signal seen
    // are its own.
    prefix.push_back(std::string("exec \"$0\" \"$@\" ") + c.redirections);
    const RunResult r = RunDirclip({(dir / "f").string()}, prefix);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status) << r.err;
    // "g" still names the inode that was opened for reading, so a message written to a reused
    // descriptor would show up here even after "f" has been replaced.
    EXPECT_EQ(ReadBytes(dir / "g"), original);
    EXPECT_EQ(ReadBytes(dir / "f"), c.status == 0 ? Rewritten(original) : original);
    EXPECT_TRUE(TempFiles(dir.path()).empty());
}

// A new descriptor takes the lowest free number, so the closed streams decide which one the file
// gets. Standard error alone is closed only in a failing run, because that is when something is
// written to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedStreams,
    ::testing::Values(ClosedStreamsCase{"Output", ">&-", false, 0},
                      ClosedStreamsCase{"Error", "2>&-", true, 1},
                      ClosedStreamsCase{"InputOutputAndError", "<&- >&- 2>&-", false, 0},
                      ClosedStreamsCase{"InputOutputAndErrorFailing", "<&- >&- 2>&-", true, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Replace, ALinkRewritesItsTargetAndStaysALink) {
    ScratchDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "links");
    WriteBytes(dir / "real" / "f", kSample);
    // A relative target is resolved from the folder of the link, not from the current one:
    // "../real/f" in links leads to real/f. Following l2 takes two such steps.
    fs::create_symlink("../real/f", dir / "links" / "l");
    fs::create_symlink("l", dir / "links" / "l2");  // a link to a link

    const RunResult r = RunDirclip({(dir / "links" / "l2").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AfterBanner(r), "Found\nFound\n");
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "l"));
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "l2"));
    EXPECT_EQ(fs::read_symlink(dir / "links" / "l"), "../real/f");
    EXPECT_EQ(ReadBytes(dir / "real" / "f"), kSampleOut);
    // Both folders are checked, the one with the real file and the one with the links, since a
    // temporary file could have been made beside either.
    EXPECT_TRUE(TempFiles(dir / "real").empty());
    EXPECT_TRUE(TempFiles(dir / "links").empty());
}

TEST(Replace, ARelativeArgumentInTheCurrentFolder) {
    ScratchDir dir;
    WriteBytes(dir / "f", kSample);
    // The current folder belongs to the whole test process and is passed on to dirclip. It is put
    // back before any check, so a failure cannot leave later tests in a folder that is gone.
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    // A bare name has no folder part, so the place for the temporary file has to come out as the
    // current folder and not as an empty path.
    const RunResult r = RunDirclip({"f"});
    fs::current_path(here);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "f"), kSampleOut);
}

TEST(Replace, AFailedWriteLeavesTheOriginalAndNoTemporaryFile) {
    if (!dirclip::testing::HaveProgram("prlimit")) FENNIX_SKIP_OUTSIDE_CI("prlimit is missing");
    ScratchDir dir;
    const Bytes original = PathRich(256 * 1024);
    WriteBytes(dir / "f", original);
    const RunResult r = RunDirclip({(dir / "f").string()}, {"prlimit", "--fsize=16384", "--"});
    // Going over the file-size limit raises SIGXFSZ, which by default kills the process. Signal 0
    // shows that the failure came back as an ordinary write error, which leaves dirclip a chance
    // to clean up.
    EXPECT_EQ(r.signal, 0) << "killed instead of failing";
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(AfterBanner(r), "") << "a failed run reports no cuts";
    // The message names the file whose write failed, although it is gone by then.
    EXPECT_NE(r.err.find("/.f.dirclip-"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dir / "f"), original);
    EXPECT_TRUE(TempFiles(dir.path()).empty());
}

TEST(Replace, NoMemoryForTheContentLeavesTheFileUntouched) {
#if defined(DIRCLIP_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    if (!dirclip::testing::HaveProgram("prlimit")) FENNIX_SKIP_OUTSIDE_CI("prlimit is missing");
    ScratchDir dir;
    const Bytes original = PathRich(96u << 20);
    WriteBytes(dir / "f", original);
    // 67108864 bytes are 64 MiB of address space, less than the 96 MiB of content, so it can be
    // neither read into memory nor mapped whole.
    const RunResult r = RunDirclip({(dir / "f").string()}, {"prlimit", "--as=67108864", "--"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dir / "f"), original);
    EXPECT_TRUE(TempFiles(dir.path()).empty());
}

// Permission checks do not bind root, so these tests start dirclip through AsUser(). The file sits
// in a subfolder whose mode decides whether a new file can be made beside it.
class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() == 0 && !dirclip::testing::HaveProgram("setpriv"))
            FENNIX_SKIP_OUTSIDE_CI("setpriv is missing");
        fs::create_directory(m_dir / "data");
    }
    // Owned by whoever runs dirclip, as a user's own file would be.
    void Give(const fs::path& p, unsigned mode) {
        // The owner is changed before the mode, because a change of owner can clear set-ID bits. A
        // failed ASSERT here leaves only this helper; the calling test goes on.
        if (dirclip::testing::IsRoot()) {
            ASSERT_EQ(::chown(p.c_str(), dirclip::testing::UserId(), dirclip::testing::UserGroup()),
                      0);
        }
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    }
    // Must stay declared before m_file, whose initial value is built from it: members are
    // initialized in the order of their declaration.
    ScratchDir m_dir;
    fs::path m_file = m_dir / "data" / "f";
};

TEST_F(Unprivileged, AReadOnlyFileIsNotCreatedAnewAndStaysUntouched) {
    WriteBytes(m_file, kSample);
    // Renaming a new file over this one would need write permission on the folder only, so dirclip
    // has to look at the permissions of the file itself to refuse.
    Give(m_file, 0444);
    Give(m_dir / "data", 0755);  // the folder would admit a new file
    const RunResult r = RunDirclip({m_file.string()}, AsUser());
    EXPECT_EQ(AfterBanner(r), "Cannot create new file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(ReadBytes(m_file), kSample);
    EXPECT_TRUE(TempFiles(m_dir / "data").empty());
}

TEST_F(Unprivileged, AnUnreadableFileCannotBeOpened) {
    WriteBytes(m_file, kSample);
    Give(m_file, 0200);
    const RunResult r = RunDirclip({m_file.string()}, AsUser());
    EXPECT_EQ(AfterBanner(r), "Cannot open file\n");
    EXPECT_EQ(r.status, 1);
    // The mode 0200 would also keep the test from reading the file when it does not run as root,
    // so reading is allowed again before the comparison.
    ASSERT_EQ(::chmod(m_file.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(m_file), kSample);
}

TEST_F(Unprivileged, AClosedFolderGetsTheFileRewrittenInPlace) {
    // 863 items, 65588 bytes, shrink to 22438. Rewritten in place, the file must therefore also be
    // cut to its new length, or the tail of the original would remain.
    const Bytes original = PathRich(64 * 1024);
    std::uint64_t cuts = 0;
    const Bytes want = Rewritten(original, &cuts);
    WriteBytes(m_file, original);
    Give(m_file, 0644);
    ::chmod((m_dir / "data").c_str(), 0555);
    struct stat before {};
    ::stat(m_file.c_str(), &before);

    const RunResult r = RunDirclip({m_file.string()}, AsUser());
    ::chmod((m_dir / "data").c_str(), 0755);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AfterBanner(r), Founds(cuts));
    EXPECT_EQ(ReadBytes(m_file), want);
    struct stat after {};
    ::stat(m_file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0644u);
}

TEST_F(Unprivileged, AFailedWriteInPlaceWritesTheOriginalBack) {
    if (!dirclip::testing::HaveProgram("prlimit")) FENNIX_SKIP_OUTSIDE_CI("prlimit is missing");
    const Bytes original = PathRich(64 * 1024);
    WriteBytes(m_file, original);
    Give(m_file, 0644);
    ::chmod((m_dir / "data").c_str(), 0555);

    // The result of 22438 bytes is over the limit, so the write stops at offset 8192. The original
    // beyond that point has not been overwritten, and its first 8192 bytes fit under the limit, so
    // they can still be written back.
    std::vector<std::string> prefix = {"prlimit", "--fsize=8192", "--"};
    for (const std::string& p : AsUser()) prefix.push_back(p);
    const RunResult r = RunDirclip({m_file.string()}, prefix);
    ::chmod((m_dir / "data").c_str(), 0755);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(ReadBytes(m_file), original);
}

}  // namespace

namespace {

// Even with nothing to cut, a file that may not be written is refused: the outcome does not depend
// on whether a write would have been needed.
TEST_F(Unprivileged, AReadOnlyFileWithNothingToCutCannotBeCreatedAnew) {
    const Bytes text = U16(u"no path here");
    WriteBytes(m_file, text);
    Give(m_file, 0444);
    Give(m_dir / "data", 0755);
    const RunResult r = RunDirclip({m_file.string()}, AsUser());
    EXPECT_EQ(AfterBanner(r), "Cannot create new file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes(m_file), text);
}

// Writes by a user other than root clear the set-ID bits, so the mode must be
// set after the last write, whether the file is replaced or rewritten in place.
TEST_F(Unprivileged, SetIdBitsAreKeptByTheOwner) {
    for (const bool inPlace : {false, true}) {
        for (const unsigned mode : {04755u, 02755u, 06755u, 02745u}) {
            WriteBytes(m_file, kSample);
            Give(m_file, mode);
            // Without write permission on its folder even the owner cannot create a file there, so
            // 0555 forces the rewrite in place and 0755 allows the replacement. The inode
            // comparison below checks that each round took the way intended.
            Give(m_dir / "data", inPlace ? 0555 : 0755);
            struct stat before {};
            ASSERT_EQ(::stat(m_file.c_str(), &before), 0);
            const RunResult r = RunDirclip({m_file.string()}, AsUser());
            ASSERT_EQ(::chmod((m_dir / "data").c_str(), 0755), 0);
            EXPECT_EQ(r.status, 0) << std::oct << mode << (inPlace ? " in place: " : ": ") << r.err;
            struct stat after {};
            ASSERT_EQ(::stat(m_file.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, mode)
                << std::oct << mode << (inPlace ? " in place" : "");
            EXPECT_EQ(after.st_ino == before.st_ino, inPlace);
            EXPECT_EQ(ReadBytes(m_file), kSampleOut);
            // The next round starts with a newly created file, so no owner or mode is left over
            // from this one.
            fs::remove(m_file);
        }
    }
}

// Not the owner: in place, a write would clear the bit for good. Refused,
// the file untouched, rather than the bit dropped.
TEST_F(Unprivileged, ASetIdFileOfAnotherOwnerIsLeftAlone) {
    if (!dirclip::testing::IsRoot()) GTEST_SKIP() << "needs root, to make a file of another owner";
    WriteBytes(m_file, kSample);
    // The modes of the file and of the folder would let the user do either, write in place or
    // replace. A replacement would belong to the user instead of root, so the refusal must come
    // from comparing owners.
    ASSERT_EQ(::chmod(m_file.c_str(), 06777), 0);  // root's, writable by all
    ASSERT_EQ(::chmod((m_dir / "data").c_str(), 0777), 0);
    const RunResult r = RunDirclip({m_file.string()}, AsUser());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("set-user-ID"), std::string::npos) << r.err;
    struct stat after {};
    ASSERT_EQ(::stat(m_file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 06777u);
    EXPECT_EQ(ReadBytes(m_file), kSample);
    EXPECT_TRUE(TempFiles(m_dir / "data").empty());
}

}  // namespace
