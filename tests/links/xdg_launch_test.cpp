// The Linux platform layer: desktop-entry rules, the MIME default lookup
// checked against the real xdg-utils, and the fallback run end to end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        Args expected;
    } cases[] = {
        {"b http://h/p", {"b", "http://h/p"}},
        {"  b   -x\tc ", {"b", "-x", "c"}},
        {"\"/opt/My Browser/b\" --new http://h", {"/opt/My Browser/b", "--new", "http://h"}},
        {"b \"a \\\"q\\\" \\` \\$ \\\\ z\"", {"b", "a \"q\" ` $ \\ z"}},
        {"b \"\\n\"", {"b", "\\n"}},
        {"b \"\" c", {"b", "", "c"}},
        {"b pre\"mid dle\"post", {"b", "premid dlepost"}},
        {"b \"unclosed arg", {"b", "unclosed arg"}},
        {"b back\\slash", {"b", "back\\slash"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

// A private XDG tree and environment, put back afterwards.
class XdgTree : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/links-xdg-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        for (const char* dir : {"config", "data/applications", "system/applications", "bin"})
            fs::create_directories(root / dir);
        Set("XDG_CONFIG_HOME", root / "config");
        Set("XDG_CONFIG_DIRS", root / "sysconfig");
        Set("XDG_DATA_HOME", root / "data");
        Set("XDG_DATA_DIRS", root / "system");
        // The generic lookup, as xdg-utils does outside a known desktop.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_MENU_PREFIX", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "BROWSER", "KDE_SESSION_VERSION"})
            Unset(name);
        record = root / "record.sh";
        Write(record,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
              "printf 'END\\n' >> \"$0.args\"\n");
        ::chmod(record.c_str(), 0755);
    }

    void TearDown() override {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        fs::remove_all(root);
    }

    void Set(const std::string& name, const std::string& value) {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Save(name);
        ::unsetenv(name.c_str());
    }
    void Save(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    static void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    void Entry(const fs::path& path, const std::string& exec) {
        Write(path, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + exec + "\n");
    }

    // The arguments the recording script got, once it has finished.
    std::vector<std::string> RecordedArgs() {
        const fs::path args = record.string() + ".args";
        for (int tries = 0; tries < 500; ++tries) {
            std::ifstream in(args);
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (!lines.empty() && lines.back() == "END") {
                lines.pop_back();
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {"(the script never ran)"};
    }

    // What the real xdg-mime answers for the same tree.
    static std::string XdgMimeDefault(const std::string& mimeType) {
        const std::string command = "xdg-mime query default " + mimeType + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    fs::path root;
    fs::path record;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(XdgTree, DefaultEntryAgreesWithXdgMime) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // path under root, text
        const char* expected;
    } cases[] = {
        {"user list",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"}},
         "a.desktop"},
        {"only the first of a list counts",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=gone.desktop;a.desktop;\n"},
          {"sysconfig/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         "b.desktop"},
        {"an entry whose program is missing",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=c.desktop\n"},
          {"data/applications/c.desktop", "[Desktop Entry]\nExec=/nonexistent/b %u\n"},
          {"system/applications/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         "b.desktop"},
        {"user config before system config",
         {{"config/mimeapps.list", "[Default Applications]\ntext/html=a.desktop\n"},
          {"sysconfig/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         "a.desktop"},
        {"another group does not count",
         {{"config/mimeapps.list",
           "[Added Associations]\ntext/html=a.desktop\n[Default "
           "Applications]\ntext/html=b.desktop\n"}},
         "b.desktop"},
        {"other types do not count",
         {{"config/mimeapps.list",
           "[Default Applications]\ntext/htmlx=a.desktop\napplication/xhtml+xml=a.desktop\n"
           "text/html=b.desktop\n"}},
         "b.desktop"},
        {"data dir list",
         {{"system/applications/mimeapps.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         "b.desktop"},
        {"old defaults list",
         {{"system/applications/defaults.list", "[Default Applications]\ntext/html=b.desktop\n"}},
         "b.desktop"},
        {"mime cache",
         {{"system/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=a.desktop;b.desktop;\n"}},
         "a.desktop"},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "config");
        fs::remove_all(root / "sysconfig");
        fs::remove_all(root / "system");
        Entry(root / "data/applications/a.desktop", record.string() + " %u");
        Entry(root / "system/applications/b.desktop", record.string() + " %u");
        for (const auto& [path, text] : c.files) Write(root / path, text);
        const std::string ours =
            links::xdg::DefaultEntryFor(links::xdg::SearchDirsFromEnvironment(), "text/html");
        EXPECT_EQ(ours, c.expected) << c.name;
        EXPECT_EQ(ours, XdgMimeDefault("text/html")) << c.name;
    }
}

TEST_F(XdgTree, ClassKeysComeFromTheMimeDatabase) {
    Write(root / "config/mimeapps.list", "[Default Applications]\ntext/html=vendor-web.desktop\n");
    // Found through the vendor's subdirectory, as desktop-file ids allow.
    const fs::path program = root / "web browser" / "run";
    Write(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    Write(root / "system/applications/vendor/web.desktop",
          "[Desktop Action new]\nExec=wrong\n[Desktop Entry]\nName=Web\n"
          "Exec=\"" +
              program.string() + "\" --profile\\sx %U\n");
    links::LaunchPlatform& platform = links::SystemLaunchPlatform();

    std::string value;
    ASSERT_EQ(platform.ReadClassKeyDefault(".htm", value), 0);
    EXPECT_EQ(value, "vendor-web.desktop");
    ASSERT_EQ(platform.ReadClassKeyDefault(value + "\\shell\\open\\command", value), 0);
    EXPECT_EQ(value, "\"" + program.string() + "\" --profile x %1");

    const char* missing[] = {".html",
                             "gone.desktop\\shell\\open\\command",
                             "\\shell\\open\\command",
                             "../x\\shell\\open\\command",
                             "vendor-web.desktop",
                             "vendor-web.desktop\\shell\\edit\\command"};
    for (const char* key : missing) {
        std::string out = "untouched";
        EXPECT_NE(platform.ReadClassKeyDefault(key, out), 0) << key;
        EXPECT_EQ(out, "untouched") << key;
    }
    Write(root / "data/applications/noexec.desktop", "[Desktop Entry]\nName=X\n");
    EXPECT_NE(platform.ReadClassKeyDefault("noexec.desktop\\shell\\open\\command", value), 0);
}

TEST_F(XdgTree, FallbackRunsTheDefaultEntryWithTheAddressLast) {
    // No xdg-open on PATH, so the shell open fails and the fallback runs.
    Set("PATH", root / "bin");
    Entry(root / "data/applications/recorder.desktop", record.string() + " --new-window %u --x");
    Write(root / "config/mimeapps.list", "[Default Applications]\ntext/html=recorder.desktop\n");
    const std::string url = "http://www.example.org/fourcc/index.htm?a=1&b=2";

    const int result = links::LaunchUrl(links::SystemLaunchPlatform(), url, links::kShowWindow);
    EXPECT_GT(result, links::kLaunchFailureLimit);
    EXPECT_EQ(RecordedArgs(), (std::vector<std::string>{"--new-window", url}));
}

TEST_F(XdgTree, WithoutADefaultTheShellCodeComesBack) {
    Set("PATH", root / "bin");
    EXPECT_EQ(links::LaunchUrl(links::SystemLaunchPlatform(), "http://h/", links::kShowWindow), 2);
}

TEST_F(XdgTree, FallbackFailuresGiveLoaderCodes) {
    Set("PATH", root / "bin");
    // The old list names its default without asking that it be installed.
    Write(root / "system/applications/defaults.list",
          "[Default Applications]\ntext/html=r.desktop\n");
    Write(root / "notexec.sh", "#!/bin/sh\n");
    ::chmod((root / "notexec.sh").c_str(), 0644);
    Write(root / "garbage", "\x01\x02 not a program\n");
    ::chmod((root / "garbage").c_str(), 0755);
    const struct {
        std::string exec;
        int expected;
    } cases[] = {
        {(root / "missing").string() + " %u", 2},
        {"not-on-path %u", 2},
        {(root / "notexec.sh").string() + " %u", 5},
        {(root / "garbage").string() + " %u", 11},
        {"\"\" %u", 2},
    };
    for (const auto& c : cases) {
        Entry(root / "data/applications/r.desktop", c.exec);
        EXPECT_EQ(links::LaunchUrl(links::SystemLaunchPlatform(), "http://h/", links::kShowWindow),
                  c.expected)
            << c.exec;
    }
}

TEST_F(XdgTree, TheRealOpenerRunsTheSchemeHandler) {
    // xdg-open from xdg-utils, outside any desktop, asks the MIME database
    // for the http scheme handler and runs it.
    Set("DISPLAY", ":0");
    Entry(root / "data/applications/recorder.desktop", record.string() + " %u");
    Write(root / "config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n");
    const std::string url = "http://h/opened.htm";
    EXPECT_GT(links::SystemLaunchPlatform().ShellOpen(url, links::kShowWindow),
              links::kLaunchFailureLimit);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{url});
}

TEST_F(XdgTree, AnOpenerThatFailsMeansNoAssociation) {
    Set("DISPLAY", ":0");
    Write(root / "bin/xdg-open", "#!/bin/sh\nexit 4\n");
    ::chmod((root / "bin/xdg-open").c_str(), 0755);
    Set("PATH", root / "bin");
    EXPECT_EQ(links::SystemLaunchPlatform().ShellOpen("http://h/", links::kShowWindow), 31);
}

}  // namespace
