// The Linux platform layer: the Exec rules it keeps, the default application
// and class keys that GIO finds in a private XDG tree, and the fallback run
// end to end.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "links/desktop_entry.h"
#include "links/launcher.h"

namespace {

namespace fs = std::filesystem;
using links::xdg::ExecToOpenCommand;
using links::xdg::SplitCommandLine;

// The first file or URL code turns into %1 and later ones vanish, but the blanks around a dropped
// code stay. So "b %u %U %f" ends in two spaces, and "b %i %c %k %u" has four spaces before its
// %1. A doubled percent sign becomes a single one, and a lone one at the end is kept as it is.
TEST(ExecToOpenCommand, WritesTheFirstFileOrUrlCodeAsPercentOne) {
    const struct {
        const char* exec;
        const char* expected;
    } cases[] = {
        {"firefox %u", "firefox %1"},
        {"browser --new-window %U", "browser --new-window %1"},
        {"viewer %f", "viewer %1"},
        {"viewer %F --flag", "viewer %1 --flag"},
        {"b %u %U %f", "b %1  "},
        {"b %i %c %k %u", "b    %1"},
        {"b --name=100%% %u", "b --name=100% %1"},
        {"b %d %D %n %N %v %m", "b      "},
        {"b", "b"},
        {"b %", "b %"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExecToOpenCommand(c.exec), c.expected) << c.exec;
}

TEST(SplitCommandLine, FollowsTheExecQuotingRules) {
    using Args = std::vector<std::string>;
    const struct {
        const char* line;
        // An empty optional means that the line cannot be run at all, which is different from a
        // list holding an empty argument.
        std::optional<Args> expected;
    } cases[] = {
        {"b http://h/p", Args{"b", "http://h/p"}},
        {"  b   -x\tc ", Args{"b", "-x", "c"}},
        {"\"/opt/My Browser/b\" --new http://h", Args{"/opt/My Browser/b", "--new", "http://h"}},
        {"b \"a \\\"q\\\" \\` \\$ \\\\ z\"", Args{"b", "a \"q\" ` $ \\ z"}},
        {"b \"\" c", Args{"b", "", "c"}},
        // Nothing to start: no line, or one whose quote never closes.
        {"b \"unclosed arg", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

// Runs `lookup` in a child process and returns what it gives: GIO reads the
// XDG variables and folders once per process, and each case has its own.
std::string InChild(const std::function<std::string()>& lookup) {
    // The result travels as plain bytes from the child's write end, fds[1], to the parent's read
    // end, fds[0].
    int fds[2];
    // Failures come back as text in brackets, so that the caller's comparison fails and shows the
    // reason.
    if (::pipe(fds) != 0) return "(no pipe)";
    const pid_t pid = ::fork();
    // The child must leave through _exit. Returning would carry on with the parent's test in a
    // second process, and a normal exit would run the exit handlers and flush the buffers copied
    // from the parent.
    if (pid == 0) {
        ::close(fds[0]);
        // A failed EXPECT in here would be recorded in the child's copy of gtest and lost with it,
        // so lookups return text for the parent to compare. Environment changes made by the lookup
        // also end with the child.
        const std::string result = lookup();
        // The exit status is 0 only if the whole result went into the pipe, so a short or failed
        // write is not taken for a shorter answer.
        const ssize_t written = ::write(fds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent has closed its own write end just above. While that stayed open, the read loop
    // would never see the end of the data.
    std::string out;
    char buffer[256];
    // Reading comes before waiting: a child whose result overfills the pipe blocks in write until
    // someone reads, and would never exit if the parent waited first.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // A signal can interrupt the wait, and giving up then would leave the status unset and the
    // child unreaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit code, so WIFEXITED must hold before WEXITSTATUS means
    // anything. Whatever text such a child did send is dropped.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "(the lookup failed)";
}

// A private XDG tree and environment, put back afterwards.
class XdgTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/links-xdg-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // The sysconfig folder is not made here. Write creates missing parents, so it appears when
        // a case puts a file into it.
        for (const char* dir : {"config", "data/applications", "system/applications", "bin"})
            fs::create_directories(root / dir);
        // These four variables move the user and system folders for configuration and data under
        // root, so that the defaults and applications of the machine running the tests stay out of
        // the results.
        Set("XDG_CONFIG_HOME", root / "config");
        Set("XDG_CONFIG_DIRS", root / "sysconfig");
        Set("XDG_DATA_HOME", root / "data");
        Set("XDG_DATA_DIRS", root / "system");
        // The generic lookup, as xdg-utils does outside a known desktop.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_MENU_PREFIX", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "BROWSER", "KDE_SESSION_VERSION"})
            Unset(name);
        // Stands in for a browser. It writes its arguments one to a line into a file named after
        // itself plus ".args".
        record = root / "record.sh";
        // The first redirection truncates the file and the END line is appended last, so a file
        // that ends in END holds the complete argument list of one run.
        Write(record,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
              "printf 'END\\n' >> \"$0.args\"\n");
        ::chmod(record.c_str(), 0755);
    }

    void TearDown() override {
        // Going backwards matters when a variable was changed more than once: its later saves are
        // undone first, and the value from before the test is the last one written.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        fs::remove_all(root);
    }

    void Set(const std::string& name, const std::string& value) {
        // The old value has to be saved before the change, or TearDown would restore the new one.
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Save(name);
        ::unsetenv(name.c_str());
    }
    void Save(const std::string& name) {
        // The pointer from getenv may go stale at the next setenv, so the text is copied into a
        // string at once.
        const char* old = std::getenv(name.c_str());
        // An empty optional records that the variable was not set. TearDown then removes it, as an
        // unset variable and an empty one are different things to a program.
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    static void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a caller marks it executable or runs it. An existing file is replaced, which lets
        // the loops rewrite the same list or entry.
        std::ofstream(path) << text;
    }

    void Entry(const fs::path& path, const std::string& exec) {
        // The entry has no MimeType line, so it becomes a default through a list alone. The exec
        // text goes in as given, and callers do their own quoting.
        Write(path, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + exec + "\n");
    }

    // The arguments the recording script got, once it has finished.
    std::vector<std::string> RecordedArgs() {
        const fs::path args = record.string() + ".args";
        // The launched program may still be running after the launch has returned, so the file is
        // polled: 500 tries at 20 ms give it about ten seconds.
        for (int tries = 0; tries < 500; ++tries) {
            std::ifstream in(args);
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            // A file caught half written, or not there yet, has no END as its last line and is
            // read afresh on the next try.
            if (!lines.empty() && lines.back() == "END") {
                lines.pop_back();
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {"(the script never ran)"};
    }

    // LaunchUrl's code for `url`, in a child process of its own (see InChild).
    static std::string Launch(const std::string& url) {
        // Capturing url by reference is fine because InChild does not return until the child has
        // ended. The code is turned into decimal text since InChild carries strings.
        return InChild([&] {
            return std::to_string(
                links::LaunchUrl(links::SystemLaunchPlatform(), url, links::kShowWindow));
        });
    }

    fs::path root;
    fs::path record;
    // Kept in the order of the changes, and a name may occur more than once. TearDown depends on
    // that order.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(XdgTree, DefaultEntryFollowsTheDesktopsLists) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // path under root, text
        // A null pointer leaves the variable unset, as SetUp left it.
        const char* desktop;                                     // XDG_CURRENT_DESKTOP
        const char* expected;
    } cases[] = {
        {"user list",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"}},
         nullptr,
         "a.desktop"},
        {"an entry not installed is passed over",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=gone.desktop;b.desktop;\n"}},
         nullptr,
         "b.desktop"},
        {"an entry whose program is missing is passed over",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=c.desktop\n"},
          {"data/applications/c.desktop",
           "[Desktop Entry]\nType=Application\nName=C\n"
           "Exec=/nonexistent/b %u\n"},
          {"system/applications/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         nullptr,
         "b.desktop"},
        {"user config before system config",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
          {"sysconfig/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         nullptr,
         "a.desktop"},
        {"the desktop's own list first",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
          {"config/xfce-mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         "XFCE",
         "b.desktop"},
        {"another desktop's list does not count",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
          {"config/kde-mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         "XFCE",
         "a.desktop"},
        {"other types do not count",
         {{"config/mimeapps.list",
           "[Default Applications]\ntext/htmlx=a.desktop\napplication/xhtml+xml=a.desktop\n"
           "text/html=b.desktop\n"}},
         nullptr,
         "b.desktop"},
        {"data dir list",
         {{"system/applications/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         nullptr,
         "b.desktop"},
        {"old defaults list",
         {{"system/applications/defaults.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         nullptr,
         "b.desktop"},
        {"nothing", {}, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Each row starts without the previous row's lists and entries. The recording script lies
        // directly under root and survives, so a.desktop and b.desktop still name a program that
        // exists.
        fs::remove_all(root / "config");
        fs::remove_all(root / "sysconfig");
        fs::remove_all(root / "system");
        fs::remove_all(root / "data");
        // Entries that claim no type, so that only the lists make a default.
        Entry(root / "data/applications/a.desktop", record.string() + " %u");
        Entry(root / "system/applications/b.desktop", record.string() + " %u");
        // The row's own files come after the two shared entries, so a row can add further entries,
        // such as c.desktop with its missing program.
        for (const auto& [path, text] : c.files) Write(root / path, text);
        const std::string found = InChild([&] {
            // Set in the child only, so the next row does not inherit this desktop.
            if (c.desktop != nullptr) ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
            return links::xdg::DefaultEntryFor("text/html");
        });
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST_F(XdgTree, ClassKeysComeFromTheMimeDatabase) {
    // The id vendor-web.desktop stands for the file vendor/web.desktop under an applications
    // folder.
    Write(root / "config/mimeapps.list", "[Default Applications]\ntext/html=vendor-web.desktop\n");
    // Found through the vendor's subdirectory, as desktop-file ids allow.
    const fs::path program = root / "web browser" / "run";
    // The program has to exist and be executable, because an entry whose program is missing is
    // passed over.
    Write(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    // This one entry tests several steps: the quoted path with a space keeps its quotes, \s in the
    // file is read as a space, so --profile\sx becomes --profile x, and %U becomes %1. The Exec of
    // the action group must not be taken for the main one.
    Write(root / "system/applications/vendor/web.desktop",
          "[Desktop Entry]\nType=Application\nName=Web\nExec=\"" + program.string() +
              "\" --profile\\sx %U\nActions=new;\n[Desktop Action new]\nName=New\nExec=wrong\n");
    // The class key's result and value, "untouched" when it wrote none.
    const auto classKey = [](const std::string& subKey) {
        return InChild([&] {
            std::string out = "untouched";
            const long result = links::SystemLaunchPlatform().ReadClassKeyDefault(subKey, out);
            return std::to_string(result) + " " + out;
        });
    };

    EXPECT_EQ(classKey(".htm"), "0 vendor-web.desktop");
    EXPECT_EQ(classKey("vendor-web.desktop\\shell\\open\\command"),
              "0 \"" + program.string() + "\" --profile x %1");

    // An installed entry without an Exec line, for the last key below.
    Write(root / "data/applications/noexec.desktop", "[Desktop Entry]\nName=X\n");
    const char* missing[] = {".html",
                             "gone.desktop\\shell\\open\\command",
                             "\\shell\\open\\command",
                             "../x\\shell\\open\\command",
                             "vendor/web.desktop\\shell\\open\\command",
                             "vendor-web.desktop",
                             "vendor-web.desktop\\shell\\edit\\command",
                             "noexec.desktop\\shell\\open\\command"};
    // Besides the code 2, the caller's string must keep its old value. The keys cover another
    // extension, an entry that is not installed, an empty id, ids containing a slash, a key
    // without a command part, another verb and an entry without Exec.
    for (const char* key : missing) EXPECT_EQ(classKey(key), "2 untouched") << key;
}

TEST_F(XdgTree, FallbackRunsTheDefaultEntryWithTheAddressLast) {
    // No xdg-open on PATH, so the shell open fails and the fallback runs.
    Set("PATH", root / "bin");
    // The --x after %u is there to be lost: the command ends with the address, so the script
    // should receive two arguments, not three.
    Entry(root / "data/applications/recorder.desktop", record.string() + " --new-window %u --x");
    Write(root / "config/mimeapps.list", "[Default Applications]\ntext/html=recorder.desktop\n");
    // The ? and & would be split or expanded if the address ever passed through a shell unquoted.
    // It has to arrive as one argument.
    const std::string url = "http://www.example.org/fourcc/index.htm?a=1&b=2";

    EXPECT_EQ(Launch(url), std::to_string(links::kLaunchStarted));
    EXPECT_EQ(RecordedArgs(), (std::vector<std::string>{"--new-window", url}));
}

TEST_F(XdgTree, WithoutADefaultTheShellCodeComesBack) {
    Set("PATH", root / "bin");
    // The bin folder is empty and no list names a default, so the fallback has nothing to run and
    // the 2 of the failed shell open is returned unchanged.
    EXPECT_EQ(Launch("http://h/"), "2");
}

TEST_F(XdgTree, FallbackFailuresGiveLoaderCodesAndAnUnusableEntryTheShells) {
    // An opener that fails: no association, unless the fallback runs.
    Write(root / "bin/xdg-open", "#!/bin/sh\nexit 4\n");
    ::chmod((root / "bin/xdg-open").c_str(), 0755);
    Set("PATH", root / "bin");
    // The list stays the same for all rows; the loop rewrites the Exec line of r.desktop.
    Write(root / "config/mimeapps.list", "[Default Applications]\ntext/html=r.desktop\n");
    // Three files that exist but cannot run, each for its own reason: no execute permission,
    // executable bytes that are no program, and a script whose interpreter is missing.
    Write(root / "notexec.sh", "#!/bin/sh\n");
    ::chmod((root / "notexec.sh").c_str(), 0644);
    Write(root / "garbage", "\x01\x02 not a program\n");
    ::chmod((root / "garbage").c_str(), 0755);
    Write(root / "orphan.sh", "#!/nonexistent/interpreter\n");
    ::chmod((root / "orphan.sh").c_str(), 0755);
    // The 31 rows show the code of the failing opener, since their entry does not count as a
    // default and the fallback is not tried. The 11 and 2 come from the fallback's own attempt. An
    // opener is present here, so this 2 is not the one for a missing xdg-open.
    const struct {
        std::string exec;
        int expected;
    } cases[] = {
        // Entries whose program cannot start are not installed ones.
        {(root / "missing").string() + " %u", 31},
        {"not-on-path %u", 31},
        {(root / "notexec.sh").string() + " %u", 31},
        {"\"\" %u", 31},
        // The program is there, but the loader refuses it.
        {(root / "garbage").string() + " %u", 11},
        {(root / "orphan.sh").string() + " %u", 2},
    };
    for (const auto& c : cases) {
        Entry(root / "data/applications/r.desktop", c.exec);
        EXPECT_EQ(Launch("http://h/"), std::to_string(c.expected)) << c.exec;
    }
}

// A browser is known by the desktop's defaults for web addresses or pages.
TEST_F(XdgTree, AWebBrowserIsKnownByTheDefaultsForTheWeb) {
    Entry(root / "data/applications/b.desktop", record.string() + " %u");
    // Each call asks in a new child, so a list rewritten between calls is seen.
    const auto known = [] {
        return InChild([] {
            return std::string(links::SystemLaunchPlatform().HasWebBrowser() ? "yes" : "no");
        });
    };
    // The entry is installed but no list names it, which is not enough.
    EXPECT_EQ(known(), "no");
    // Write replaces the list, so each type is tested alone and must suffice by itself.
    for (const char* type : {"text/html", "x-scheme-handler/https", "x-scheme-handler/http"}) {
        Write(root / "config/mimeapps.list",
              std::string("[Default Applications]\n") + type + "=b.desktop\n");
        EXPECT_EQ(known(), "yes") << type;
    }
    // The same entry as the default for a type outside the web does not make it a browser.
    Write(root / "config/mimeapps.list", "[Default Applications]\nvideo/x-msvideo=b.desktop\n");
    EXPECT_EQ(known(), "no");
}

// What the opener prints (xdg-open's "not found" lines where no browser is
// installed) stays off the program's standard error; its failure is the code.
TEST_F(XdgTree, TheOpenersMessagesDoNotReachTheTerminal) {
    // The stub writes to both streams, standard error and standard output, so silencing just one
    // of them would fail the test.
    Write(root / "bin/xdg-open",
          "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\n"
          "echo 'www-browser: not found'\nexit 3\n");
    ::chmod((root / "bin/xdg-open").c_str(), 0755);
    Set("PATH", root / "bin");
    const fs::path caught = root / "stderr";
    // Redirecting inside a child leaves the test runner's own output alone. The result still
    // arrives, as it goes through InChild's pipe and not through standard output.
    const std::string result = InChild([&] {
        // The child's standard streams go to a file, as a terminal would take them.
        const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 1);
        ::dup2(file, 2);
        return std::to_string(
            links::SystemLaunchPlatform().ShellOpen("http://h/", links::kShowWindow));
    });
    EXPECT_EQ(result, "31");
    std::ifstream in(caught);
    std::string said;
    for (std::string line; std::getline(in, line);) said += line + "\n";
    EXPECT_EQ(said, "");
}

TEST_F(XdgTree, TheRealOpenerRunsTheSchemeHandler) {
    // xdg-open from xdg-utils, outside any desktop, asks the MIME database
    // for the http scheme handler and runs it.
    Set("DISPLAY", ":0");
    Entry(root / "data/applications/recorder.desktop", record.string() + " %u");
    // Just the scheme handler is listed, with no default for text/html. PATH is left alone here,
    // unlike in the tests with a stub, so the installed xdg-open is the one that runs.
    Write(root / "config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n");
    const std::string url = "http://h/opened.htm";
    // Success is any code above the limit, so no exact value is expected.
    EXPECT_GT(links::SystemLaunchPlatform().ShellOpen(url, links::kShowWindow),
              links::kLaunchFailureLimit);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{url});
}

TEST_F(XdgTree, AnOpenerThatFailsMeansNoAssociation) {
    Set("DISPLAY", ":0");
    Write(root / "bin/xdg-open", "#!/bin/sh\nexit 4\n");
    ::chmod((root / "bin/xdg-open").c_str(), 0755);
    Set("PATH", root / "bin");
    // ShellOpen is called directly and not through LaunchUrl, so the code seen is the opener's
    // own, with no fallback after it.
    EXPECT_EQ(links::SystemLaunchPlatform().ShellOpen("http://h/", links::kShowWindow), 31);
}

}  // namespace
