// MP4, QuickTime, 3GP, Matroska and WebM files written by other programs
// (ffmpeg, GStreamer's muxers, mkvmerge), made at test time, each checked
// against what ffprobe finds in it: the tracks, their kinds, codecs and
// rates. Cut copies show as cut, or are refused with their reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
using testing::RunProcess;
using testing::WriteWhole;

// One file to make and what the tests expect of it. The name matters too: the track test picks the
// expected width, fragmentation and unknown size by comparing `file`, so renaming an entry can
// change what is expected of it.
struct Writer {
    std::string file;
    std::vector<std::string> command;  // "OUT" stands for the file's path
    // Its size is also the expected number of tracks: the track test compares it with the table's
    // rows, and the lister test adds the sizes up to get the number of lines.
    std::vector<std::string> codes;    // the handler cell of each track, in order
};

// 0.2 s of video and sound.
std::vector<std::string> Ffmpeg(std::vector<std::string> codecs, bool audio = true) {
    // With `audio` false the clip has no sound track, as for h264.m4v. alac.m4a gets its single
    // track the other way round, by passing -vn to drop the video.
    return testing::FfmpegClip("0.2", codecs, true, audio);
}

std::vector<std::string> Gst(const std::string& pipeline) {
    // No muxer is added here, so each pipeline has to end in its own, such as mp4mux or webmmux.
    return testing::GstCommand(pipeline);
}

// Five frames at 25 per second last 0.2 s. The width has to stay 64, because the track test
// expects that of every video track outside the 3GP file.
const std::string kGstVideo =
    "videotestsrc num-buffers=5 ! video/x-raw,width=64,height=48,framerate=25/1";

