// AVI files written by other programs (ffmpeg, GStreamer's avimux), made at
// test time in a temporary folder, each checked against the stream headers
// that program writes, through the stream table and through fennix-list.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codecs/gst/gst_codec_registry.h"
#include "sample/avi_builder.h"
#include "streams/media_file.h"
#include "streams/stream_table.h"
#include "tests/streams-real/written_files.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/text_lines.h"

namespace fennix {
namespace {

// The table of the file at `path`, as the dialog builds it.
StreamTable ReadTable(const std::filesystem::path& path) {
    MediaFile file;
    file.Open(path);
    return BuildStreamTable(file);
}

using testing::Lines;
using testing::ReadWhole;
using testing::RunProcess;
using testing::WriteWhole;

// Audio streams carry the format tag's low byte as handler: ffmpeg writes 1
// for every codec; avimux writes the WAVE format tag (1 PCM, 6 A-law, 0x55 MP3).
const std::string kTag1 = "\x01";

struct Writer {
    std::string file;
    std::vector<std::string> command;  // "OUT" stands for the file's path
    std::vector<StreamRow> rows;       // as that program fills the headers
};

std::vector<std::string> Ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    args.push_back("OUT");
    return args;
}

// Three 64x48 frames at 25 per second, then `codec` options.
std::vector<std::string> FfmpegVideo(std::vector<std::string> codec) {
    std::vector<std::string> args = {"-f",        "lavfi", "-i", "testsrc=size=64x48:rate=25",
                                     "-frames:v", "3"};
    args.insert(args.end(), codec.begin(), codec.end());
    return Ffmpeg(args);
}

// 0.2 s of a 44.1 kHz mono tone, then `codec` options.
std::vector<std::string> FfmpegAudio(std::vector<std::string> codec) {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=0.2"};
    args.insert(args.end(), codec.begin(), codec.end());
    return Ffmpeg(args);
}

// A GStreamer pipeline that ends in avimux.
std::vector<std::string> Gst(const std::string& pipeline) {
    return testing::GstCommand(pipeline + " ! avimux");
}

std::vector<std::string> FfmpegHundredStreams() {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=0.01"};
    for (int i = 0; i < 100; ++i) args.insert(args.end(), {"-map", "0:a"});
    args.insert(args.end(), {"-c:a", "pcm_s16le"});
    return Ffmpeg(args);
}

const std::string kGstVideo = "videotestsrc num-buffers=3 ! video/x-raw,width=64,height=48";

std::vector<Writer> Writers() {
    const auto video = [](std::string handler, std::string rate = "25", std::string scale = "1") {
        return StreamRow{"vids", std::move(handler), std::move(rate), std::move(scale), "3"};
    };
    const auto audio = [](std::string handler, std::string rate, std::string scale,
                          std::string length) {
        return StreamRow{"auds", std::move(handler), std::move(rate), std::move(scale),
                         std::move(length)};
    };
    // ffmpeg gives a video stream its frame time as scale/rate and its frame
    // count as length; an audio stream its packet time (samples per packet
    // over the sample rate, reduced) and its packet count, or for PCM one
    // sample over the sample rate and the sample count.
    std::vector<Writer> writers = {
        {"mpeg4.avi", FfmpegVideo({"-c:v", "mpeg4"}), {video("FMP4")}},
        {"xvid.avi", FfmpegVideo({"-c:v", "mpeg4", "-vtag", "XVID"}), {video("XVID")}},
        {"divx.avi", FfmpegVideo({"-c:v", "mpeg4", "-vtag", "DIVX"}), {video("DIVX")}},
        {"dx50.avi", FfmpegVideo({"-c:v", "mpeg4", "-vtag", "DX50"}), {video("DX50")}},
        {"msmpeg4.avi", FfmpegVideo({"-c:v", "msmpeg4"}), {video("MP43")}},
        {"msmpeg4v2.avi", FfmpegVideo({"-c:v", "msmpeg4v2"}), {video("MP42")}},
        {"mjpeg.avi", FfmpegVideo({"-c:v", "mjpeg"}), {video("MJPG")}},
        {"huffyuv.avi", FfmpegVideo({"-c:v", "huffyuv"}), {video("HFYU")}},
        {"ffv1.avi", FfmpegVideo({"-c:v", "ffv1"}), {video("FFV1")}},
        {"h264.avi", FfmpegVideo({"-c:v", "libx264"}), {video("H264")}},
        {"raw-bgr.avi", FfmpegVideo({"-c:v", "rawvideo", "-pix_fmt", "bgr24"}), {video("")}},
        {"raw-i420.avi", FfmpegVideo({"-c:v", "rawvideo", "-pix_fmt", "yuv420p"}), {video("I420")}},
        {"ntsc.avi",
         Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30000/1001", "-frames:v", "3",
                 "-c:v", "mpeg4"}),
         {video("FMP4", "30000", "1001")}},
        {"pcm.avi", FfmpegAudio({"-c:a", "pcm_s16le"}), {audio(kTag1, "44100", "1", "8820")}},
        // 24-bit PCM: the extensible form, its tag in the subformat GUID.
        {"pcm24.avi", FfmpegAudio({"-c:a", "pcm_s24le"}), {audio(kTag1, "44100", "1", "8820")}},
        {"mp3.avi", FfmpegAudio({"-c:a", "libmp3lame"}), {audio(kTag1, "1225", "32", "9")}},
        {"ac3.avi", FfmpegAudio({"-c:a", "ac3"}), {audio(kTag1, "3675", "128", "6")}},
        {"adpcm.avi", FfmpegAudio({"-c:a", "adpcm_ms"}), {audio(kTag1, "11025", "509", "5")}},
        {"xvid-pcm.avi",
         Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i",
                 "sine=sample_rate=22050:duration=0.12", "-frames:v", "3", "-c:v", "mpeg4", "-vtag",
                 "XVID", "-c:a", "pcm_s16le", "-ac", "2"}),
         {video("XVID"), audio(kTag1, "22050", "1", "2048")}},
        // avimux: the frame rate as rate/scale; for audio the average byte
        // rate over 1 and the length in blocks.
        {"gst-jpeg.avi", Gst(kGstVideo + ",framerate=25/1 ! jpegenc"), {video("MJPG")}},
        {"gst-png.avi", Gst(kGstVideo + ",framerate=25/1 ! pngenc"), {video("png ")}},
        {"gst-i420.avi",
         Gst(kGstVideo + ",format=I420,framerate=30000/1001"),
         {video("I420", "30000", "1001")}},
        {"gst-pcm.avi",
         Gst("audiotestsrc num-buffers=4 samplesperbuffer=1024 ! "
             "audio/x-raw,format=S16LE,rate=44100,channels=1"),
         {audio(kTag1, "44100", "1", "4095")}},
        {"gst-mp3.avi",
         Gst("audiotestsrc num-buffers=10 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc"),
         {audio("U", "8472", "1", "2213")}},
        {"gst-alaw.avi",
         Gst("audiotestsrc num-buffers=4 ! audio/x-raw,rate=8000,channels=1 ! alawenc"),
         {audio("\x06", "8000", "1", "4096")}},
    };
    std::vector<StreamRow> hundred(100, audio(kTag1, "44100", "1", "441"));
    writers.push_back({"hundred.avi", FfmpegHundredStreams(), hundred});
    return writers;
}

