// fennix-list -r on a small tree: the walk's order, what it skips, what it
// reports and goes on after, the census and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "streams/stream_table.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"

namespace fennix {
namespace {

namespace fs = std::filesystem;
using fixtures::FourCc;
using fixtures::StreamSpec;
using testing::HaveProgram;
using testing::RunProcess;

const std::string kLister = FENNIX_LIST_PATH;

// The line for a file that cannot be opened.
std::string Failure(const std::string& file) {
    return "fennix-list: " + OpenFailureMessage(file);
}

// The one line of a fixture file: each file's handler is its own number.
std::string Line(const std::string& shown, int number) {
    return shown + "\tvids\tH" + std::to_string(number) + "\t25\t1\t" + std::to_string(number) +
           "\n";
}

void WriteAvi(const fs::path& path, int number) {
    fixtures::AviSpec spec;
    StreamSpec stream;
    stream.handler = FourCc("H" + std::to_string(number));
    stream.length = static_cast<std::uint32_t>(number);
    spec.streams = {stream};
    ASSERT_TRUE(fixtures::WriteFile(path, fixtures::BuildAvi(spec).bytes));
}

// Runs as "nobody" when we are root, to whom no folder is unreadable.
std::vector<std::string> AsUser() {
    if (::geteuid() != 0) return {};
    return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
}

// tree/
//   B.AVI  a.avi  notes.txt  zz.aVi  bad.avi (not AVI)  fifo (a FIFO)
//   locked/inside.avi   (mode 000)
//   sub/nested/deep.avi  sub/x.avi
//   sub-link -> sub     up -> ..     folder-link.avi -> sub   (links to folders, not followed)
//   file-link.avi -> a.avi
class Collection : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() == 0 && !HaveProgram("setpriv"))
            FENNIX_SKIP_OUTSIDE_CI("setpriv is missing");
        fs::create_directories(m_tree / "sub" / "nested");
        fs::create_directory(m_tree / "locked");
        WriteAvi(m_tree / "B.AVI", 1);
        WriteAvi(m_tree / "a.avi", 2);
        WriteAvi(m_tree / "zz.aVi", 3);
        WriteAvi(m_tree / "sub" / "nested" / "deep.avi", 4);
        WriteAvi(m_tree / "sub" / "x.avi", 5);
        WriteAvi(m_tree / "locked" / "inside.avi", 6);
        ASSERT_TRUE(fixtures::WriteFile(m_tree / "notes.txt", fixtures::Bytes{'h', 'i'}));
        ASSERT_TRUE(fixtures::WriteFile(m_tree / "bad.avi", fixtures::Bytes{'R', 'I', 'F', 'F'}));
        ASSERT_EQ(::mkfifo((m_tree / "fifo").c_str(), 0644), 0);
        fs::create_directory_symlink("sub", m_tree / "sub-link");
        fs::create_directory_symlink("..", m_tree / "up");
        fs::create_directory_symlink("sub", m_tree / "folder-link.avi");
        fs::create_symlink("a.avi", m_tree / "file-link.avi");
        fs::permissions(m_tree / "locked", fs::perms::none);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_tree / "locked", fs::perms::owner_all, ec);
    }
    testing::ProcessResult Run(std::vector<std::string> args) {
        std::vector<std::string> argv = AsUser();
        argv.push_back(Lister());
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, m_dir.path());
    }

    // The program as the user who runs it can reach it: a build tree under
    // root's own home (mode 700) is out of nobody's reach, so a copy goes
    // into the scratch folder.
    std::string Lister() {
        if (::geteuid() != 0) return kLister;
        const fs::path copy = m_dir / "fennix-list";
        if (!fs::exists(copy)) fs::copy_file(kLister, copy);
        return copy.string();
    }

    fixtures::TempDir m_dir;
    fs::path m_tree = m_dir / "tree";
};

