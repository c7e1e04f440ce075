// fennix-list run as a process on fixture files: standard output, standard
// error and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "streams/stream_table.h"
#include "tests/support/child_process.h"
#include "tests/support/text_lines.h"

namespace fennix {
namespace {

using fixtures::FourCc;
using fixtures::StreamSpec;
using testing::Lines;
using testing::RunProcess;

// The child enters the fixture directory before the program starts, so a relative path here would
// be looked up from that directory.
const std::string kLister = FENNIX_LIST_PATH;
// Usage errors must end with this line, newline included, and the help text must begin with it.
const std::string kUsage = "usage: fennix-list [OPTION]... FILE...\n";

// The line for a file that cannot be opened.
std::string Failure(const std::string& file) {
    // The message brings its own newline, so failures can be joined without a separator. The name
    // goes in as given: a test with control bytes in a name has to pass it already escaped.
    return "fennix-list: " + OpenFailureMessage(file);
}

// The same message as a JSON "error" (the names here need no escaping).
std::string JsonError(const std::string& file) {
    const std::string message = OpenFailureMessage(file);
    // The substr drops the message's final newline, which the JSON text does not carry. The
    // trailing comma and space let "file" follow directly, the next key in sorted order.
    return R"("error": ")" + message.substr(0, message.size() - 1) + R"(", )";
}

// All tests share one directory, filled once before the first of them runs. Files that a test adds
// stay there for the tests after it, so a new fixture needs a name that no other test expects to
// be missing or different.
class Lister : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new fixtures::TempDir;
        Write(
            "two.avi",
            {{.type = FourCc("vids"),
              .handler = FourCc("DIVX"),
              .scale = 1,
              .rate = 25,
              .length = 250},
             {.type = FourCc("auds"), .handler = 1, .scale = 1, .rate = 44100, .length = 441000}});
        // Bytes a terminal or a tab-separated reader would trip on.
        Write("odd.avi",
              {{.type = FourCc("\xff\tv\x01"),
                .handler = FourCc("png "),
                .scale = 2147483648u,
                .rate = 4294967295u,
                .length = 0},
               {.type = FourCc("vids"), .handler = 0, .scale = 1, .rate = 1, .length = 1},
               {.type = FourCc("vids"),
                .handler = FourCc(std::string_view("D\0VX", 4)),
                .scale = 1,
                .rate = 1,
                .length = 1}});
        // A valid file without streams is not a failure: it gets a line of its own and exit status
        // 0, unlike text.avi, which is refused.
        Write("none.avi", {});
        // One stream more than the lister prints, so that the limit of 100 is really reached.
        Write("many.avi", fixtures::NumberedStreams(101));
        Write("-dash.avi", {{.type = FourCc("vids"),
                             .handler = FourCc("MJPG"),
                             .scale = 1001,
                             .rate = 30000,
                             .length = 3}});
        Write("back\\slash.avi", {{.type = FourCc("vids"),
                                   .handler = FourCc("a\\b"),
                                   .scale = 1,
                                   .rate = 1,
                                   .length = 1}});
        // The text passes as RIFF in bytes 0 to 3, and " but" fills the size field in bytes 4 to
        // 7. Bytes 8 to 11 are then " not" where 'AVI ' belongs, which is the reason that -v and
        // the JSON are expected to give.
        const std::string text = "RIFF but not really";
        fixtures::WriteFile(*s_dir / "text.avi",
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        std::filesystem::create_directory(*s_dir / "folder.avi");
        ASSERT_EQ(mkfifo((*s_dir / "fifo.avi").c_str(), 0600), 0);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // A failed ASSERT leaves only the function it stands in, so after a write error the set-up
    // reports the failure and goes on with the next file.
    static void Write(const std::string& name, std::vector<StreamSpec> streams) {
        fixtures::AviSpec spec;
        spec.streams = std::move(streams);
        ASSERT_TRUE(fixtures::WriteFile(*s_dir / name, fixtures::BuildAvi(spec).bytes));
    }
    // The lister runs inside the fixture directory, so the bare names in args open the fixtures,
    // and the expected output holds those names without a temporary path. The program's own path
    // goes in front as argv[0].
    static testing::ProcessResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), kLister);
        return RunProcess(args, s_dir->path());
    }

    static fixtures::TempDir* s_dir;
};

