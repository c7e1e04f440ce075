// The codec answer cache: one question per distinct format within a run,
// none at all in a run whose registry identity the cache file was kept for,
// and names from our table even when the platform's registry cannot load.
#include "codecs/cache/cached_codec_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "codecs/cache/answer_record.h"
#include "codecs/cache/cache_file.h"
#include "codecs/cache/system_identity.h"
#include "sample/avi_builder.h"
#include "streams/packet_streams.h"
#include "tests/support/file_contents.h"

namespace fennix::codecs {
namespace {

// Height and planes are fixed, so a test that changes one argument changes just that one property
// of the stream.
StreamInfo Video(std::uint32_t compression, std::int32_t width, std::uint16_t bits = 24) {
    StreamInfo s;
    s.fccType = 0x73646976;
    s.format.kind = FormatKind::kVideo;
    s.format.video = {compression, width, 48, 1, bits, 0};
    return s;
}

constexpr std::uint32_t kH264 = 0x34363248;
constexpr std::uint32_t kXvid = 0x44495658;

class CountingRegistry : public CodecRegistry {
public:
    // Holds a reference to the fixture's counter, which therefore has to outlive the registry;
    // this lets the count go on across several registries.
    explicit CountingRegistry(int& asked) : m_asked(asked) {}
    CodecInfo Describe(const StreamInfo& stream) override {
        ++m_asked;
        CodecInfo info;
        info.name = "platform's name";
        // The tab and the newline are the characters that separate fields and records in the cache
        // file, so an answer read back equal shows that they are escaped. The decoder's name
        // carries the compression, which makes answers for different formats differ.
        info.decoders = {{"dec\t" + std::to_string(stream.format.video.compression), "plug",
                          "src\nline", "parse"}};
        info.missing = Missing::kNothing;
        return info;
    }
    bool RequestInstall(const CodecInfo&, std::function<void(InstallOutcome)>) override {
        return false;
    }

private:
    int& m_asked;
};

class CachedRegistry : public ::testing::Test {
protected:
    // Points the cache at a fresh folder for each test, so no test finds another's answers or
    // touches the user's own. The old value is copied because setenv may invalidate the pointer
    // getenv gave.
    void SetUp() override {
        const char* old = std::getenv("XDG_CACHE_HOME");
        m_oldCache = old != nullptr ? old : "";
        // Tells an unset variable from an empty one, so that TearDown restores the right state.
        m_hadCache = old != nullptr;
        setenv("XDG_CACHE_HOME", m_dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadCache)
            setenv("XDG_CACHE_HOME", m_oldCache.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    // Each call stands for a new run of the program. It sets `made` back to zero but leaves
    // `asked`, so a test that counts questions per run has to reset that itself.
    std::unique_ptr<CachedCodecRegistry> Make(std::string identity) {
        made = 0;
        return std::make_unique<CachedCodecRegistry>(
            [this]() {
                // Counts loads of the platform's registry, not questions: a run answered wholly
                // from the file leaves it at 0.
                ++made;
                return std::make_unique<CountingRegistry>(asked);
            },
            [identity] { return identity; }, "answers");
    }

    int made = 0;
    int asked = 0;
    fixtures::TempDir m_dir;
    std::string m_oldCache;
    bool m_hadCache = false;
};

TEST_F(CachedRegistry, OneQuestionPerFormatAndNoneInAWarmRun) {
    CodecInfo first;
    {
        // The inner scope destroys the registry before the next one is made, so the second run can
        // know the answers only from the file.
        auto registry = Make("registry A");
        first = registry->Describe(Video(kH264, 64));
        // Another frame size is the same format.
        EXPECT_EQ(registry->Describe(Video(kH264, 1920)), first);
        registry->Describe(Video(kXvid, 64));
        // H.264 was asked about once for its two widths and Xvid once.
        EXPECT_EQ(asked, 2);
    }
    // Names come from our table over the platform's, with the cached decoders.
    EXPECT_EQ(first.name, "H.264 / AVC");
    EXPECT_EQ(first.codecId, "h264");
    ASSERT_EQ(first.decoders.size(), 1u);
    EXPECT_EQ(first.decoders[0].parser, "parse");

    asked = 0;
    {
        auto warm = Make("registry A");
        EXPECT_EQ(warm->Describe(Video(kH264, 320)), first);
        EXPECT_EQ(made, 0) << "a warm run must not load the platform's registry";
    }
    {
        auto other = Make("registry B");
        // The answer is equal because the counting registry gives the same one again; the counters
        // below show that it was asked anew and not read from the file.
        EXPECT_EQ(other->Describe(Video(kH264, 320)), first);
        EXPECT_EQ(made, 1) << "answers kept for another registry must not be believed";
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(CachedRegistry, ABrokenCacheFileIsNoAnswer) {
    { Make("id")->Describe(Video(kH264, 64)); }
    const auto path = m_dir / "fennix" / "answers";
    ASSERT_TRUE(std::filesystem::exists(path));
    // Cut short before its end mark, as a full disk leaves it.
    const std::string text = testing::ReadWhole(path);
    // Keeps the unsigned `size() - 2` below from wrapping round on an empty or tiny file.
    ASSERT_GT(text.size(), 3u);
    // The two bytes dropped are the end mark and its newline; the record before them is still
    // whole, so only the missing mark can cause the refusal.
    testing::WriteWhole(path, text.substr(0, text.size() - 2));
    auto registry = Make("id");
    registry->Describe(Video(kH264, 64));
    // The identity is the same as before, so a load here means that the cut file was not believed.
    EXPECT_EQ(made, 1);
}

TEST_F(CachedRegistry, NamesStayWhenThePlatformsRegistryCannotLoad) {
    // Built directly and not with Make, because the factory has to fail.
    CachedCodecRegistry registry(
        []() -> Result<std::unique_ptr<CodecRegistry>> { return Failure("no module here"); },
        [] { return std::string("id"); }, "answers");
    const CodecInfo h264 = registry.Describe(Video(kH264, 64));
    EXPECT_EQ(h264.name, "H.264 / AVC");
    // Tells "no search could be made" from "searched and found nothing", while the name and the
    // need for a decoder still come from the table.
    EXPECT_FALSE(h264.searched);
    EXPECT_TRUE(h264.needsDecoder);
    // Compression 0 with 16 bits is plain RGB: the depth goes into the name, and no decoder is
    // needed even with no registry.
    const CodecInfo rgb = registry.Describe(Video(0, 64, 16));
    EXPECT_EQ(rgb.name, "Uncompressed 16-bit RGB");
    EXPECT_FALSE(rgb.needsDecoder);
    EXPECT_EQ(registry.DecoderSearch().Message(), "no module here");
}

// Holds what a line format could lose: a tab, a newline and a backslash within text, and empty
// strings both in the middle and at the end of a decoder's fields. Add new CodecInfo fields here,
// or the round trip does not cover them.
CodecInfo EveryField() {
    CodecInfo info;
    info.name = "odd\tname\nwith\\ all";
    info.handlerName = "h";
    info.codecId = "id";
    info.codeReversed = true;
    info.needsDecoder = true;
    info.rawReadable = false;
    info.canInstall = true;
    info.package = "a b";
    info.installRequest = "gstreamer|1.0|x|y";
    info.missing = Missing::kParser;
    info.missingElement = "h264parse";
    info.storeExtension = "ext";
    info.excludedNote = "the installed hardware decoder d takes main profile; this is High 10";
    info.decoders = {{"e1", "p1", "s1", ""}, {"e2", "", "s\t2", "x y"}};
    return info;
}

TEST(CodecAnswerRecord, EveryFieldComesBackWhateverItHolds) {
    const AnswerRecord record{"k\tey", "0123456789abcdef", EveryField()};
    EXPECT_EQ(ParseAnswerRecord(FormatAnswerRecord(record)), record);
    // The other extreme: no decoders and default values throughout, so empty fields have to keep
    // their places.
    const AnswerRecord none{"k", "r", CodecInfo{}};
    EXPECT_EQ(ParseAnswerRecord(FormatAnswerRecord(none)), none);
}

// A record is believed only whole, of this version and as it was written;
// each line below is sealed anew, so that only the named check can refuse it.
TEST(CodecAnswerRecord, ARecordThatDoesNotMatchItselfIsRefused) {
    const std::string good = FormatAnswerRecord({"key", "reg", EveryField()});
    std::vector<std::string> fields = *OpenSealedRecord(good);
    // Changes one field of a copy and seals it again, so the checksum agrees and the refusal has
    // to come from the check on that field. `fields` itself stays unchanged for the next case.
    const auto with = [&fields](std::size_t at, std::string value) {
        std::vector<std::string> changed = fields;
        changed.at(at) = std::move(value);
        return SealedRecord(changed);
    };
    std::vector<std::string> extra = fields;
    extra.push_back("x");
    std::vector<std::string> shortOne(fields.begin(), fields.begin() + 5);
    // Positions in the opened record, counted from the version at 0. A field added before them in
    // the format shifts all three, and the cases would then spoil the wrong field without saying
    // so.
    const std::size_t flags = 11, missing = 12, count = 13;
    // The first three cases keep or damage the old checksum; the later ones, save the empty line,
    // carry a fresh one. The flags share one field: "10x1" has the right length but a wrong
    // character, "101" is one short. The record holds two decoders, so a count of 3 asks for one
    // more than is there.
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a field edited by hand",
         [&] {
             std::string edited = good;
             edited.replace(edited.find("e1"), 2, "avdec_fake");
             return edited;
         }()},
        {"its checksum cut", good.substr(0, good.size() - 1)},
        {"no checksum", good.substr(0, good.rfind('\t'))},
        {"another version", with(0, "answer 2")},
        {"too few fields", SealedRecord(shortOne)},
        {"a field too many", SealedRecord(extra)},
        {"flags not 0 or 1", with(flags, "10x1")},
        {"a flag missing", with(flags, "101")},
        {"what is missing out of range",
         with(missing, std::to_string(static_cast<int>(Missing::kDemuxer) + 1))},
        {"what is missing not a number", with(missing, "-1")},
        {"more decoders counted than held", with(count, "3")},
        {"a count past any real one", with(count, "100000")},
        {"an empty line", ""},
    };
    // Without this, a parser that refused everything would pass all the cases.
    ASSERT_TRUE(ParseAnswerRecord(good));
    for (const auto& c : cases) EXPECT_FALSE(ParseAnswerRecord(c.line)) << c.what;
}

TEST(CodecAnswerRecord, FormatKeysTellFormatsApart) {
    EXPECT_EQ(FormatKey(Video(kH264, 64)), FormatKey(Video(kH264, 1920)));
    EXPECT_NE(FormatKey(Video(kH264, 64)), FormatKey(Video(kXvid, 64)));
    EXPECT_NE(FormatKey(Video(0, 64, 16)), FormatKey(Video(0, 64, 24)));
    StreamInfo a;
    a.fccType = 0x73647561;
    a.format.kind = FormatKind::kAudio;
    // With this tag the real format is in the extensible part's subFormat, so two streams with
    // equal tags can still need different decoders. Here they differ in that one byte.
    a.format.audio.formatTag = 0xFFFE;
    a.format.audio.extensible = AudioFormat::Extensible{};
    StreamInfo b = a;
    b.format.audio.extensible->subFormat[0] = 3;
    EXPECT_NE(FormatKey(a), FormatKey(b));
    // JPEG 2000 in MOV: its first sample's sampling and a colour box decide its decoders.
    StreamInfo j2k;
    j2k.fccType = 0x73646976;
    j2k.format.kind = FormatKind::kVideo;
    j2k.track = TrackInfo{};
    j2k.track->codec = "mjp2";
    std::vector<std::uint8_t> siz = {0xFF, 0x4F, 0xFF, 0x51, 0, 47};
    siz.resize(40, 0);
    // The bytes before this are padded to 40, so these start at index 40: the first pair of 2s
    // lands at 46 and 47, the second at 49 and 50.
    siz.insert(siz.end(), {0, 3, 7, 1, 1, 7, 2, 2, 7, 2, 2});
    StreamInfo yuv420 = j2k, yuv444 = j2k;
    yuv420.firstFrame = siz;
    // Turns the last two components' steps from 2 to 1, which makes 4:4:4 out of 4:2:0. yuv420
    // took its copy before this, so the order of these lines matters.
    siz[46] = siz[47] = siz[49] = siz[50] = 1;
    yuv444.firstFrame = siz;
    // Copied from yuv420 after its frame is set, so the added box is the only difference between
    // the two.
    StreamInfo stated = yuv420;
    stated.track->keptBoxes.push_back({"jp2h", {}});
    EXPECT_NE(FormatKey(yuv420), FormatKey(yuv444));
    EXPECT_NE(FormatKey(yuv420), FormatKey(stated));

    // A track's code alone does not name its codec: MP4's mp4a needs its
    // object type, a 0x06 of MPEG-TS its sub-code, and an ASF stream's WAVE
    // format is not a container's own code.
    StreamInfo aac = NewTrack(Container::kMp4, 0x73647561, "mp4a");
    aac.track->objectType = 0x40;
    StreamInfo mp3 = aac;
    mp3.track->objectType = 0x6B;
    StreamInfo wrapped = aac;
    wrapped.track->wrapsAviFormat = true;
    StreamInfo ac3 = NewTrack(Container::kMpegTs, 0x73647561, "0x06");
    ac3.track->subCode = "0x6A";
    StreamInfo eac3 = ac3;
    eac3.track->subCode = "0x7A";
    // Each pair differs in a single field: the object type, the wrapped-format flag or the
    // sub-code. A key that left out one of them would give one codec's answer for another.
    for (const auto& [one, other] : {std::pair{aac, mp3}, {aac, wrapped}, {ac3, eac3}})
        EXPECT_NE(FormatKey(one), FormatKey(other));
}

// What an installer brings may change any answer of the run.
TEST_F(CachedRegistry, AnInstallRequestForgetsTheRunsAnswers) {
    auto registry = Make("id");
    registry->Describe(Video(kH264, 64));
    // The counting registry returns false here and never calls back, so the answers are forgotten
    // on the request itself, not on a finished install.
    registry->RequestInstall(CodecInfo{}, [](InstallOutcome) {});
    registry->Describe(Video(kH264, 64));
    EXPECT_EQ(asked, 2);
}

// A plugin put into a folder that GST_PLUGIN_PATH names changes the folder,
// and so the identity the answers are kept for.
TEST_F(CachedRegistry, APluginAddedToGstPluginPathChangesTheIdentity) {
    const std::filesystem::path plugins = m_dir / "plugins";
    std::filesystem::create_directories(plugins);
    // Moves the folder's time back an hour, so that adding a file changes it for certain even
    // where file times are coarse and both steps fall within one tick.
    std::filesystem::last_write_time(
        plugins, std::filesystem::last_write_time(plugins) - std::chrono::hours(1));
    const char* old = std::getenv("GST_PLUGIN_PATH");
    // Copied before setenv, which may overwrite the text that getenv points to.
    const std::string kept = old != nullptr ? old : "";
    setenv("GST_PLUGIN_PATH", plugins.c_str(), 1);
    const std::string before = CodecRegistryKey("");
    // Creating an entry updates the folder's modification time; the file's content is no loadable
    // plugin and need not be.
    testing::WriteWhole(plugins / "libgstnew.so", "x");
    const std::string after = CodecRegistryKey("");
    if (old != nullptr)
        setenv("GST_PLUGIN_PATH", kept.c_str(), 1);
    else
        unsetenv("GST_PLUGIN_PATH");
    // Checked only after the variable is restored, so neither outcome leaves the changed path to
    // later tests.
    EXPECT_NE(before, after);
}

}  // namespace
}  // namespace fennix::codecs