std::vector<Writer> Writers() {
    std::vector<Writer> writers = {
        {"h264-aac.mp4", Ffmpeg({"-c:v", "libx264", "-c:a", "aac"}), {"avc1", "mp4a"}},
        {"h264-aac-faststart.mp4",
         Ffmpeg({"-c:v", "libx264", "-c:a", "aac", "-movflags", "faststart"}),
         {"avc1", "mp4a"}},
        {"hevc-ac3.mp4",
         Ffmpeg({"-c:v", "libx265", "-x265-params", "log-level=none", "-c:a", "ac3"}),
         {"hev1", "ac-3"}},
        {"hvc1-eac3.mp4",
         Ffmpeg({"-c:v", "libx265", "-x265-params", "log-level=none", "-tag:v", "hvc1", "-c:a",
                 "eac3"}),
         {"hvc1", "ec-3"}},
        {"mpeg4-mp3.mp4", Ffmpeg({"-c:v", "mpeg4", "-c:a", "libmp3lame"}), {"mp4v", "mp4a"}},
        {"vp9-opus.mp4", Ffmpeg({"-c:v", "libvpx-vp9", "-c:a", "libopus"}), {"vp09", "Opus"}},
        {"av1-flac.mp4",
         Ffmpeg({"-c:v", "libaom-av1", "-cpu-used", "8", "-c:a", "flac", "-strict", "-2"}),
         {"av01", "fLaC"}},
        {"fragmented.mp4",
         Ffmpeg({"-c:v", "libx264", "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"}),
         {"avc1", "mp4a"}},
        {"h264-pcm.mov", Ffmpeg({"-c:v", "libx264", "-c:a", "pcm_s16le"}), {"avc1", "sowt"}},
        {"prores-alac.mov", Ffmpeg({"-c:v", "prores_ks", "-c:a", "alac"}), {"ap4h", "alac"}},
        {"mjpeg-aac.mov", Ffmpeg({"-c:v", "mjpeg", "-c:a", "aac"}), {"jpeg", "mp4a"}},
        {"h263-aac.3gp",
         Ffmpeg({"-s", "128x96", "-c:v", "h263", "-c:a", "aac", "-ar", "16000", "-ac", "1"}),
         {"s263", "mp4a"}},
        {"alac.m4a", Ffmpeg({"-vn", "-c:a", "alac"}), {"alac"}},
        {"h264.m4v", Ffmpeg({"-c:v", "libx264", "-f", "mp4"}, false), {"avc1"}},
        {"h264-flac.mkv",
         Ffmpeg({"-c:v", "libx264", "-c:a", "flac"}),
         {"V_MPEG4/ISO/AVC", "A_FLAC"}},
        {"hevc-ac3.mkv",
         Ffmpeg({"-c:v", "libx265", "-x265-params", "log-level=none", "-c:a", "ac3"}),
         {"V_MPEGH/ISO/HEVC", "A_AC3"}},
        {"xvid-mp3.mkv",
         Ffmpeg({"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"}),
         {"V_MPEG4/ISO/ASP", "A_MPEG/L3"}},
        // FFV1 goes into Matroska as V_MS/VFW/FOURCC: the cell shows the FourCC inside.
        {"ffv1-pcm.mkv", Ffmpeg({"-c:v", "ffv1", "-c:a", "pcm_s16le"}), {"FFV1", "A_PCM/INT/LIT"}},
        {"vp8-vorbis.webm", Ffmpeg({"-c:v", "libvpx", "-c:a", "libvorbis"}), {"V_VP8", "A_VORBIS"}},
        {"vp9-opus.webm", Ffmpeg({"-c:v", "libvpx-vp9", "-c:a", "libopus"}), {"V_VP9", "A_OPUS"}},
        {"live.webm",
         Ffmpeg({"-c:v", "libvpx", "-c:a", "libopus", "-live", "1"}),
         {"V_VP8", "A_OPUS"}},
        {"gst-mp4mux.mp4", Gst(kGstVideo + " ! avenc_mpeg4 ! mp4mux"), {"mp4v"}},
        {"gst-mp4mux-aac.m4a",
         Gst("audiotestsrc num-buffers=10 ! audio/x-raw,rate=44100 ! avenc_aac ! mp4mux"),
         {"mp4a"}},
        {"gst-qtmux.mov", Gst(kGstVideo + " ! jpegenc ! qtmux"), {"jpeg"}},
        {"gst-matroskamux.mkv",
         Gst(kGstVideo + " ! avenc_mpeg4 ! matroskamux"),
         {"V_MPEG4/ISO/ASP"}},
        {"gst-matroskamux-jpeg.mkv", Gst(kGstVideo + " ! jpegenc ! matroskamux"), {"MJPG"}},
        {"gst-webmmux.webm",
         Gst("audiotestsrc num-buffers=10 ! audio/x-raw,rate=48000 ! opusenc ! webmmux"),
         {"A_OPUS"}},
    };
    // An optional entry: without mkvmerge the list is one shorter, and the tests follow because
    // they count from the list itself. Its input is another writer's output, named without a
    // folder, so h264-aac.mp4 has to exist before this command runs; appending the entry last
    // keeps it behind that one.
    if (testing::HaveProgram("mkvmerge"))
        writers.push_back({"mkvmerge.mkv",
                           {"mkvmerge", "-q", "-o", "OUT", "h264-aac.mp4"},
                           {"V_MPEG4/ISO/AVC", "A_AAC"}});
    return writers;
}

std::vector<testing::Probed> Probe(const std::filesystem::path& file) {
    // The compact form prints one line per stream as key=value fields, and p=0 leaves out the
    // section name in front. If ffprobe prints nothing the result is an empty list, which the
    // caller's comparison of track counts turns into a failure.
    const auto result =
        RunProcess({"ffprobe", "-v", "error", "-show_entries",
                    "stream=codec_type,codec_name,r_frame_rate,sample_rate,nb_frames", "-of",
                    "compact=p=0", file.string()});
    std::vector<testing::Probed> tracks;
    for (const std::string& line : Lines(result.out)) {
        const testing::Probed p{testing::CompactFields(line)};
        // Side data prints lines of its own.
        if (!p["codec_type"].empty()) tracks.push_back(p);
    }
    return tracks;
}

class RealMedia : public testing::WrittenFiles<Writer, Writers> {};