fixtures::TempDir* Lister::s_dir = nullptr;

// The cases use three exit statuses: 0 when every file was listed, 1 when at least one was refused
// and 2 for a usage error, which lists nothing. Both output texts are compared whole, so an extra
// line fails the case as well.
struct LinesCase {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

TEST_F(Lister, PrintsOneLinePerStreamAndReportsEachFailure) {
    // The fields are name, type, handler, rate, scale and length; rate comes before scale, so
    // scale 1 and rate 25 read "25", "1". A code is shown as its bytes up to the first zero byte:
    // handler 1 is stored as 01 00 00 00 and prints \x01, handler 0 prints nothing, and "D\0VX"
    // prints D. Valid UTF-8 such as C3 A9 stays as it is, while the control character C2 9B is
    // escaped byte by byte.
    const LinesCase cases[] = {
        {{"two.avi"},
         0,
         "two.avi\tvids\tDIVX\t25\t1\t250\n"
         "two.avi\tauds\t\\x01\t44100\t1\t441000\n",
         ""},
        {{"odd.avi"},
         0,
         "odd.avi\t\\xff\\x09v\\x01\tpng \t4294967295\t2147483648\t0\n"
         "odd.avi\tvids\t\t1\t1\t1\n"
         "odd.avi\tvids\tD\t1\t1\t1\n",
         ""},
        {{"none.avi"}, 0, "none.avi\tCould not open any streams\t\t\t\t\n", ""},
        // The other files are listed, in order, around the failures.
        {{"two.avi", "missing.avi", "none.avi", "text.avi", "folder.avi"},
         1,
         "two.avi\tvids\tDIVX\t25\t1\t250\n"
         "two.avi\tauds\t\\x01\t44100\t1\t441000\n"
         "none.avi\tCould not open any streams\t\t\t\t\n",
         Failure("missing.avi") + Failure("text.avi") + Failure("folder.avi")},
        {{"missing.avi"}, 1, "", Failure("missing.avi")},
        // -v says which check refused each file, after its message.
        {{"-v", "missing.avi", "text.avi", "two.avi", "folder.avi"},
         1,
         "two.avi\tvids\tDIVX\t25\t1\t250\n"
         "two.avi\tauds\t\\x01\t44100\t1\t441000\n",
         Failure("missing.avi") + "  reason: cannot open the file: No such file or directory\n" +
             Failure("text.avi") + "  reason: RIFF form not 'AVI ' at byte 8\n" +
             Failure("folder.avi") + "  reason: cannot open the file: not a regular file\n"},
        // A FIFO without a writer must not keep the lister waiting.
        {{"fifo.avi", "none.avi"},
         1,
         "none.avi\tCould not open any streams\t\t\t\t\n",
         Failure("fifo.avi")},
        {{"--", "-dash.avi"}, 0, "-dash.avi\tvids\tMJPG\t30000\t1001\t3\n", ""},
        {{"-"}, 1, "", Failure("-")},
        // A backslash prints as \x5c, so this line cannot be read as a tab.
        {{"back\\slash.avi"}, 0, "back\\x5cslash.avi\tvids\ta\\x5cb\t1\t1\t1\n", ""},
        // A hostile name reaches the terminal escaped on standard error too.
        {{"m\n\x1b]0;t\x07\x1b[2J\\.avi"}, 1, "", Failure("m\\x0a\\x1b]0;t\\x07\\x1b[2J\\x5c.avi")},
        // C1 controls too: 0x9B and U+009B are both CSI.
        {{"c1\x9b[2J\xc2\x9b[2J\xc3\xa9.avi"},
         1,
         "",
         Failure("c1\\x9b[2J\\xc2\\x9b[2J\xc3\xa9.avi")},
        {{}, 2, "", kUsage},
        {{"--json"}, 2, "", kUsage},
        {{"--jsn", "two.avi"}, 2, "", "fennix-list: unknown option '--jsn'\n" + kUsage},
        {{"-dash.avi"}, 2, "", "fennix-list: unknown option '-dash.avi'\n" + kUsage},
        {{"-j", "0", "two.avi"},
         2,
         "",
         "fennix-list: the number of jobs must be 1 to 256, not '0'\n" + kUsage},
    };
    for (const auto& c : cases) {
        const auto result = Run(c.args);
        // The arguments name the failing case, since all cases share the same three checks.
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.status, c.status) << what;
        EXPECT_EQ(result.out, c.out) << what;
        EXPECT_EQ(result.err, c.err) << what;
    }
}