class RealFiles : public testing::WrittenFiles<Writer, Writers> {};

void ExpectRows(const StreamTable& table, const std::vector<StreamRow>& rows) {
    ASSERT_TRUE(table.opened);
    ASSERT_EQ(table.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        EXPECT_EQ(table.rows[i].type, rows[i].type);
        EXPECT_EQ(table.rows[i].handler, rows[i].handler);
        EXPECT_EQ(table.rows[i].rate, rows[i].rate);
        EXPECT_EQ(table.rows[i].scale, rows[i].scale);
        EXPECT_EQ(table.rows[i].length, rows[i].length);
    }
}

TEST_F(RealFiles, StreamTableShowsTheHeadersEachWriterFilledIn) {
    for (const Writer& w : *s_writers) {
        SCOPED_TRACE(w.file);
        ExpectRows(ReadTable(*s_dir / w.file), w.rows);
    }
}

// Copies of one real file cut at telling places: a download stopped in the
// movie data still lists; one stopped in the header does not.
TEST_F(RealFiles, CutShortCopies) {
    const std::string whole = ReadWhole(*s_dir / "xvid-pcm.avi");
    const size_t firstStrh = whole.find("strh");
    const size_t movie = whole.find("movi");
    ASSERT_NE(firstStrh, std::string::npos);
    ASSERT_NE(movie, std::string::npos);
    const Writer* xvidPcm = nullptr;
    for (const Writer& w : *s_writers) {
        if (w.file == "xvid-pcm.avi") xvidPcm = &w;
    }
    struct Cut {
        std::string name;
        size_t bytes;
        bool lists;
    };
    const Cut cuts[] = {
        {"movie-half", movie + (whole.size() - movie) / 2, true},
        {"movie-start", movie + 4, true},
        {"in-strh", firstStrh + 30, false},
        {"riff-only", 12, false},
        {"eleven", 11, false},
        {"empty", 0, false},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const auto path = *s_dir / ("cut-" + cut.name + ".avi");
        WriteWhole(path, whole.substr(0, cut.bytes));
        const StreamTable table = ReadTable(path);
        if (cut.lists) {
            ExpectRows(table, xvidPcm->rows);
        } else {
            EXPECT_FALSE(table.opened);
            EXPECT_TRUE(table.rows.empty());
        }
    }
}

