// fennix-list --long under a hostile GStreamer environment: a registry path
// that names no regular file, plugin scans asked to run in our process, and
// a plugin that prints or crashes while it is scanned. The listing stays
// whole and valid, nothing hangs, and what was named is left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using fennix::testing::RunProcess;

// The file names of the listing's JSON, one a line; "invalid" when it is no JSON.
std::string FilesOf(const std::string& json) {
    const auto result = RunProcess({"python3", "-c",
                                    "import json, sys\n"
                                    "try:\n"
                                    "    for f in json.loads(sys.stdin.buffer.read()):\n"
                                    "        print(f['file'], f['streams'][0]['codec']['name'])\n"
                                    "except ValueError:\n"
                                    "    print('invalid')\n"},
                                   {}, json);
    return result.out;
}

struct Case {
    const char* what;
    std::vector<std::string> env;  // each "NAME=value", or "-u NAME"
    const char* misbehaves;        // the plugin's mode
    std::string noteAbout;         // the note's words before "not a regular file", "" for none
};

class GstEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        // PCM alone: named by GStreamer without a look at the package data.
        namespace fx = fennix::fixtures;
        fx::AviSpec pcm;
        pcm.streams = {{.type = fx::FourCc("auds"),
                        .handler = 0,
                        // The defaults: 16-bit stereo PCM at 44.1 kHz.
                        .extras = {fx::Leaf("strf", fx::WaveFormat({}))}}};
        ASSERT_TRUE(fx::WriteFile(m_dir / "s.avi", fx::BuildAvi(pcm).bytes));
        fs::create_directories(m_dir / "no-plugins");
        ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0600), 0);
        fs::create_directories(m_dir / "folder");
        // A device of our own to name: as root, GStreamer would rename its
        // new registry over it.
        m_device = ::geteuid() == 0 &&
                   ::mknod((m_dir / "zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    }

    fennix::testing::ProcessResult List(const Case& c) const {
        std::vector<std::string> argv = {
            "timeout",
            "60",
            "env",
            "-u",
            "GST_REGISTRY",
            "-u",
            "GST_REGISTRY_FORK",
            "-u",
            "GST_PLUGIN_SCANNER",
            "-u",
            "GST_PLUGIN_PATH",
            "-u",
            "GST_REGISTRY_UPDATE",
            "ASAN_OPTIONS=detect_leaks=0",
            "XDG_CACHE_HOME=" + (m_dir / "cache").string(),
            "GST_REGISTRY_1_0=" + (m_dir / "new.bin").string(),
            "GST_PLUGIN_SYSTEM_PATH_1_0=" + (m_dir / "no-plugins").string(),
            "GST_PLUGIN_PATH_1_0=" MISBEHAVING_PLUGIN_DIR,
            std::string("FENNIX_PLUGIN_MISBEHAVES=") + c.misbehaves};
        for (const std::string& e : c.env) {
            if (e.rfind("-u ", 0) != 0) {
                argv.push_back(e);
                continue;
            }
            const std::string name = e.substr(3);
            std::erase_if(argv, [&](const std::string& a) { return a.rfind(name + "=", 0) == 0; });
            argv.insert(argv.begin() + 3, {"-u", name});
        }
        argv.insert(argv.end(), {FENNIX_LIST_PATH, "--long", "--json", "s.avi"});
        return RunProcess(argv, m_dir.path());
    }

    fennix::fixtures::TempDir m_dir;
    bool m_device = false;
};

TEST_F(GstEnvironment, TheListingHoldsWhateverTheEnvironment) {
    const std::string fifo = (m_dir / "fifo").string();
    const std::string folder = (m_dir / "folder").string();
    const std::string zero = (m_dir / "zero").string();
    fs::create_directories(m_dir / "cache" / "gstreamer-1.0");
    const std::string ownFifo =
        (m_dir / "cache" / "gstreamer-1.0" / "registry.x86_64.bin").string();
    ASSERT_EQ(::mkfifo(ownFifo.c_str(), 0600), 0);
    const Case cases[] = {
        {"a registry not made yet", {}, "none", ""},
        {"a FIFO",
         {"GST_REGISTRY_1_0=" + fifo},
         "none",
         "GST_REGISTRY_1_0 names " + fifo + ", which is"},
        {"a FIFO as the older name",
         {"-u GST_REGISTRY_1_0", "GST_REGISTRY=" + fifo},
         "none",
         "GST_REGISTRY names " + fifo + ", which is"},
        {"a folder",
         {"GST_REGISTRY_1_0=" + folder},
         "none",
         "GST_REGISTRY_1_0 names " + folder + ", which is"},
        {"a device",
         {"GST_REGISTRY_1_0=" + zero},
         "none",
         "GST_REGISTRY_1_0 names " + zero + ", which is"},
        {"a scan asked in process, a plugin that prints", {"GST_REGISTRY_FORK=no"}, "print", ""},
        {"a scan asked in process, a plugin that crashes", {"GST_REGISTRY_FORK=no"}, "crash", ""},
        {"a scanner that is not there", {"GST_PLUGIN_SCANNER=/nonexistent"}, "print", ""},
        {"a scanner that fails", {"GST_PLUGIN_SCANNER_1_0=/bin/true"}, "crash", ""},
        {"a FIFO as GStreamer's own registry",
         {"-u GST_REGISTRY_1_0"},
         "none",
         "GStreamer's registry " + ownFifo + " is"},
        {"a FIFO and a plugin that prints",
         {"GST_REGISTRY_1_0=" + fifo, "GST_REGISTRY_FORK=no"},
         "print",
         "GST_REGISTRY_1_0 names " + fifo + ", which is"},
    };
    const std::string own = (m_dir / "cache" / "fennix" / "gstreamer-registry.bin").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "a device" && !m_device) continue;  // root only
        fs::remove(m_dir / "new.bin");
        const auto result = List(c);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(FilesOf(result.out), "s.avi Uncompressed 16-bit PCM audio\n") << result.out;
        EXPECT_EQ(result.err, c.noteAbout.empty()
                                  ? ""
                                  : "fennix-list: " + c.noteAbout + " not a regular file; using " +
                                        own + " instead\n");
        // A path that names nothing yet is GStreamer's to use.
        EXPECT_EQ(fs::is_regular_file(m_dir / "new.bin"), c.noteAbout.empty());
    }
    // What the registry path named is as it was.
    EXPECT_TRUE(fs::is_fifo(m_dir / "fifo"));
    EXPECT_TRUE(fs::is_fifo(ownFifo));
    EXPECT_TRUE(fs::is_directory(m_dir / "folder"));
    EXPECT_TRUE(fs::is_empty(m_dir / "folder"));
    EXPECT_EQ(fs::is_character_file(m_dir / "zero"), m_device);
}

}  // namespace