TEST_F(Lister, HelpListsTheOptionsAndTheEscapes) {
    // Asking for help wins over listing, even after a file name. Help that was asked for goes to
    // standard output with status 0, whereas a usage error prints the usage line on standard error
    // with status 2.
    for (const auto& args : {std::vector<std::string>{"--help"}, {"two.avi", "-h"}}) {
        const auto result = Run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // With a start position of 0, rfind can match nowhere but at the beginning, so this checks
        // the prefix.
        EXPECT_EQ(result.out.rfind(kUsage, 0), 0u) << result.out;
        for (const char* text : {"--json", "--recursive", "--summary", "--jobs", "\\x5c"}) {
            EXPECT_NE(result.out.find(text), std::string::npos) << text;
        }
    }
}

// A closed standard stream is the null device, so no file we open takes its
// number; with standard output closed the listing has nowhere to go, which
// is a failure to write it, said on standard error.
TEST_F(Lister, ClosedStandardStreamsAreTheNullDevice) {
    const std::string kTwoLines =
        "two.avi\tvids\tDIVX\t25\t1\t250\ntwo.avi\tauds\t\\x01\t44100\t1\t441000\n";
    const std::string kClosedOutput =
        "fennix-list: cannot write the listing: standard output is closed\n";
    // The command names missing.avi too, so status 1 is due even where the listing is written.
    // With standard output closed, the one message is all that is expected: missing.avi is not
    // reported as well. With standard error closed its failure text is lost, and the status alone
    // still tells of it.
    const struct {
        std::string redirection;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {">&-", 1, "", kClosedOutput},
        {"<&- >&-", 1, "", kClosedOutput},
        {"2>&-", 1, kTwoLines, ""},
        {"<&-", 1, kTwoLines, Failure("missing.avi")},
    };
    for (const auto& c : cases) {
        // The word after the script becomes $0, so the program's path needs no quoting inside the
        // script. exec puts the lister in the shell's place, with the redirections already made.
        const auto result =
            RunProcess({"sh", "-c", "exec \"$0\" two.avi missing.avi " + c.redirection, kLister},
                       s_dir->path());
        EXPECT_EQ(result.status, c.status) << c.redirection;
        EXPECT_EQ(result.out, c.out) << c.redirection;
        EXPECT_EQ(result.err, c.err) << c.redirection;
    }
}

// The reader holds no large buffer on the stack: with 64 KiB of it (which
// the workers' threads get too) every file lists as with the usual 8 MiB.
TEST_F(Lister, ListsOnASmallStack) {
    // The arguments are pasted into the script unquoted, so the shell splits them at the spaces.
    // One worker and four are both tried, the latter with a refused file among the rest.
    for (const std::string args :
         {"two.avi", "-j1 many.avi", "-j4 two.avi many.avi odd.avi none.avi text.avi"}) {
        const auto usual = RunProcess({"sh", "-c", "exec \"$0\" " + args, kLister}, s_dir->path());
        // ulimit counts in KiB and the limit is inherited through exec. Should the shell refuse
        // the limit, the && keeps the lister from starting, and the missing output fails the
        // comparison.
        const auto small =
            RunProcess({"sh", "-c", "ulimit -s 64 && exec \"$0\" " + args, kLister}, s_dir->path());
        EXPECT_EQ(small.signal, 0) << args;
        EXPECT_EQ(small.status, usual.status) << args;
        EXPECT_EQ(small.out, usual.out) << args;
        EXPECT_EQ(small.err, usual.err) << args;
        // Without this, two runs that both printed nothing would pass as equal.
        EXPECT_NE(usual.out, "") << args;
    }
}

