// MPEG-TS/M2TS, MPEG-PS/VOB, ASF, FLV and Ogg files written by other
// programs (ffmpeg, GStreamer's muxers), made at test time, each checked
// against what ffprobe finds in it: the streams, their kinds, codecs, sample
// rates and the duration; and against decodebin for the verdict. Cut and
// damaged copies show their health.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codecs/facts/track_facts.h"
#include "codecs/knowledge/stream_naming.h"
#include "sample/avi_builder.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"
#include "tests/streams-real/probed_streams.h"
#include "tests/streams-real/written_files.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/text_lines.h"

namespace fennix {
namespace {

using testing::Lines;
using testing::ReadWhole;
using testing::WriteWhole;

struct Writer {
    std::string file;
    std::vector<std::string> command;  // "OUT" stands for the file's path
    std::vector<std::string> codes;    // the handler cell of each stream, in order
    Container container;
};

// 2 s: long enough that a duration off by a frame or a packet shows as such.
std::vector<std::string> Ffmpeg(std::vector<std::string> codecs, bool video = true,
                                bool audio = true) {
    return testing::FfmpegClip("2", codecs, video, audio);
}

std::vector<std::string> Gst(const std::string& pipeline) {
    return testing::GstCommand(pipeline);
}

// Whether GStreamer has `element`, asked with a time limit.
bool HaveElement(const std::string& element) {
    const fixtures::TempDir io;
    const auto result = testing::WaitProcess(
        testing::StartProcess({"gst-inspect-1.0", element}, io / "out", io / "err"), io / "out",
        io / "err", std::chrono::seconds(30));
    return result.status == 0;
}

const std::string kGstVideo =
    "videotestsrc num-buffers=50 ! video/x-raw,width=64,height=48,framerate=25/1";
const std::string kGstAudio = "audiotestsrc num-buffers=40 ! audio/x-raw,rate=48000,channels=1";
// 2 s of sound, as long as the pictures, for the files that hold both.
const std::string kGstSound =
    "audiotestsrc num-buffers=100 samplesperbuffer=960 ! audio/x-raw,rate=48000,channels=1";

// `sound` and `pictures` into `muxer`, which writes the file: the muxer
// comes last, so that the file sink follows it.
std::vector<std::string> GstMux(const std::string& sound, const std::string& pictures,
                                const std::string& muxer) {
    return Gst(kGstSound + " ! " + sound + " ! m. " + kGstVideo + " ! " + pictures + " ! " + muxer +
               " name=m");
}

std::vector<Writer> Writers(std::string& skipped) {
    const std::string x265 = "log-level=none";
    std::vector<Writer> writers = {
        {"h264-aac.ts",
         Ffmpeg({"-c:v", "libx264", "-c:a", "aac"}),
         {"0x1B", "0x0F"},
         Container::kMpegTs},
        {"mpeg2-mp2.ts",
         Ffmpeg({"-c:v", "mpeg2video", "-c:a", "mp2"}),
         {"0x02", "0x03"},
         Container::kMpegTs},
        {"hevc-ac3.ts",
         Ffmpeg({"-c:v", "libx265", "-x265-params", x265, "-c:a", "ac3"}),
         {"0x24", "0x81"},
         Container::kMpegTs},
        {"h264-opus.ts",
         Ffmpeg({"-c:v", "libx264", "-c:a", "libopus"}),
         {"0x1B", "0x06"},
         Container::kMpegTs},
        {"mp3.ts", Ffmpeg({"-c:a", "libmp3lame"}, false), {"0x03"}, Container::kMpegTs},
        {"h264-eac3.m2ts",
         Ffmpeg({"-c:v", "libx264", "-c:a", "eac3", "-mpegts_m2ts_mode", "1"}),
         {"0x1B", "0x84"},
         Container::kMpegTs},
        {"h264-ac3.mts",
         Ffmpeg({"-c:v", "libx264", "-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1"}),
         {"0x1B", "0x81"},
         Container::kMpegTs},
        {"mpeg2-ac3.vob",
         Ffmpeg({"-c:v", "mpeg2video", "-c:a", "ac3", "-f", "vob"}),
         {"0x02", "0xBD/0x80"},
         Container::kMpegPs},
        {"mpeg2-lpcm.vob",
         Ffmpeg({"-c:v", "mpeg2video", "-c:a", "pcm_dvd", "-f", "vob"}),
         {"0x02", "0xBD/0xA0"},
         Container::kMpegPs},
        {"mpeg1-mp2.mpg",
         Ffmpeg({"-c:v", "mpeg1video", "-c:a", "mp2"}),
         {"0x01", "0x03"},
         Container::kMpegPs},
        {"mpeg2-mp2.mpeg",
         Ffmpeg({"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg"}),
         {"0x02", "0x03"},
         Container::kMpegPs},
        {"wmv2-wmav2.wmv",
         Ffmpeg({"-c:v", "wmv2", "-c:a", "wmav2", "-metadata:s:a:0", "language=eng"}),
         {"WMV2", "0x0161"},
         Container::kAsf},
        {"msmpeg4-wmav1.asf",
         Ffmpeg({"-c:v", "msmpeg4", "-c:a", "wmav1"}),
         {"MP43", "0x0160"},
         Container::kAsf},
        {"wmav2.wma", Ffmpeg({"-c:a", "wmav2"}, false), {"0x0161"}, Container::kAsf},
        {"flv1-mp3.flv",
         Ffmpeg({"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}),
         {"2", "2"},
         Container::kFlv},
        {"h264-aac.flv", Ffmpeg({"-c:v", "libx264", "-c:a", "aac"}), {"7", "10"}, Container::kFlv},
        {"speex.flv", Ffmpeg({"-c:a", "libspeex", "-ar", "16000"}, false), {"11"}, Container::kFlv},
        {"theora-vorbis.ogv",
         Ffmpeg({"-c:v", "libtheora", "-c:a", "libvorbis"}),
         {"theora", "vorbis"},
         Container::kOgg},
        {"opus.opus", Ffmpeg({"-c:a", "libopus"}, false), {"opus"}, Container::kOgg},
        {"flac.oga", Ffmpeg({"-c:a", "flac"}, false), {"flac"}, Container::kOgg},
        {"speex.spx",
         Ffmpeg({"-c:a", "libspeex", "-ar", "16000"}, false),
         {"speex"},
         Container::kOgg},
        {"gst-flvmux.flv", Gst(kGstVideo + " ! avenc_flv ! flvmux"), {"2"}, Container::kFlv},
        {"gst-oggmux.ogg", Gst(kGstAudio + " ! vorbisenc ! oggmux"), {"vorbis"}, Container::kOgg},
        {"gst-oggmux-theora.ogv",
         Gst(kGstVideo + " ! theoraenc ! oggmux"),
         {"theora"},
         Container::kOgg},
    };
    // The muxers of GStreamer's bad set, and the encoders they take here, where installed.
    // (avenc_mpeg2video refuses every frame rate here: ffmpeg writes the MPEG-2 files.)
    const struct {
        std::vector<std::string> elements;
        Writer writer;
    } optional[] = {
        {{"mpegtsmux", "lamemp3enc"},
         {"gst-mpegtsmux-mp3.ts",
          Gst(kGstSound + " ! lamemp3enc ! mpegaudioparse ! mpegtsmux"),
          {"0x03"},
          Container::kMpegTs}},
        {{"mpegtsmux", "x264enc", "avenc_aac"},
         {"gst-mpegtsmux-h264-aac.ts",
          GstMux("avenc_aac ! aacparse", "x264enc ! h264parse", "mpegtsmux"),
          {"0x0F", "0x1B"},
          Container::kMpegTs}},
        {{"mpegtsmux", "x265enc", "avenc_ac3"},
         {"gst-mpegtsmux-hevc-ac3.ts",
          GstMux("avenc_ac3 ! ac3parse", "x265enc ! h265parse", "mpegtsmux"),
          {"0x81", "0x24"},
          Container::kMpegTs}},
        {{"mpegpsmux", "x264enc", "avenc_mp2"},
         {"gst-mpegpsmux-h264-mp2.mpg",
          GstMux("avenc_mp2", "x264enc ! h264parse", "mpegpsmux"),
          {"0x03", "0x1B"},
          Container::kMpegPs}},
        {{"asfmux", "avenc_wmv2"},
         {"gst-asfmux.wmv", Gst(kGstVideo + " ! avenc_wmv2 ! asfmux"), {"WMV2"}, Container::kAsf}},
        {{"asfmux", "avenc_wmv2", "avenc_wmav2"},
         {"gst-asfmux-wmv2-wmav2.wmv",
          GstMux("avenc_wmav2", "avenc_wmv2", "asfmux"),
          {"0x0161", "WMV2"},
          Container::kAsf}},
    };
    std::map<std::string, bool> installed;
    for (const auto& o : optional) {
        std::string missing;
        for (const std::string& element : o.elements) {
            if (!installed.count(element)) installed[element] = HaveElement(element);
            if (!installed[element]) missing += (missing.empty() ? "" : ", ") + element;
        }
        if (missing.empty())
            writers.push_back(o.writer);
        else
            skipped += o.writer.file + ": " + missing + " not installed; ";
    }
    return writers;
}

// ffprobe's view of each stream (the program sections left out), and of the file.
std::vector<testing::Probed> Probe(const std::filesystem::path& file, double& duration) {
    const auto result = testing::RunProcess({"ffprobe", "-v", "error", "-show_streams",
                                             "-show_format", "-of", "compact=p=1", file.string()});
    std::vector<testing::Probed> streams;
    double longest = 0;
    bool offStart = false;
    for (const std::string& line : Lines(result.out)) {
        if (line.rfind("stream|", 0) == 0) {
            streams.push_back({testing::CompactFields(line)});
            longest = std::max(longest, std::atof(streams.back()["duration"].c_str()));
            offStart = offStart || std::atof(streams.back()["start_time"].c_str()) > 3600;
        }
        if (line.rfind("format|", 0) == 0)
            duration = std::atof(testing::CompactFields(line)["duration"].c_str());
    }
    // ffprobe dates asfmux's pictures an hour late, and counts the hour in the file's
    // duration; the streams' own durations stay right.
    if (offStart) duration = longest;
    return streams;
}

// The writers run side by side, six at a time: on a busy machine one after
// the other would take minutes. A writer that fails or hangs here is the
// tool's fault, not the reader's: its file is left out.
class RealContainers
    : public testing::WrittenFiles<
          Writer, Writers,
          testing::WriterRuns{.limitSeconds = 120, .sideBySide = 6, .failureSkipsItsFile = true}> {
protected:
    static std::string Bytes(const std::string& file) { return ReadWhole(*s_dir / file); }
};

TEST_F(RealContainers, StreamsKindsCodecsRatesAndDurationAreThoseFfprobeFinds) {
    for (const Writer& w : *s_writers) {
        SCOPED_TRACE(w.file);
        const auto path = *s_dir / w.file;
        MediaFile file;
        ASSERT_EQ(file.Open(path), ReadStatus::kOk) << file.Refusal().Text();
        EXPECT_EQ(file.Health().container, w.container);
        double duration = 0;
        const std::vector<testing::Probed> probed = Probe(path, duration);
        const StreamTable table = BuildStreamTable(file);
        ASSERT_EQ(file.StreamCount(), probed.size());
        ASSERT_EQ(table.rows.size(), w.codes.size());
        for (std::size_t i = 0; i < probed.size(); ++i) {
            SCOPED_TRACE("stream " + std::to_string(i));
            const StreamInfo& stream = *file.GetStream(i);
            EXPECT_EQ(table.rows[i].handler, w.codes[i]);
            EXPECT_EQ(table.rows[i].type, testing::KindOf(probed[i]["codec_type"]));
            EXPECT_EQ(testing::CodecOf(stream), testing::ProbedCodec(probed[i]["codec_name"]));
            if (table.rows[i].type == "auds") {
                EXPECT_EQ(std::to_string(stream.format.audio.samplesPerSec),
                          probed[i]["sample_rate"]);
            }
            // ASF keeps RFC 1766 tags ("en"), which ffprobe shows in ISO 639-2 ("eng").
            if (w.container == Container::kAsf && !probed[i]["tag:language"].empty()) {
                EXPECT_EQ(stream.track->language, probed[i]["tag:language"].substr(0, 2));
            }
            // The container's size, or for H.264 and HEVC in TS and PS the SPS's.
            if (table.rows[i].type == "vids") {
                const facts::PictureSize size = facts::PictureSizeOf(stream);
                EXPECT_EQ(std::to_string(size.width), probed[i]["width"]);
                EXPECT_EQ(std::to_string(size.height), probed[i]["height"]);
            }
            // length × scale / rate is the duration, whatever clock the container counts in;
            // timestamps of the first packs and the last are within a few frames of ffprobe's.
            ASSERT_NE(stream.rate, 0u);
            const double ours = double(stream.length) * stream.scale / stream.rate;
            const double slack = w.container == Container::kMpegPs ? 0.6 : 0.15;
            EXPECT_NEAR(ours, duration, slack)
                << stream.length << "×" << stream.scale << "/" << stream.rate;
        }
        EXPECT_FALSE(file.Health().cutShort);
        EXPECT_EQ(file.Health().continuityErrors, 0u);
        EXPECT_FALSE(file.Health().programMapMissing);
        // ffmpeg indexes the key frames of what it writes, when it can seek back.
        if (w.container == Container::kAsf && table.rows[0].type == "vids") {
            EXPECT_TRUE(file.Health().hasSeekIndex);
        }
        // A window at each end at most, and the file's first block, however large the file.
        EXPECT_LE(file.BytesRead(), 2u * 65536 + 16384);
    }
}

TEST_F(RealContainers, ListerPrintsEveryStreamAndTheDefaultWalkFindsEveryFile) {
    std::vector<std::string> args = {FENNIX_LIST_PATH};
    std::size_t streams = 0;
    for (const Writer& w : *s_writers) {
        args.push_back(w.file);
        streams += w.codes.size();
    }
    const auto listed = testing::RunProcess(args, s_dir->path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Lines(listed.out).size(), streams);
    const auto walked =
        testing::RunProcess({FENNIX_LIST_PATH, "-r", "--summary-only", "."}, s_dir->path());
    EXPECT_NE(walked.out.find("Summary: " + std::to_string(s_writers->size()) + " files listed"),
              std::string::npos)
        << walked.out;
    for (const char* name : {"mpegts", "mpegps", "asf", "flv", "ogg"})
        EXPECT_NE(walked.out.find(name), std::string::npos) << walked.out;
}

// Whether decodebin decodes every stream of `path` to the end, and whether
// it could be asked at all (a hang or a crash of GStreamer is no answer).
std::optional<bool> Decodes(const std::filesystem::path& path) {
    const fixtures::TempDir io;
    const auto result = testing::WaitProcess(
        testing::StartProcess({"gst-launch-1.0", "-q", "filesrc", "location=" + path.string(), "!",
                               "decodebin", "!", "fakesink"},
                              io / "out", io / "err"),
        io / "out", io / "err", std::chrono::seconds(60));
    if (result.signal != 0 || result.status < 0) return std::nullopt;
    return result.status == 0;
}

// The verdict fennix-list -l gives: it plays when no stream names what is missing.
TEST_F(RealContainers, VerdictIsWhatDecodebinDoes) {
    for (const Writer& w : *s_writers) {
        SCOPED_TRACE(w.file);
        // decodebin links one stream; a file of one stream is the fair question.
        if (w.codes.size() != 1) continue;
        const std::optional<bool> decodes = Decodes(*s_dir / w.file);
        if (!decodes) {
            std::cout << "[ skipped ] gst-launch misbehaved on " << w.file << "\n";
            continue;
        }
        const auto listed = testing::RunProcess({FENNIX_LIST_PATH, "-l", w.file}, s_dir->path());
        const bool plays = listed.out.find("missing") == std::string::npos &&
                           listed.out.find("none") == std::string::npos;
        EXPECT_EQ(plays, *decodes) << listed.out;
    }
}

std::string WithoutPacket(const std::string& ts, std::size_t index) {
    return ts.substr(0, 188 * index) + ts.substr(188 * (index + 1));
}

// Copies cut where downloads stop, or damaged as broadcasts arrive.
TEST_F(RealContainers, CutAndDamagedCopies) {
    const std::string ts = Bytes("h264-aac.ts");
    const std::string vob = Bytes("mpeg2-ac3.vob");
    const std::string wmv = Bytes("wmv2-wmav2.wmv");
    const std::string flv = Bytes("h264-aac.flv");
    const std::string ogg = Bytes("theora-vorbis.ogv");
    if (ts.empty() || vob.empty() || wmv.empty() || flv.empty() || ogg.empty())
        GTEST_SKIP() << "a writer did not run: " << *s_skipped;
    const std::size_t dataAt = wmv.find("\x36\x26\xb2\x75");  // the Data Object
    ASSERT_NE(dataAt, std::string::npos);
    const struct {
        std::string name;
        std::string bytes;
        ReadStatus status;
        std::size_t streams;
        bool cutShort;
        std::string reason;
    } cases[] = {
        {"mid-packet.ts", ts.substr(0, ts.size() - 100), ReadStatus::kOk, 2, true, ""},
        {"before the PMT.ts", ts.substr(0, 188 * 2 + 50), ReadStatus::kOk, 0, true, ""},
        {"mid-pack.vob", vob.substr(0, vob.size() - 1000), ReadStatus::kOk, 2, true, ""},
        {"in data.wmv", wmv.substr(0, wmv.size() - 2000), ReadStatus::kOk, 2, true, ""},
        {"in header.wmv", wmv.substr(0, dataAt - 100), ReadStatus::kCutShort, 0, false,
         "the file ends inside the Header Object at byte 0"},
        {"mid-tag.flv", flv.substr(0, flv.size() - 300), ReadStatus::kOk, 2, true, ""},
        {"mid-page.ogv", ogg.substr(0, ogg.size() - 300), ReadStatus::kOk, 2, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = *s_dir / ("cut " + c.name);
        WriteWhole(path, c.bytes);
        MediaFile file;
        EXPECT_EQ(file.Open(path), c.status);
        EXPECT_EQ(file.Refusal().Text(), c.reason);
        if (c.status != ReadStatus::kOk) continue;
        EXPECT_EQ(file.StreamCount(), c.streams);
        EXPECT_EQ(file.Health().cutShort, c.cutShort);
        EXPECT_EQ(file.Health().programMapMissing, c.name == "before the PMT.ts");
    }

    // A packet lost in the first window: its stream's counter skips once.
    MediaFile damaged;
    const std::string lost = WithoutPacket(ts, 10);
    ASSERT_EQ(damaged.OpenBytes(
                  std::span(reinterpret_cast<const std::uint8_t*>(lost.data()), lost.size())),
              ReadStatus::kOk);
    EXPECT_EQ(damaged.Health().continuityErrors, 1u);
    EXPECT_FALSE(damaged.Health().cutShort);
}

}  // namespace
}  // namespace fennix