TEST_F(Collection, WalksInBytewiseOrderAndGoesOnPastWhatItCannotRead) {
    const std::string listed = Line("tree/B.AVI", 1) + Line("tree/a.avi", 2) +
                               Line("tree/file-link.avi", 2) + Line("tree/sub/nested/deep.avi", 4) +
                               Line("tree/sub/x.avi", 5) + Line("tree/zz.aVi", 3);
    const std::string locked =
        "fennix-list: tree/locked: cannot read the folder: Permission denied\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-r", "tree"}, listed, Failure("tree/bad.avi") + locked},
        // Every regular file: the text file is refused, the FIFO is no file to list.
        {{"-r", "--all", "tree/"},
         Line("tree/B.AVI", 1) + Line("tree/a.avi", 2) + Line("tree/file-link.avi", 2) +
             Line("tree/sub/nested/deep.avi", 4) + Line("tree/sub/x.avi", 5) +
             Line("tree/zz.aVi", 3),
         Failure("tree/bad.avi") + locked + Failure("tree/notes.txt")},
        // Named files are listed whatever their names; a named link to a folder is walked.
        {{"-r", "tree/sub-link", "tree/notes.txt"},
         Line("tree/sub-link/nested/deep.avi", 4) + Line("tree/sub-link/x.avi", 5),
         Failure("tree/notes.txt")},
        // Without -r a folder is a file that cannot be opened, as before.
        {{"tree/sub"}, "", Failure("tree/sub")},
    };
    for (const auto& c : cases) {
        const auto result = Run(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(result.out, c.out) << what;
        EXPECT_EQ(result.err, c.err) << what;
    }
    const auto clean = Run({"-r", "tree/sub"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, Line("tree/sub/nested/deep.avi", 4) + Line("tree/sub/x.avi", 5));
}

// The names a walk lists under `folder`, in its order: each folder's entries
// in bytewise order, a subfolder's at its place; here, every .avi.
void ListedNames(const fs::path& folder, const std::string& shown, std::vector<std::string>& out) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    for (const fs::path& entry : entries) {
        const std::string name = shown + "/" + entry.filename().string();
        if (fs::is_directory(fs::symlink_status(entry)))
            ListedNames(entry, name, out);
        else if (entry.extension() == ".avi")
            out.push_back(name);
    }
}

// The file of each line of the listing.
std::vector<std::string> Files(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.rfind("tree/", 0) == 0) fields.push_back(line.substr(0, line.find('\t')));
        at = end + 1;
    }
    return fields;
}

TEST_F(Collection, OutputIsTheSameWhateverTheNumberOfWorkers) {
    // Enough files for many runs of them, more than the workers can hold, with
    // folders among the files where a run of them would end ("63", "64" and
    // "65" sort after "62.avi" and "63.avi", "64.avi"...), and one folder
    // alone among them.
    for (int folder = 0; folder < 3; ++folder) {
        const fs::path dir = m_tree / "many" / ("f" + std::to_string(folder));
        fs::create_directories(dir);
        for (int i = 0; i < 150; ++i) {
            const fs::path file = dir / (std::to_string(i) + ".avi");
            if (i % 37 == 0) {
                ASSERT_TRUE(fixtures::WriteFile(file, fixtures::Bytes{'x'}));
            } else {
                WriteAvi(file, folder * 1000 + i);
            }
        }
    }
    for (const char* sub : {"f1/63", "f1/64", "f1/65/in", "f2/7"}) {
        const fs::path dir = m_tree / "many" / sub;
        fs::create_directories(dir);
        for (int i = 0; i < 3; ++i) WriteAvi(dir / ("s" + std::to_string(i) + ".avi"), 5000 + i);
    }
    std::vector<std::string> walkOrder;
    ListedNames(m_tree / "many", "tree/many", walkOrder);
    // Workers make the lines, JSON, CSV and findings themselves; the census is
    // made on the thread that writes.
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--json"}, {"--summary"}, {"--json", "--summary"}, {"--csv"}, {"--check"}};
    for (const auto& mode : modes) {
        std::vector<std::string> args = {"-r", "tree"};
        args.insert(args.end(), mode.begin(), mode.end());
        args.push_back("-j1");
        const auto one = Run(args);
        ASSERT_EQ(one.status, 1);
        // --check prints only files with a finding, such as the refused 148.avi.
        const bool check = mode == std::vector<std::string>{"--check"};
        ASSERT_NE(one.out.find(check ? "tree/many/f2/148.avi" : "tree/many/f2/99.avi"),
                  std::string::npos);
        if (mode.empty()) {
            std::vector<std::string> many;
            for (const std::string& name : Files(one.out))
                if (name.rfind("tree/many/", 0) == 0) many.push_back(name);
            // The text lines of the files that opened, in the walk's order.
            std::vector<std::string> opened;
            for (const std::string& name : walkOrder)
                if (std::find(many.begin(), many.end(), name) != many.end()) opened.push_back(name);
            EXPECT_EQ(many, opened);
            EXPECT_EQ(many.size(), walkOrder.size() - 3 * 5);  // 5 of each 150 are refused
        }
        // Without -j the number of workers follows what reads cost.
        for (const char* jobs : {"-j2", "-j4", "-j7", "-j15", "-j64", ""}) {
            args.back() = jobs;
            if (args.back().empty()) args.pop_back();
            const auto many = Run(args);
            EXPECT_EQ(many.status, 1) << jobs;
            EXPECT_EQ(many.out, one.out) << ::testing::PrintToString(mode) << jobs;
            EXPECT_EQ(many.err, one.err) << ::testing::PrintToString(mode) << jobs;
        }
    }
}