TEST_F(Lister, ListsAtMostTheFirstHundredStreams) {
    const auto result = Run({"many.avi"});
    // Leaving out stream 101 is not an error, so the status stays 0.
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 100u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("many.avi\t", 0), 0u) << line;
        // Five tabs separate the six fields; a raw tab inside a field would raise the count.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
    }
}

// Parses `json` strictly (UTF-8 and JSON) and prints it back in one
// canonical form, pure ASCII with sorted keys, without the members named in
// `drop` at any depth; "invalid" when it fails.
std::string Canonical(const std::string& json, const std::vector<std::string>& drop = {}) {
    std::vector<std::string> args = {
        "python3", "-c",
        "import json, sys\n"
        "def strip(v):\n"
        "    if isinstance(v, dict):\n"
        "        return {k: strip(x) for k, x in v.items() if k not in sys.argv[1:]}\n"
        "    return [strip(x) for x in v] if isinstance(v, list) else v\n"
        "try:\n"
        "    text = sys.stdin.buffer.read().decode('utf-8')\n"
        "    print(json.dumps(strip(json.loads(text)), sort_keys=True), end='')\n"
        "except ValueError:\n"
        "    print('invalid', end='')\n"};
    // Under -c, sys.argv[0] is "-c" itself, so the names to drop begin at sys.argv[1], where the
    // script looks for them.
    args.insert(args.end(), drop.begin(), drop.end());
    const auto result = RunProcess(args, {}, json);
    return result.status == 0 ? result.out : "python3 failed: " + result.err;
}

TEST_F(Lister, JsonIsValidAndCarriesEveryResult) {
    // A name that is not UTF-8 and one with a quote and a backslash.
    const std::string badName = "b\xe9t\xff.avi";
    const std::string quoteName = "q\"\\.avi";
    for (const std::string& name : {badName, quoteName}) {
        std::filesystem::copy_file(*s_dir / "two.avi", *s_dir / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const auto result =
        Run({"--json", "odd.avi", "none.avi", "missing.avi", "text.avi", badName, quoteName});
    // With --json a refusal is told inside the document, in "error" and "reason", so standard
    // error stays empty while the status is still 1.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const std::string twoStreams =
        R"([{"handler": "DIVX", "length": 250, "rate": 25, "scale": 1, "type": "vids"}, )"
        R"({"handler": "\u0001", "length": 441000, "rate": 44100, "scale": 1, "type": "auds"}])";
    // The format and health objects have tests of their own.
    EXPECT_EQ(
        Canonical(result.out, {"format", "health"}),
        R"([{"error": null, "file": "odd.avi", "reason": null, "streams": [)"
        R"({"handler": "png ", "length": 0, "rate": 4294967295, "scale": 2147483648, )"
        R"("type": "\u00ff\tv\u0001"}, )"
        R"({"handler": "", "length": 1, "rate": 1, "scale": 1, "type": "vids"}, )"
        R"({"handler": "D", "length": 1, "rate": 1, "scale": 1, "type": "vids"}]}, )"
        R"({"error": null, "file": "none.avi", "reason": null, "streams": []}, )"
        R"({)" +
            JsonError("missing.avi") +
            R"("file": "missing.avi", )"
            R"("reason": "cannot open the file: No such file or directory", "streams": []}, )"
            R"({)" +
            JsonError("text.avi") +
            R"("file": "text.avi", "reason": "RIFF form not 'AVI ' at byte 8", "streams": []}, )"
            R"({"error": null, "file": "b\udce9t\udcff.avi", "reason": null, "streams": )" +
            twoStreams + R"(}, )" +
            R"({"error": null, "file": "q\"\\.avi", "reason": null, "streams": )" + twoStreams +
            "}]");
}

// Names that are not UTF-8 come back byte for byte: a reader that maps the
// lone surrogates U+DC80..U+DCFF back to bytes (Python's "surrogateescape")
// gets each file's own name, and two such names never print the same.
TEST_F(Lister, JsonNamesReadBackToTheirBytes) {
    // In order: bytes that never occur in UTF-8; an overlong form of "/"; a real U+FFFD, which a
    // name repaired with replacement characters could be mistaken for; a valid é followed by a
    // stray E9; and ED B3 BF, the three-byte form of U+DCFF. Were the last one taken as that
    // character, it would read back as the single byte FF, so its three bytes have to be mapped
    // one by one.
    const std::vector<std::string> names = {"\xff\xfe.avi", "\xc0\xaf.avi", "\xef\xbf\xbd.avi",
                                            "caf\xc3\xa9\xe9.avi", "\xed\xb3\xbf.avi"};
    std::vector<std::string> args = {"--json"};
    std::string expected;
    for (const std::string& name : names) {
        std::filesystem::copy_file(*s_dir / "two.avi", *s_dir / name,
                                   std::filesystem::copy_options::overwrite_existing);
        args.push_back(name);
        expected += name + '\n';
    }
    args.push_back("missing\xff.avi");
    // The script prints the name and then the error, each with a newline of its own. The JSON
    // error has none, so the newline that ends the message here matches the one the script adds.
    expected += "missing\xff.avi\n" + OpenFailureMessage("missing\xff.avi");
    const auto result = Run(args);
    EXPECT_EQ(result.status, 1);
    const auto read =
        RunProcess({"python3", "-c",
                    "import json, sys\n"
                    "out = sys.stdout.buffer\n"
                    "for f in json.loads(sys.stdin.buffer.read().decode('utf-8')):\n"
                    "    for text in (f['file'], f['error']):\n"
                    "        if text is not None:\n"
                    "            out.write(text.encode('utf-8', 'surrogateescape') + b'\\n')\n"},
                   {}, result.out);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, expected);
}