// Two independent sources are checked against each file: the handler cells come from the writer's
// own list, while kinds, codecs, rates and counts come from ffprobe at run time.
TEST_F(RealMedia, TracksKindsCodecsAndRatesAreThoseFfprobeFinds) {
    for (const Writer& w : *s_writers) {
        SCOPED_TRACE(w.file);
        const auto path = *s_dir / w.file;
        MediaFile file;
        ASSERT_EQ(file.Open(path), ReadStatus::kOk) << file.Refusal().Text();
        const StreamTable table = BuildStreamTable(file);
        const std::vector<testing::Probed> probed = Probe(path);
        // Both counts are asserted, not just expected, since the loop below uses one index for the
        // probed tracks, the streams, the rows and the codes.
        ASSERT_EQ(file.StreamCount(), probed.size());
        ASSERT_EQ(table.rows.size(), w.codes.size());
        for (std::size_t i = 0; i < probed.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i));
            const StreamInfo& stream = *file.GetStream(i);
            const StreamRow& row = table.rows[i];
            // The cell is the container's own label and doesn't settle the codec: mpeg4-mp3.mp4
            // shows "mp4a" for MP3 just as h264-aac.mp4 does for AAC. The codec is therefore
            // compared separately below.
            EXPECT_EQ(row.handler, w.codes[i]);
            EXPECT_EQ(row.type, testing::KindOf(probed[i]["codec_type"]));
            EXPECT_EQ(testing::CodecOf(stream), testing::ProbedCodec(probed[i]["codec_name"]));
            // Widened to 64 bits before the cross products are formed, so that two 32-bit factors
            // can't overflow.
            const std::uint64_t rate = stream.rate, scale = stream.scale;
            if (row.type == "vids") {
                // rate/scale is ffprobe's frame rate, as a fraction.
                const std::string& fps = probed[i]["r_frame_rate"];
                // "30000/1001" splits into 30000 and 1001. Comparing cross products needs no
                // reduced fractions: 12800/512 equals 25/1 because 12800 * 1 = 512 * 25.
                const std::uint64_t num = std::stoull(fps.substr(0, fps.find('/')));
                const std::uint64_t den = std::stoull(fps.substr(fps.find('/') + 1));
                EXPECT_EQ(rate * den, scale * num) << rate << "/" << scale << " vs " << fps;
                EXPECT_EQ(stream.format.video.width,
                          w.file.find("3gp") != std::string::npos ? 128 : 64);
            } else if (row.type == "auds") {
                EXPECT_EQ(std::to_string(stream.format.audio.samplesPerSec),
                          probed[i]["sample_rate"]);
                // Only for Matroska is an audio track's rate required to be the sample rate
                // itself; for the other containers just the format's sample rate is checked.
                if (file.Health().container == Container::kMatroska) {
                    EXPECT_EQ(rate, stream.format.audio.samplesPerSec);
                }
            }
            // MP4 counts its samples; ffprobe counts them the same way.
            const std::string& frames = probed[i]["nb_frames"];
            // Fragmented files are left out because their samples are described in the fragments,
            // not in the movie header. "N/A" is ffprobe's text for a count it doesn't have.
            if (file.Health().container == Container::kMp4 && !file.Health().fragmented &&
                frames != "N/A") {
                EXPECT_EQ(row.length, frames);
            }
        }
        EXPECT_FALSE(file.Health().cutShort);
        EXPECT_FALSE(file.Health().movieHeaderMissing);
        // Exactly one entry is written with fragments and one as a live stream; every other file
        // must leave these flags unset. Another such writer needs its name added here.
        EXPECT_EQ(file.Health().fragmented, w.file == "fragmented.mp4");
        EXPECT_EQ(file.Health().unknownSize, w.file == "live.webm");
    }
}