TEST_F(Collection, CensusCountsWhatTheWalkFound) {
    const auto result = Run({"-r", "--summary-only", "tree"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "Summary: 6 files listed, 1 refused, 0 cut short\n"
              "kind\tcode\tstreams\tfiles\n"
              "unknown\t\t6\t6\n");
}

// Parses `json` strictly and prints the values the test wants back in one line.
std::string Digest(const std::string& json) {
    const auto result = RunProcess(
        {"python3", "-c",
         "import json, sys\n"
         "try:\n"
         "    items = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
         "except ValueError:\n"
         "    print('invalid', end=''); sys.exit()\n"
         "files = [i['file'] + ('!' if i['error'] else '') for i in items[:-1]]\n"
         "s = items[-1]['summary']\n"
         "print(' '.join(files), s['files_listed'], s['files_refused'], s['files_cut_short'],\n"
         "      [(f['kind'], f['streams'], f['files']) for f in s['formats']], end='')\n"},
        {}, json);
    return result.status == 0 ? result.out : "python3 failed: " + result.err;
}

TEST_F(Collection, JsonHoldsTheFilesInOrderAndTheCensusLast) {
    const auto result = Run({"--json", "-r", "--summary", "tree", "missing.avi"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "fennix-list: tree/locked: cannot read the folder: Permission denied\n");
    EXPECT_EQ(Digest(result.out),
              "tree/B.AVI tree/a.avi tree/bad.avi! tree/file-link.avi tree/sub/nested/deep.avi "
              "tree/sub/x.avi tree/zz.aVi missing.avi! 6 2 0 [('unknown', 6, 6)]");
    const auto alone = Run({"--json", "--summary-only", "-r", "tree/sub"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(Digest(alone.out), " 2 0 0 [('unknown', 2, 2)]");
}

// Once the listing cannot be written, the walk stops: nothing after it is
// read, so the unreadable folder further on is never reached.
TEST_F(Collection, AFailedWriteStopsTheWalk) {
    fs::create_directory(m_tree / "aaa-many");
    for (int i = 0; i < 300; ++i) WriteAvi(m_tree / "aaa-many" / (std::to_string(i) + ".avi"), i);
    std::vector<std::string> argv = AsUser();
    argv.insert(argv.end(), {"sh", "-c", "exec \"$0\" -r -j1 tree >/dev/full", Lister()});
    const auto result = RunProcess(argv, m_dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "fennix-list: cannot write the listing: No space left on device\n");
}

// A bind mount of a folder inside itself, in a mount namespace of our own
// (as root, or as a user where user namespaces are allowed).
TEST_F(Collection, ALoopIsReportedOnceAndTheWalkGoesOn) {
    fs::create_directories(m_tree / "sub" / "loop");
    fs::permissions(m_tree / "locked", fs::perms::owner_all);
    const std::string flags = ::geteuid() == 0 ? "-m" : "-rm";
    const std::string script =
        "mount --bind tree/sub tree/sub/loop || exit 99; exec \"$0\" -r tree/sub";
    const auto result = RunProcess({"unshare", flags, "sh", "-c", script, kLister}, m_dir.path());
    if (result.status == 99 || result.err.find("unshare") != std::string::npos) {
        GTEST_SKIP() << "no private mount namespace here: " << result.err;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, Line("tree/sub/nested/deep.avi", 4) + Line("tree/sub/x.avi", 5));
    EXPECT_EQ(result.err,
              "fennix-list: tree/sub/loop: a loop back to tree/sub, not walked again\n");
}

}  // namespace
}  // namespace fennix