// fennix-list's line for a row of `file`. Of the codes the writers use, only
// the audio tags 1 and 6 are no printable text; the lister shows them escaped.
std::string ListedLine(const std::string& file, const StreamRow& row) {
    const std::map<std::string, std::string> shown = {{"\x01", "\\x01"}, {"\x06", "\\x06"}};
    const auto escaped = shown.find(row.handler);
    return file + "\t" + row.type + "\t" +
           (escaped != shown.end() ? escaped->second : row.handler) + "\t" + row.rate + "\t" +
           row.scale + "\t" + row.length;
}

TEST_F(RealFiles, ListerPrintsEveryStreamAndFailsOnlyForBrokenFiles) {
    std::vector<std::string> args = {FENNIX_LIST_PATH};
    std::vector<std::string> expectedLines;
    for (const Writer& w : *s_writers) {
        args.push_back(w.file);
        for (const StreamRow& row : w.rows) expectedLines.push_back(ListedLine(w.file, row));
    }
    auto result = RunProcess(args, s_dir->path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = Lines(result.out);
    EXPECT_EQ(lines.size(), expectedLines.size());
    for (size_t i = 0; i < lines.size() && i < expectedLines.size(); ++i) {
        ASSERT_EQ(lines[i], expectedLines[i]) << "line " << i + 1;
    }

    const std::string whole = ReadWhole(*s_dir / "gst-png.avi");
    WriteWhole(*s_dir / "broken.avi", whole.substr(0, whole.find("strh") + 20));
    result =
        RunProcess({FENNIX_LIST_PATH, "gst-png.avi", "broken.avi", "gst-alaw.avi"}, s_dir->path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "gst-png.avi\tvids\tpng \t25\t1\t3\n"
              "gst-alaw.avi\tauds\t\\x06\t8000\t1\t4096\n");
    EXPECT_EQ(result.err, "fennix-list: " + OpenFailureMessage("broken.avi"));
}

// The format code each writer puts in its streams' format chunks (the video
// compression, the audio tag), in stream order.
const std::map<std::string, std::vector<std::string>>& FormatCodes() {
    static const std::map<std::string, std::vector<std::string>> codes = {
        {"mpeg4.avi", {"FMP4"}},
        {"xvid.avi", {"XVID"}},
        {"divx.avi", {"DIVX"}},
        {"dx50.avi", {"DX50"}},
        {"msmpeg4.avi", {"MP43"}},
        {"msmpeg4v2.avi", {"MP42"}},
        {"mjpeg.avi", {"MJPG"}},
        {"huffyuv.avi", {"HFYU"}},
        {"ffv1.avi", {"FFV1"}},
        {"h264.avi", {"H264"}},
        {"raw-bgr.avi", {""}},
        {"raw-i420.avi", {"I420"}},
        {"ntsc.avi", {"FMP4"}},
        {"pcm.avi", {"0x0001"}},
        {"pcm24.avi", {"0xFFFE"}},
        {"mp3.avi", {"0x0055"}},
        {"ac3.avi", {"0x2000"}},
        {"adpcm.avi", {"0x0002"}},
        {"xvid-pcm.avi", {"XVID", "0x0001"}},
        {"gst-jpeg.avi", {"MJPG"}},
        {"gst-png.avi", {"png "}},
        {"gst-i420.avi", {"I420"}},
        {"gst-pcm.avi", {"0x0001"}},
        {"gst-mp3.avi", {"0x0055"}},
        {"gst-alaw.avi", {"0x0006"}},
        {"hundred.avi", std::vector<std::string>(100, "0x0001")},
    };
    return codes;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Frames and samples stored as they are.
bool IsUncompressed(const std::string& formatCode) {
    return formatCode == "" || formatCode == "I420" || formatCode == "0x0001" ||
           formatCode == "0xFFFE";
}

// Every stream of every writer gets its format code and a codec name, and a
// decoder field, from the format chunk through the system's codec registry.
TEST_F(RealFiles, LongListingNamesEveryStreamFromItsFormatChunk) {
    std::vector<std::string> args = {FENNIX_LIST_PATH, "--long"};
    for (const Writer& w : *s_writers) args.push_back(w.file);
    const auto result = RunProcess(args, s_dir->path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::map<std::string, std::vector<std::vector<std::string>>> byFile;
    for (const std::string& line : Lines(result.out)) {
        const std::vector<std::string> fields = Fields(line);
        ASSERT_EQ(fields.size(), 9u) << line;
        byFile[fields[0]].push_back(fields);
    }
    for (const Writer& w : *s_writers) {
        SCOPED_TRACE(w.file);
        const std::vector<std::string>& codes = FormatCodes().at(w.file);
        const auto& lines = byFile[w.file];
        ASSERT_EQ(lines.size(), codes.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("stream " + std::to_string(i));
            EXPECT_EQ(lines[i][6], codes[i]);
            EXPECT_NE(lines[i][7], "");
            const std::string& decoder = lines[i][8];
            if (IsUncompressed(codes[i])) {
                EXPECT_EQ(decoder, "none needed");
            } else if (decoder.rfind("missing", 0) != 0) {
                EXPECT_EQ(RunProcess({"gst-inspect-1.0", "--exists", decoder}).status, 0)
                    << "not an installed element: " << decoder;
            }
        }
    }
}

// A writer that fills the handler with another code than its frames use
// (here XVID frames under a DIVX handler, patched into a real file): the
// format chunk decides, and both get their own name.
TEST_F(RealFiles, HandlerAndCompressionDifferBothAreNamed) {
    std::string bytes = ReadWhole(*s_dir / "xvid.avi");
    const size_t strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    ASSERT_EQ(bytes.substr(strh + 12, 4), "XVID");
    bytes.replace(strh + 12, 4, "DIVX");
    WriteWhole(*s_dir / "divx-over-xvid.avi", bytes);

    const auto result = RunProcess({FENNIX_LIST_PATH, "-l", "divx-over-xvid.avi"}, s_dir->path());
    const std::vector<std::string> fields = Fields(Lines(result.out).at(0));
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[2], "DIVX");
    EXPECT_EQ(fields[6], "XVID");

    MediaFile file;
    ASSERT_EQ(file.Open(*s_dir / "divx-over-xvid.avi"), ReadStatus::kOk);
    const auto registry = codecs::CreateGstCodecRegistry();
    ASSERT_TRUE(registry);
    const codecs::CodecInfo info = registry->Describe(*file.GetStream(0));
    EXPECT_EQ(info.name, fields[7]);
    EXPECT_NE(info.handlerName, "");
    EXPECT_NE(info.handlerName, info.name);
}

}  // namespace
}  // namespace fennix