TEST_F(RealMedia, ListerPrintsEveryTrackAndTheDefaultWalkFindsEveryFile) {
    std::vector<std::string> args = {FENNIX_LIST_PATH};
    std::size_t tracks = 0;
    for (const Writer& w : *s_writers) {
        args.push_back(w.file);
        tracks += w.codes.size();
    }
    const auto listed = RunProcess(args, s_dir->path());
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(Lines(listed.out).size(), tracks);
    // The walk covers the whole folder, so the count below holds only while it contains just the
    // writers' files. CutCopies puts its copies in `*s_dir` as well, and some of them open, so it
    // has to run after this test.
    const auto walked = RunProcess({FENNIX_LIST_PATH, "-r", "--summary-only", "."}, s_dir->path());
    EXPECT_EQ(walked.status, 0);
    EXPECT_NE(walked.out.find("Summary: " + std::to_string(s_writers->size()) + " files listed"),
              std::string::npos)
        << walked.out;
}

// Copies cut where downloads stop: in the media data (listed, cut short), in
// the movie header or Tracks (refused with the reason), before a 'moov' at
// the end (opened, the movie header missing).
TEST_F(RealMedia, CutCopies) {
    const std::string moovLast = ReadWhole(*s_dir / "h264-aac.mp4");
    const std::string moovFirst = ReadWhole(*s_dir / "h264-aac-faststart.mp4");
    const std::string mkv = ReadWhole(*s_dir / "h264-flac.mkv");
    // The search finds the box's type, which follows its 4-byte size. Stepping back 4 gives the
    // start of the box, the offset the refusal reports: a type found at 36 means a box at 32.
    const std::size_t moovAt = moovFirst.find("moov") - 4;
    // The SeekHead names Tracks first; the element itself comes after.
    const std::size_t tracksAt = mkv.find("\x16\x54\xae\x6b", mkv.find("\x16\x54\xae\x6b") + 4);
    // If the second search failed, `tracksAt + 20` would wrap round to 19 and the copy would be
    // cut at a meaningless place.
    ASSERT_NE(tracksAt, std::string::npos);
    const struct {
        std::string name;
        std::string bytes;
        ReadStatus status;
        // Looked at only for copies that open, like `movieHeaderMissing`. A copy without its movie
        // header still has one row, although no track can be read from it.
        std::size_t rows;
        bool movieHeaderMissing;
        // Compared for every copy: one that opens must give an empty refusal text.
        std::string reason;
    } cuts[] = {
        {"faststart in mdat.mp4", moovFirst.substr(0, moovFirst.size() - 300), ReadStatus::kOk, 2,
         false, ""},
        {"moov last in mdat.mp4", moovLast.substr(0, moovLast.size() / 2), ReadStatus::kOk, 1, true,
         ""},
        {"in moov.mp4", moovFirst.substr(0, moovAt + 100), ReadStatus::kCutShort, 0, false,
         "the file ends inside 'moov' at byte " + std::to_string(moovAt)},
        {"in clusters.mkv", mkv.substr(0, mkv.size() - 300), ReadStatus::kOk, 2, false, ""},
        {"in tracks.mkv", mkv.substr(0, tracksAt + 20), ReadStatus::kCutShort, 0, false,
         "the file ends inside Tracks at byte " + std::to_string(tracksAt)},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const auto path = *s_dir / ("cut " + cut.name);
        WriteWhole(path, cut.bytes);
        MediaFile file;
        EXPECT_EQ(file.Open(path), cut.status);
        EXPECT_EQ(file.Refusal().Text(), cut.reason);
        // A refused copy has been checked in full by its status and reason; rows and health are
        // expected only of an opened one.
        if (cut.status != ReadStatus::kOk) continue;
        EXPECT_EQ(BuildStreamTable(file).rows.size(), cut.rows);
        EXPECT_TRUE(file.Health().cutShort);
        // Losing as little as 300 bytes must still show as less than 100 percent, so the figure
        // may not be rounded up to a whole file.
        EXPECT_LT(file.Health().PercentPresent(), 100u);
        EXPECT_EQ(file.Health().movieHeaderMissing, cut.movieHeaderMissing);
    }
}

}  // namespace
}  // namespace fennix