// Two streams whose format chunks say what the handlers do not: H264 under
// a "DIVX" handler, and extensible PCM audio; once whole with its index, once
// as OpenDML cut inside its last part.
TEST_F(Lister, FormatHealthAndCensusComeFromTheFile) {
    using fixtures::Leaf;
    // Scale, rate and length are left at the builder's defaults, which the lines below show as 1,
    // 25 and 0. The negative height has to keep its sign, and the text stream has no strf chunk,
    // so its format is null.
    const std::vector<StreamSpec> streams = {
        {.type = FourCc("vids"),
         .handler = FourCc("DIVX"),
         .extras = {Leaf(
             "strf",
             fixtures::BitmapInfo(
                 {.compression = FourCc("H264"), .width = 640, .height = -480, .bitCount = 12}))}},
        {.type = FourCc("auds"),
         .handler = 0,
         .extras = {Leaf("strf",
                         [] {
                             // The numbers agree with each other: 6 channels of 16 bits make
                             // blocks of 12 bytes, and 48000 of those a second make 576000 bytes.
                             // Tag 0xFFFE marks the extensible form, so the real format, 1 for
                             // PCM, is in the extension and comes out as subformat_tag.
                             fixtures::Bytes wave = fixtures::WaveFormat(
                                 {.formatTag = 0xFFFE,
                                  .channels = 6,
                                  .samplesPerSec = 48000,
                                  .avgBytesPerSec = 576000,
                                  .blockAlign = 12,
                                  .bitsPerSample = 16,
                                  .extra = fixtures::WaveExtension(
                                      {.subFormat = fixtures::StandardSubFormat(1)})});
                             return wave;
                         }())}},
        {.type = FourCc("txts"), .handler = 0},
    };
    fixtures::AviSpec whole;
    whole.streams = streams;
    ASSERT_TRUE(fixtures::WriteFile(*s_dir / "formats.avi", fixtures::BuildAvi(whole).bytes));
    fixtures::AviSpec odml = whole;
    odml.index = false;
    odml.extensions = 2;
    // The chunk's 64 bytes are all zero: its presence is enough for has_odml_index.
    for (auto& stream : odml.streams) stream.extras.push_back(Leaf("indx", fixtures::Bytes(64, 0)));
    fixtures::Bytes cut = fixtures::BuildAvi(odml).bytes;
    // Taken before the cut, because the declared size must still be that of the uncut file with
    // both extensions, while the actual size is 10 bytes less.
    const std::size_t wholeSize = cut.size();
    cut.resize(cut.size() - 10);
    ASSERT_TRUE(fixtures::WriteFile(*s_dir / "odml-cut.avi", cut));

    const auto json = Run({"--json", "formats.avi", "odml-cut.avi"});
    // A file that was cut short is still listed, and the damage shows in its health object and not
    // in the status.
    EXPECT_EQ(json.status, 0) << json.err;
    const std::string formats =
        R"([{"bit_count": 12, "compression": "H264", "height": -480, "width": 640}, )"
        R"({"avg_bytes_per_sec": 576000, "bits_per_sample": 16, "block_align": 12, )"
        R"("channels": 6, "samples_per_sec": 48000, "subformat_tag": 1, "tag": 65534}, null])";
    // Prints two lines for each file, first the formats of its streams as one list and then its
    // health, both with sorted keys. The formats are the same for the two files.
    const auto result =
        RunProcess({"python3", "-c",
                    "import json, sys\n"
                    "for f in json.load(sys.stdin):\n"
                    "    print(json.dumps([s['format'] for s in f['streams']], sort_keys=True))\n"
                    "    print(json.dumps(f['health'], sort_keys=True))\n"},
                   {}, json.out);
    const std::string size = std::to_string(wholeSize);
    EXPECT_EQ(result.out, formats + "\n" + R"({"actual_size": )" +
                              std::to_string(fixtures::BuildAvi(whole).bytes.size()) +
                              R"(, "avix_count": 0, "cut_short": false, "declared_size": )" +
                              std::to_string(fixtures::BuildAvi(whole).bytes.size()) +
                              R"(, "has_idx1": true, "has_odml_index": false})" + "\n" + formats +
                              "\n" + R"({"actual_size": )" + std::to_string(wholeSize - 10) +
                              R"(, "avix_count": 2, "cut_short": true, "declared_size": )" + size +
                              R"(, "has_idx1": false, "has_odml_index": true})" + "\n")
        << result.err;

    // The lines keep their six fields; the census counts by the format chunk.
    const auto text = Run({"--summary", "formats.avi", "odml-cut.avi", "missing.avi"});
    // The status comes from missing.avi, which the summary counts as refused. The video streams
    // count under H264 although their lines say DIVX, the audio under its tag 0xFFFE and not its
    // subformat, and the text streams, having no format chunk, as unknown with an empty code.
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out,
              "formats.avi\tvids\tDIVX\t25\t1\t0\n"
              "formats.avi\tauds\t\t25\t1\t0\n"
              "formats.avi\ttxts\t\t25\t1\t0\n"
              "odml-cut.avi\tvids\tDIVX\t25\t1\t0\n"
              "odml-cut.avi\tauds\t\t25\t1\t0\n"
              "odml-cut.avi\ttxts\t\t25\t1\t0\n"
              "Summary: 2 files listed, 1 refused, 1 cut short\n"
              "kind\tcode\tstreams\tfiles\n"
              "video\tH264\t2\t2\n"
              "audio\t0xFFFE\t2\t2\n"
              "unknown\t\t2\t2\n");
}

TEST_F(Lister, FailedWriteIsReportedNotHidden) {
    // Writes to /dev/full fail with "no space left". A short listing can sit in a buffer and seem
    // written until it is flushed, so the result of the final flush matters as well.
    const auto result =
        RunProcess({"sh", "-c", "exec \"$0\" two.avi >/dev/full", kLister}, s_dir->path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "fennix-list: cannot write the listing: No space left on device\n");
}

}  // namespace
}  // namespace fennix
