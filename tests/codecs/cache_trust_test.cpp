// fennix-list --long over answer caches that are not what they seem: no
// file kind hangs it, no size swells it, and no record it cannot vouch for
// (garbled, edited, another registry's, or in a folder others may write)
// changes what it prints.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codecs/cache/answer_record.h"
#include "codecs/cache/cache_file.h"
#include "sample/avi_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"

namespace {

namespace fs = std::filesystem;
namespace fx = fennix::fixtures;
using fennix::testing::ReadWhole;
using fennix::testing::RunProcess;
using fennix::testing::WriteWhole;

#if defined(__SANITIZE_ADDRESS__)
// List skips the prlimit step when this is true, so an AddressSanitizer build still runs the
// sparse-file case, with only the timeout and the size checks to judge it.
constexpr bool kSanitized = true;  // its shadow memory needs more address space than the bound
#else
constexpr bool kSanitized = false;
#endif

// Lines of a cache file: magic, key, records, end mark.
std::vector<std::string> Lines(const std::string& text) {
    // A piece counts as a line only once its newline is found, so text after the last newline is
    // dropped. "a\nb\nc" gives "a" and "b".
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

class CacheTrust : public ::testing::Test {
protected:
    // One genuine run supplies both the expected output and the cache file from which every
    // altered file is made. The alterations build on each other through the same `record`, so
    // their order matters.
    void SetUp() override {
        fx::AviSpec pcm;
        pcm.streams = {{.type = fx::FourCc("auds"),
                        .handler = 0,
                        // The defaults: 16-bit stereo PCM at 44.1 kHz.
                        .extras = {fx::Leaf("strf", fx::WaveFormat({}))}}};
        ASSERT_TRUE(fx::WriteFile(m_dir / "s.avi", fx::BuildAvi(pcm).bytes));
        const auto genuine = List(m_dir / "genuine");
        ASSERT_EQ(genuine.status, 0) << genuine.err;
        m_genuine = genuine.out;
        m_file = ReadWhole(m_dir / "genuine" / "fennix" / "codec-answers");
        const std::vector<std::string> lines = Lines(m_file);
        // One stream gives one record: magic, key, that record and the end mark. The indexes used
        // below rest on this count.
        ASSERT_EQ(lines.size(), 4u) << m_file;
        auto record = fennix::codecs::ParseAnswerRecord(lines[2]);
        ASSERT_TRUE(record) << lines[2];
        // What a forger would have it say: a decoder that is not there.
        record->info.needsDecoder = true;
        record->info.decoders = {{"avdec_fake", "fake", "", ""}};
        // FormatAnswerRecord seals the changed record anew, so its checksum agrees with the false
        // decoder and only the ownership checks can refuse it.
        m_forged = Joined({lines[0], lines[1], fennix::codecs::FormatAnswerRecord(*record), "."});
        const std::string sealed = fennix::codecs::FormatAnswerRecord(*record);
        // The sum is cut out with its leading tab, so it can be put straight behind the new text,
        // which is cut just before its own last tab. The result is a well-formed line whose
        // contents and checksum disagree.
        const std::string oldSum = lines[2].substr(lines[2].rfind('\t'));
        m_edited = Joined({lines[0], lines[1], sealed.substr(0, sealed.rfind('\t')) + oldSum, "."});
        // Only the record's own registry field changes here. The file's key line stays genuine, so
        // a reader that compared the key line alone would accept this file.
        record->registry = "0000000000000000";
        m_otherRegistry =
            Joined({lines[0], lines[1], fennix::codecs::FormatAnswerRecord(*record), "."});
    }

    // A run that hangs is killed by `timeout` after 60 seconds and so ends with a nonzero status,
    // which the callers' status checks catch. The GStreamer registry gets a fixed path because its
    // default lies under XDG_CACHE_HOME, which differs from call to call; this way all runs share
    // one registry.
    fennix::testing::ProcessResult List(const fs::path& cacheHome, bool bounded = false) const {
        std::vector<std::string> argv = {"timeout", "60"};
        // The bound is 2 GiB of address space, less than the 3 GiB sparse file, so a program that
        // read or mapped that file whole would fail.
        if (bounded && !kSanitized) argv.insert(argv.end(), {"prlimit", "--as=2147483648", "--"});
        argv.insert(argv.end(), {"env", "-u", "GST_REGISTRY", "ASAN_OPTIONS=detect_leaks=0",
                                 "XDG_CACHE_HOME=" + cacheHome.string(),
                                 "GST_REGISTRY_1_0=" + (m_dir / "registry.bin").string(),
                                 FENNIX_LIST_PATH, "--long", "--json", "s.avi"});
        return RunProcess(argv, m_dir.path());
    }

    fx::TempDir m_dir;
    std::string m_genuine, m_file, m_forged, m_edited, m_otherRegistry;
};

// The text is compared with the whole of stderr, so it must match the program's message to the
// letter, newline included.
std::string Note(const fs::path& path) {
    return "fennix-list: the codec cache is not used: " + path.string() +
           " is not the user's own, or others may write to it\n";
}

// Changing the owner needs root. A failed ASSERT leaves only this function; the calling case goes
// on with the owner unchanged.
void GiveToNobody(const fs::path& path) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
}

TEST_F(CacheTrust, NoCacheFileHangsSwellsOrLies) {
    // The forged record is well made: in a folder of the user's own it is
    // believed (what no cache can tell from the user's own edit), so each
    // case below that refuses it does so by the check it names.
    {
        fs::create_directories(m_dir / "control" / "fennix");
        WriteWhole(m_dir / "control" / "fennix" / "codec-answers", m_forged);
        const auto control = List(m_dir / "control");
        ASSERT_NE(control.out.find("avdec_fake"), std::string::npos) << control.out;
    }
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        // Called once the case's folders exist with owner-only permissions, so whatever it loosens
        // is the only thing wrong with them.
        std::function<void(const fs::path& home, const fs::path& answers)> make;
        fs::path noted;  // below the case's folder: what the note names, "" for no note
        bool rebuilt;    // a regular file of ours afterwards; else what was there is left
        // For cases that cannot be set up without chown; they are skipped for an ordinary user.
        bool rootOnly = false;
        bool bounded = false;
    };
    // Kept outside the case folders, so the end of the test can tell whether replacing the link
    // also touched what it pointed to.
    const fs::path fifo = m_dir / "a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {"a FIFO",
         [](const fs::path&, const fs::path& answers) {
             // Opening a FIFO to read blocks until a writer comes, and here none does.
             ASSERT_EQ(::mkfifo(answers.c_str(), 0600), 0);
         },
         "", true},
        {"a symbolic link to a FIFO",
         [&](const fs::path&, const fs::path& answers) { fs::create_symlink(fifo, answers); }, "",
         true},
        {"a folder",
         [](const fs::path&, const fs::path& answers) {
             // The inner folder keeps `answers` from being empty, so a plain remove cannot clear
             // it away.
             fs::create_directories(answers / "inside");
         },
         "", false},
        {"a 3 GiB sparse file",
         [&](const fs::path&, const fs::path& answers) {
             WriteWhole(answers, m_file);
             // The genuine text stays at the front and a hole follows, so the size is 3221225472
             // bytes while hardly any disk is used.
             fs::resize_file(answers, std::uintmax_t{3} << 30);
         },
         "", true, false, true},
        {"garbled bytes",
         [&](const fs::path&, const fs::path& answers) {
             std::string garbled = m_file;
             // Changes bytes 20, 27, 34 and so on; XOR with a nonzero value alters each byte it
             // touches.
             for (std::size_t i = 20; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
             WriteWhole(answers, garbled);
         },
         "", true},
        {"a record edited by hand",
         [&](const fs::path&, const fs::path& answers) { WriteWhole(answers, m_edited); }, "",
         true},
        {"a record of another registry",
         [&](const fs::path&, const fs::path& answers) { WriteWhole(answers, m_otherRegistry); },
         "", true},
        {"a forged record in a folder others may write",
         [&](const fs::path& home, const fs::path& answers) {
             WriteWhole(answers, m_forged);
             // Opened up only after the file is written; the file itself is still the user's own,
             // so the folder alone is at fault.
             fs::permissions(home / "fennix", fs::perms::all);
         },
         "fennix", false},
        {"a forged record in a cache home others may write (nobody's, as root)",
         [&](const fs::path& home, const fs::path& answers) {
             WriteWhole(answers, m_forged);
             fs::permissions(home, fs::perms::all);
             if (::geteuid() == 0) GiveToNobody(home);
         },
         ".", false},
        {"a forged record in a file of another user's",
         [&](const fs::path&, const fs::path& answers) {
             WriteWhole(answers, m_forged);
             GiveToNobody(answers);
         },
         "fennix/codec-answers", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && !root) continue;
        const fs::path home = m_dir / ("case-" + std::to_string(n++));
        fs::create_directories(home / "fennix");
        // Set explicitly because create_directories follows the umask, and a loose one would bring
        // the note into cases that expect none.
        fs::permissions(home, fs::perms::owner_all);
        fs::permissions(home / "fennix", fs::perms::owner_all);
        const fs::path answers = home / "fennix" / "codec-answers";
        c.make(home, answers);
        // symlink_status looks at the link itself, not its target; taken before the run so that
        // "left alone" can be checked by type.
        const auto before = fs::symlink_status(answers).type();
        const auto result = List(home, c.bounded);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, m_genuine);
        // An empty `noted` demands a silent stderr, and "." stands for the cache home itself,
        // which the note prints without a trailing dot.
        EXPECT_EQ(result.err, c.noted.empty() ? "" : Note(c.noted == "." ? home : home / c.noted))
            << result.err;
        if (c.rebuilt) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(answers)));
            // Shows that the 3 GiB file was replaced and not merely ignored.
            EXPECT_LT(fs::file_size(answers), fennix::codecs::kMaxCacheFileBytes);
        } else {
            EXPECT_EQ(fs::symlink_status(answers).type(), before);
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