namespace {

// A relative XDG folder is invalid and ignored (the XDG rule), for our
// caches and GStreamer's registry alike: nothing is made under the folder
// the user stands in, and GStreamer's registry goes to its place in HOME.
TEST_F(GstEnvironment, RelativeFoldersNameNothingUnderTheCurrentFolder) {
    const fs::path here = m_dir / "here";
    const fs::path home = m_dir / "home";
    fs::create_directories(here);
    fs::create_directories(home);
    fs::copy_file(m_dir / "s.avi", here / "s.avi");
    const std::string own = (home / ".cache" / "fennix" / "gstreamer-registry.bin").string();
    const struct {
        const char* what;
        std::vector<std::string> env;
        std::string err;
        fs::path registry;  // where GStreamer's registry is then made
    } cases[] = {
        {"XDG variables",
         {"XDG_CACHE_HOME=rel/cache", "XDG_DATA_HOME=rel/data", "XDG_CONFIG_HOME=rel/config",
          "XDG_DATA_DIRS=rel/dirs:/usr/share"},
         "",
         home / ".cache" / "gstreamer-1.0"},
        {"GStreamer's registry variable",
         {"GST_REGISTRY_1_0=rel/registry.bin"},
         "fennix-list: GST_REGISTRY_1_0 names rel/registry.bin, which is a relative path; using " +
             own + " instead\n",
         own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home / ".cache");
        std::vector<std::string> argv = {"timeout",
                                         "60",
                                         "env",
                                         "-u",
                                         "GST_REGISTRY",
                                         "-u",
                                         "GST_REGISTRY_1_0",
                                         "-u",
                                         "XDG_CACHE_HOME",
                                         "ASAN_OPTIONS=detect_leaks=0",
                                         "HOME=" + home.string()};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        argv.insert(argv.end(), {FENNIX_LIST_PATH, "--long", "--json", "s.avi"});
        const auto result = RunProcess(argv, here);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(FilesOf(result.out), "s.avi Uncompressed 16-bit PCM audio\n") << result.out;
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(fs::exists(here / "rel"));
        EXPECT_TRUE(fs::is_regular_file(home / ".cache" / "fennix" / "codec-answers"));
        EXPECT_TRUE(fs::exists(c.registry) && !fs::is_empty(c.registry));
    }
}

}  // namespace
