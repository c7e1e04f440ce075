// The texts of the stream details that need no display: durations, frame
// rates, the decoder lines, the health sentences and the tooltip.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/stream_details_text.h"
#include "streams/riff_codes.h"

namespace fennix::details {
namespace {

// The duration is length * scale / rate seconds and the frame rate is rate / scale: 250 frames at
// 25 over 1 last 10 s, and 3 frames at 30000 over 1001 last 0.1001 s, shown as 0.100. A zero
// divisor gives an empty text instead of a number: rate 0 leaves no duration, scale 0 no frame
// rate.
TEST(DetailsText, DurationsAndFrameRates) {
    struct Case {
        std::uint32_t length, scale, rate;
        std::string duration, frameRate;
    };
    // In the row of largest values the product is 18446744065119617025 seconds, which still fits
    // 64 bits but would not once multiplied by 1000 for milliseconds. It comes to 5124095573644338
    // hours and 225 seconds, hence the 03:45 at its end.
    const Case cases[] = {
        {250, 1, 25, "0:00:10.000", "25 fps"},
        {3, 1001, 30000, "0:00:00.100", "29.970 fps"},
        {1, 1, 3, "0:00:00.333", "3 fps"},
        // A whole rate over a scale is still a whole rate.
        {100, 2, 50, "0:00:04.000", "25 fps"},
        // 2/3 of a millisecond rounds up, carrying into the seconds.
        {59999, 1, 60000, "0:00:01.000", "60000 fps"},
        {90000, 1, 25, "1:00:00.000", "25 fps"},
        // The largest header values: no overflow.
        {4294967295u, 4294967295u, 1, "5124095573644338:03:45.000", "0.000 fps"},
        {10, 1, 0, "", "0 fps"},
        {10, 0, 25, "0:00:00.000", ""},
    };
    for (const Case& c : cases) {
        // The rows carry no names, so a failure is told by its three numbers.
        SCOPED_TRACE(std::to_string(c.length) + " x " + std::to_string(c.scale) + " / " +
                     std::to_string(c.rate));
        // The two functions take their numbers in opposite order: scale before rate here, rate
        // before scale in the next call. All are plain integers, so the compiler would not notice
        // a swap.
        EXPECT_EQ(DurationText(c.length, c.scale, c.rate), c.duration);
        EXPECT_EQ(FrameRateText(c.rate, c.scale), c.frameRate);
    }
}

TEST(DetailsText, HealthInPlainSentences) {
    // Each state below is a copy of an earlier one with a few fields changed, so a change to this
    // one reaches all the others. No main header is filled in here, and the wanted lines then have
    // no sentence about the stream count.
    FileHealth whole;
    whole.declaredSize = whole.actualSize = 1000;
    whole.hasIdx1 = true;
    FileHealth cut = whole;
    // 630 of 1000 bytes gives the 63% in the wanted sentence.
    cut.actualSize = 630;
    cut.cutShort = true;
    cut.hasIdx1 = false;
    FileHealth odml = whole;
    // The idx1 flag is cleared so that the index sentence can come from the OpenDML index alone.
    odml.hasIdx1 = false;
    odml.hasOdmlIndex = true;
    odml.avixCount = 2;
    // The header's 3 against the 2 tracks found is what brings the sentence about the count; the
    // test expects it as the last line.
    odml.mainHeader = MainHeader{.streams = 3};
    odml.trackCount = 2;
    FileHealth one = odml;
    // One extension and one announced stream test the singular forms. The track count stays 2, so
    // the header still disagrees and its sentence still appears.
    one.avixCount = 1;
    one.mainHeader = MainHeader{.streams = 1};
    struct Case {
        const char* what;
        FileHealth health;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"whole",
         whole,
         {"The file holds all of its declared size (1000 bytes).",
          "It has an index, so players can seek in it."}},
        {"cut short",
         cut,
         {"The file ends at 63% of its declared size: its download was probably cut short.",
          "It has no index: players must read it through to seek."}},
        {"OpenDML, a header that miscounts",
         odml,
         {"The file holds all of its declared size (1000 bytes).",
          "It has an OpenDML index, so players can seek in it.",
          "It goes on in 2 OpenDML extensions.",
          "Its main header announces 3 streams, but it holds 2."}},
        {"one of each, in the singular",
         one,
         {"The file holds all of its declared size (1000 bytes).",
          "It has an OpenDML index, so players can seek in it.",
          "It goes on in 1 OpenDML extension.",
          "Its main header announces 1 stream, but it holds 2."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HealthLines(c.health), c.lines);
    }
}

TEST(DetailsText, DecoderLinesAndTooltips) {
    // A name with no decoder and no package is the plainest failure. The other compressed codecs
    // here are copies of it, each with one more fact that changes the wording.
    codecs::CodecInfo missing;
    missing.name = "ITU H.264";
    codecs::CodecInfo withPackage = missing;
    withPackage.package = "gstreamer1.0-libav";
    codecs::CodecInfo withInstaller = missing;
    withInstaller.canInstall = true;
    codecs::CodecInfo pcm;
    pcm.name = "Uncompressed 16-bit PCM audio";
    pcm.needsDecoder = false;
    codecs::CodecInfo two = missing;
    // The second decoder has no package, so its brackets hold the plugin alone, with no comma left
    // over. Of the two lines only the first has a label, and the tooltip names just the first
    // decoder.
    two.decoders = {{"avdec_h264", "libav", "gst-libav"}, {"openh264dec", "openh264", ""}};
    struct Case {
        const char* what;
        // A null pointer means that the lookup has not answered yet, which differs from an answer
        // that knows nothing, the default CodecInfo below.
        const codecs::CodecInfo* info;
        std::vector<DetailLine> lines;
        std::string tooltip;
    };
    // With no name set, the codec counts as unknown: the texts then speak of an unknown format and
    // not of a missing decoder.
    const codecs::CodecInfo unknown;
    const Case cases[] = {
        {"looking", nullptr, {{"Decoder", "looking the codec up..."}}, "Looking the codec up..."},
        {"unknown",
         &unknown,
         {{"Decoder", "none known for an unknown format"}},
         "Unknown codec: it cannot be played here"},
        {"not compressed",
         &pcm,
         {{"Decoder", "none needed: the data is not compressed"}},
         "Uncompressed 16-bit PCM audio: not compressed, it can be played here"},
        {"two decoders",
         &two,
         {{"Decoders", "avdec_h264 (libav, gst-libav)"}, {"", "openh264dec (openh264)"}},
         "ITU H.264: it can be played here (avdec_h264)"},
        {"package known",
         &withPackage,
         {{"Decoder", "none installed; the package gstreamer1.0-libav would bring one"}},
         "ITU H.264: no decoder is installed, it cannot be played here"},
        {"installer",
         &withInstaller,
         {{"Decoder", "none installed; Install... asks for one"}},
         "ITU H.264: no decoder is installed, it cannot be played here"},
        {"nothing known",
         &missing,
         {{"Decoder", "none installed, and no package is known to bring one"}},
         "ITU H.264: no decoder is installed, it cannot be played here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecoderLines(c.info), c.lines);
        EXPECT_EQ(TooltipText(c.info), c.tooltip);
    }
}

// The box's first line says yes or no in words, and what is missing and
// what would bring it; the decoder lines say the same in detail.
TEST(DetailsText, VerdictFirstInWords) {
    codecs::CodecInfo h264;
    h264.name = "H.264 / AVC";
    codecs::CodecInfo viaParser = h264;
    // The fourth value is the parser that must run before the decoder. The verdict and the decoder
    // line name it, while the tooltip keeps to the decoder's name.
    viaParser.decoders = {{"avdec_h264", "libav", "gst-libav", "h264parse"}};
    codecs::CodecInfo noParser = h264;
    // With a parser missing, the package is the one that brings the parser, and the sentences must
    // not claim that no decoder is installed.
    noParser.missing = codecs::Missing::kParser;
    noParser.missingElement = "h264parse";
    noParser.package = "gstreamer1.0-plugins-bad";
    codecs::CodecInfo twoPackages = h264;
    twoPackages.missing = codecs::Missing::kDecoder;
    // Several packages come in one string with a space between them. The texts split it, join the
    // names with "and" and change "the package" to "the packages".
    twoPackages.package = "gstreamer1.0-libav gstreamer1.0-plugins-bad";
    codecs::CodecInfo store = h264;
    store.name = "H.265 / HEVC";
    store.missing = codecs::Missing::kDecoder;
    // The field holds the bare name of the extension; the words about Microsoft and its Store are
    // added by the text functions.
    store.storeExtension = "HEVC Video Extensions";
    codecs::CodecInfo noPackageData = h264;
    noPackageData.missing = codecs::Missing::kDecoder;
    // Installing is possible here, yet the wanted line tells of the package data and does not
    // mention Install..., so the problem goes before the offer. The verdict says only that the
    // data is not available; the decoder line adds the cause in brackets.
    noPackageData.canInstall = true;
    noPackageData.packageProblem = "apt-cache did not finish within 30 s";
    codecs::CodecInfo reader = h264;
    reader.name = "VP9";
    // A missing reader gets its own verdict and decoder line, which put the cause in the demuxer
    // and suggest nothing to install.
    reader.missing = codecs::Missing::kReader;
    codecs::CodecInfo raw;
    raw.name = "Uncompressed 16-bit RGB";
    raw.needsDecoder = false;
    codecs::CodecInfo rawUnread = raw;
    // Raw data can still fail to play when the demuxer does not take its layout. The decoder line
    // stays as for readable raw data, since no decoder is needed either way; only the verdict and
    // the tooltip change.
    rawUnread.rawReadable = false;
    const codecs::CodecInfo unknown;
    struct Case {
        const char* what;
        const codecs::CodecInfo* info;
        std::string verdict;
        std::vector<DetailLine> lines;
        std::string tooltip;
    };
    const Case cases[] = {
        {"looking",
         nullptr,
         "Looking the codec up...",
         {{"Decoder", "looking the codec up..."}},
         "Looking the codec up..."},
        {"unknown",
         &unknown,
         "Does not play here: the format is unknown.",
         {{"Decoder", "none known for an unknown format"}},
         "Unknown codec: it cannot be played here"},
        {"through a parser",
         &viaParser,
         "Plays here with avdec_h264 (after h264parse).",
         {{"Decoders", "avdec_h264 (libav, gst-libav) after h264parse"}},
         "H.264 / AVC: it can be played here (avdec_h264)"},
        {"the parser is missing",
         &noParser,
         "Does not play here: a decoder is installed, but not the parser h264parse that brings "
         "the stream into its form; gstreamer1.0-plugins-bad would bring it.",
         {{"Decoder",
           "none takes it without the parser h264parse, which the package "
           "gstreamer1.0-plugins-bad would bring"}},
         "H.264 / AVC: the parser h264parse is not installed, it cannot be played here"},
        {"decoder and parser from two packages",
         &twoPackages,
         "Does not play here: no decoder for H.264 / AVC is installed; gstreamer1.0-libav and "
         "gstreamer1.0-plugins-bad would bring one.",
         {{"Decoder",
           "none installed; the packages gstreamer1.0-libav and gstreamer1.0-plugins-bad would "
           "bring one"}},
         "H.264 / AVC: no decoder is installed, it cannot be played here"},
        {"a Store extension",
         &store,
         "Does not play here: no decoder for H.265 / HEVC is installed; Microsoft's HEVC Video "
         "Extensions from the Microsoft Store would bring one.",
         {{"Decoder",
           "none installed; Microsoft's HEVC Video Extensions from the Microsoft Store would "
           "bring one"}},
         "H.265 / HEVC: no decoder is installed, it cannot be played here"},
        {"the package data could not be read",
         &noPackageData,
         "Does not play here: no decoder for H.264 / AVC is installed; the package data is not "
         "available.",
         {{"Decoder",
           "none installed; the package data is not available (apt-cache did not finish within "
           "30 s)"}},
         "H.264 / AVC: no decoder is installed, it cannot be played here"},
        {"the reader hands it on to nothing",
         &reader,
         "Does not play here: this system's demuxer hands VP9 to no decoder.",
         {{"Decoder", "none: this system's demuxer hands the code to no decoder"}},
         "VP9: no decoder is installed, it cannot be played here"},
        {"raw",
         &raw,
         "Plays here: the data is not compressed, so it needs no decoder.",
         {{"Decoder", "none needed: the data is not compressed"}},
         "Uncompressed 16-bit RGB: not compressed, it can be played here"},
        {"raw the reader does not take",
         &rawUnread,
         "Does not play here: the data is not compressed, but this system's demuxer does not "
         "take its layout.",
         {{"Decoder", "none needed: the data is not compressed"}},
         "Uncompressed 16-bit RGB: not compressed, but it cannot be played here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The three texts are built apart from one another out of the same pointer, so each row
        // checks that they agree on the state, null included.
        EXPECT_EQ(VerdictText(c.info), c.verdict);
        EXPECT_EQ(DecoderLines(c.info), c.lines);
        EXPECT_EQ(TooltipText(c.info), c.tooltip);
    }
}

// What the table shows is what the box shows: a code's bytes as Latin-1, and
// a code GStreamer cannot name as "unknown" beside it.
TEST(DetailsText, CodesAsTheTableShowsThem) {
    StreamInfo stream;
    stream.fccType = riff::kVideoType;
    stream.format.kind = FormatKind::kVideo;
    // The code is stored with its lowest byte first: 0x51, 0xE9, 0x51, 0x0A. The wanted text turns
    // 0xE9 into the two UTF-8 bytes C3 A9 and writes the line feed as the four characters \x0a, so
    // that it cannot break the line.
    stream.format.video.compression = 0x0A51E951;  // 'Q', 0xE9, 'Q', '\n'
    const StreamRow row{"vids", "\xE9x", "25", "1", "3"};
    const codecs::CodecInfo unknown;
    const auto lines = StreamLines(stream, row, &unknown);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], (DetailLine{"Handler", "\xC3\xA9x"}));
    EXPECT_EQ(lines[2], (DetailLine{"Format", "Q\xC3\xA9Q\\x0a (unknown)"}));
    // A code stored back to front is named as what it reverses to, and said so.
    codecs::CodecInfo reversed;
    reversed.name = "H.264 / AVC";
    reversed.codeReversed = true;
    // Lowest byte first this is 0x34, 0x36, 0x32, 0x48. The line keeps the code as the file has
    // it, and the name in brackets belongs to its reverse, H264.
    stream.format.video.compression = 0x48323634;  // "462H"
    EXPECT_EQ(StreamLines(stream, row, &reversed)[2],
              (DetailLine{"Format", "462H (H.264 / AVC, its code stored reversed)"}));
    // The compression value from above is still set, but with an unknown format kind it must not
    // be shown.
    stream.format.kind = FormatKind::kUnknown;
    EXPECT_EQ(StreamLines(stream, row, &unknown)[2],
              (DetailLine{"Format", "unknown (no usable format chunk)"}));
}

// A track's figures say only what its stream declares: a sample entry's
// depth field is no coded stream's depth, and a bitrate nobody declared is
// unknown, not 0; uncompressed sound has its bitrate by arithmetic.
TEST(DetailsText, TrackFiguresOnlyWhatTheStreamDeclares) {
    const auto video = [](std::uint16_t depth, bool track) {
        StreamInfo s;
        s.fccType = riff::kVideoType;
        s.format.kind = FormatKind::kVideo;
        s.format.video.width = 64;
        s.format.video.height = 48;
        s.format.video.bitCount = depth;
        // Having a TrackInfo is what sets a track apart from an AVI stream. With the same depth of
        // 24 and a compressed codec, the AVI stream shows 24 bits and the track shows unknown.
        if (track) s.track = TrackInfo{};
        return s;
    };
    const auto audio = [](std::uint32_t bytesPerSecond, bool track) {
        StreamInfo s;
        s.fccType = riff::kAudioType;
        s.format.kind = FormatKind::kAudio;
        // The values are format tag, channels, sample rate, average bytes per second, block size
        // and bits per sample. For raw sound with no average, 44100 * 2 * 16 = 1411200 bits per
        // second gives the wanted 1411.2 kbit/s.
        s.format.audio = {0, 2, 44100, bytesPerSecond, 4, 16, {}, {}};
        if (track) s.track = TrackInfo{};
        return s;
    };
    // A declared bitrate is in bits per second, so 69432 becomes 69.4 kbit/s. The average in the
    // audio format is in bytes: 16000 * 8 gives 128.0 kbit/s.
    const auto declared = [&](std::uint64_t bitsPerSecond) {
        StreamInfo s = audio(0, true);
        s.track->declaredBitrate = bitsPerSecond;
        return s;
    };
    codecs::CodecInfo compressed;
    compressed.name = "H.264 / AVC";
    codecs::CodecInfo raw;
    raw.name = "Uncompressed";
    raw.needsDecoder = false;
    struct Case {
        const char* what;
        StreamInfo stream;
        const codecs::CodecInfo* info;
        DetailLine want;
    };
    const Case cases[] = {
        {"H.264 track, depth field 24", video(24, true), &compressed, {"Bit depth", "unknown"}},
        {"raw RGB track", video(24, true), &raw, {"Bit depth", "24 bits"}},
        {"AVI stream", video(24, false), &compressed, {"Bit depth", "24 bits"}},
        {"no depth at all", video(0, false), &raw, {"Bit depth", "unknown"}},
        {"AAC track, nothing declared", audio(0, true), &compressed, {"Bitrate", "unknown"}},
        {"PCM track, by arithmetic", audio(0, true), &raw, {"Bitrate", "1411.2 kbit/s"}},
        {"AAC track's declared bitrate", declared(69432), &compressed, {"Bitrate", "69.4 kbit/s"}},
        {"AVI stream's average", audio(16000, false), &compressed, {"Bitrate", "128.0 kbit/s"}},
        {"AVI stream without one", audio(0, false), &compressed, {"Bitrate", "unknown"}},
    };
    const StreamRow row{"vids", "avc1", "25", "1", "3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = StreamLines(c.stream, row, c.info);
        // The wanted line may stand anywhere in the list, so lines can be added or moved without
        // breaking these rows.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.want), lines.end());
    }
    // A subtitle track has no format record, yet says what it is.
    StreamInfo text;
    // The format is left at its defaults on purpose: the Format line has to come from the track's
    // codec string, with the looked-up name in brackets.
    text.fccType = riff::FourCc("txts");
    text.track = TrackInfo{};
    text.track->codec = "S_TEXT/UTF8";
    codecs::CodecInfo subrip;
    subrip.name = "SubRip text";
    EXPECT_EQ(StreamLines(text, row, &subrip)[2],
              (DetailLine{"Format", "S_TEXT/UTF8 (SubRip text)"}));
}

// A stream's name is the file's bytes: the box and its copied text show it
// readable, on one line, in a sane width, whatever those bytes are.
TEST(DetailsText, StreamNamesWhateverTheirBytes) {
    // A name may fill 64 columns. A longer one is cut so that the ellipsis, one column wide, still
    // fits: 63 letters and the ellipsis.
    const std::string a63(63, 'a');
    std::string wide;
    for (int i = 0; i < 40; ++i) wide += "\xE6\x97\xA5";  // U+65E5, two columns each
    std::string wideShown;
    // Of the 40 wide characters 31 remain, taking 62 columns. One more would reach 64 and leave no
    // room for the ellipsis.
    for (int i = 0; i < 31; ++i) wideShown += "\xE6\x97\xA5";
    std::string breaks;
    // An escaped line feed is four columns wide. Fifteen of them take 60, and a sixteenth would
    // fill all 64, so the cut comes before it and not in its middle.
    for (int i = 0; i < 15; ++i) breaks += "\\x0a";
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char* what;
        std::string name;
        std::string shown;
    };
    // Bytes that form valid UTF-8 are kept as they are, and the others are read one at a time as
    // Windows-1252, so one name can mix both. Control characters, line separators and direction
    // overrides become visible escapes. The name with a zero byte needs its length given, as a
    // plain literal would end at the zero.
    const Case cases[] = {
        {"none", "", "(none)"},
        {"UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"Latin-1", "Caf\xE9", "Caf\xC3\xA9"},
        {"Windows-1252 quotes", "\x93hi\x94 \x80", "\xE2\x80\x9Chi\xE2\x80\x9D \xE2\x82\xAC"},
        {"both in one name", "\xE9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a forged line", "x\nDecoders: none needed", "x\\x0aDecoders: none needed"},
        {"terminal controls", "a\x1B[2Jb\x07_\rd\x7F\t", "a\\x1b[2Jb\\x07_\\x0dd\\x7f\\x09"},
        {"C1 as UTF-8", "a\xC2\x9B[2J\xC2\x85", "a\\x9b[2J\\x85"},
        {"byte undefined in Windows-1252", "a\x81\x9D", "a\\x81\\x9d"},
        {"separators and overrides", "a\xE2\x80\xA8_\xE2\x80\xAE_\xE2\x81\xA6",
         "a\\u2028_\\u202e_\\u2066"},
        {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"64 columns, whole", a63 + "b", a63 + "b"},
        {"65 columns, cut", a63 + "bc", a63 + ellipsis},
        {"4096 bytes", std::string(4096, 'n'), std::string(63, 'n') + ellipsis},
        {"wide characters", wide, wideShown + ellipsis},
        {"escapes are never cut", std::string(70, '\n'), breaks + ellipsis},
        {"a cut Latin-1 name", std::string(100, '\xE9'),
         [] {
             // Each of the 100 Latin-1 bytes is one column but becomes two bytes of UTF-8, so the
             // cut has to count columns and not bytes: 63 letters remain.
             std::string s;
             for (int i = 0; i < 63; ++i) s += "\xC3\xA9";
             return s;
         }() +
             ellipsis},
    };
    StreamInfo stream;
    const StreamRow row{"vids", "H264", "25", "1", "3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stream.name = c.name;
        // The null codec keeps the lookup pending; the name must be shown without waiting for it.
        const auto lines = StreamLines(stream, row, nullptr);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), (DetailLine{"Name", c.shown}));
        // The copied text holds the same line, and no other line than the box's.
        const std::string text = DetailsText(stream, row, FileHealth{}, nullptr);
        // The line breaks on both sides make this match a whole line, so a name with something
        // added or cut off would not pass.
        EXPECT_NE(text.find("\nName: " + c.shown + "\n"), std::string::npos) << text;
        // The verdict and a blank line come first.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10) << text;
    }
}

}  // namespace
}  // namespace fennix::details
