// Asks the GStreamer registry about a few hand-made stream formats and prints
// the answers, one line each, so that a test can run it under a registry and
// a plugin folder of its own (GStreamer starts once per process).
//   codec_probe CASE...             CASE<TAB>name<TAB>handler name<TAB>needs
//                                   <TAB>decoders<TAB>can install<TAB>package<TAB>request
//                                   <TAB>plays<TAB>missing
//   codec_probe --install CASE      asks for a decoder, prints the outcome
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "codecs/gst/gst_codec_registry.h"
#include "streams/riff_codes.h"

namespace {

using fennix::FormatKind;
using fennix::StreamInfo;

using fennix::riff::FourCc;

// Builds named sample streams, asks the GStreamer registry about those given on the command line,
// and prints one tab-separated line for each, or the outcome of an install request. The AVI-style
// builders fill in the parsed fields and the raw header bytes side by side, because the registry
// is given both and they should tell the same story; Put16 and Put32 write those bytes lowest
// first. The track builders set the container's code instead and leave the raw bytes empty. main
// looks each name up in Cases, then hands the stream to Describe.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t(value >> 8 & 0xFF));
}
// The low half goes first, so 0x00010002 is stored as 02 00 01 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

StreamInfo Video(std::uint32_t handler, std::uint32_t compression, std::uint16_t bits) {
    StreamInfo s;
    s.fccType = FourCc("vids");
    s.fccHandler = handler;
    s.format.kind = FormatKind::kVideo;
    // The image size is that of an uncompressed 64 by 48 picture: at 24 bits, 64 * 48 * 24 / 8 =
    // 9216 bytes. The handler is kept apart from the compression so that a case can make the two
    // disagree.
    s.format.video = {compression, 64, 48, 1, bits, 64u * 48u * bits / 8u};
    auto& b = s.format.bytes;
    Put32(b, 40);
    Put32(b, 64);
    Put32(b, 48);
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, s.format.video.imageSize);
    // Four zero fields fill the header up to the 40 bytes that its first field announces.
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    s.format.declaredSize = std::uint32_t(b.size());
    return s;
}

StreamInfo Audio(std::uint16_t tag, std::uint16_t bits, std::vector<std::uint8_t> tail = {}) {
    StreamInfo s;
    s.fccType = FourCc("auds");
    s.format.kind = FormatKind::kAudio;
    auto& a = s.format.audio;
    a.formatTag = tag;
    a.channels = 2;
    a.samplesPerSec = 44100;
    // Two channels of 16 bits give 2 * 16 / 8 = 4 bytes per block and so 176400 bytes a second. A
    // depth of 0, as the mp3 case has, would give 0, so the block is set to 1.
    a.blockAlign = std::uint16_t(bits != 0 ? 2 * bits / 8 : 1);
    a.avgBytesPerSec = 44100u * a.blockAlign;
    a.bitsPerSample = bits;
    a.cbSize = std::uint16_t(tail.size());
    auto& b = s.format.bytes;
    Put16(b, tag);
    Put16(b, a.channels);
    Put32(b, a.samplesPerSec);
    Put32(b, a.avgBytesPerSec);
    Put16(b, a.blockAlign);
    Put16(b, bits);
    Put16(b, *a.cbSize);
    b.insert(b.end(), tail.begin(), tail.end());
    // Taken after the tail is added: 18 bytes of header plus the tail, so 20 for the aac case with
    // its two bytes.
    s.format.declaredSize = std::uint32_t(b.size());
    return s;
}

// WAVE_FORMAT_EXTENSIBLE over PCM: valid bits, front left and right, the
// standard PCM GUID.
StreamInfo ExtensiblePcm() {
    std::vector<std::uint8_t> tail;
    Put16(tail, 16);
    Put32(tail, 3);
    const std::uint8_t guid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    tail.insert(tail.end(), guid, guid + 16);
    // The tail is 2 + 4 + 16 = 22 bytes, which Audio also stores as cbSize. The parsed record set
    // next repeats the valid bits and the speaker mask, 16 and 3, by hand; change them in both
    // places.
    StreamInfo s = Audio(0xFFFE, 16, tail);
    s.format.audio.extensible = fennix::AudioFormat::Extensible{16, 3, {}, 1};
    return s;
}

// IMA ADPCM as writers store it: 4 bits, 1024-byte blocks, samples per block.
StreamInfo DviAdpcm() {
    StreamInfo s = Audio(0x0011, 4, {0xF9, 0x07});
    s.format.audio.blockAlign = 1024;
    return s;
}

// An MP4 or Matroska track as its reader leaves it: the container's code,
// its configuration, and the format record made from its fields.
StreamInfo Track(fennix::Container container, const char* type, const char* codec,
                 std::uint8_t objectType = 0, std::vector<std::uint8_t> config = {}) {
    StreamInfo s;
    s.fccType = FourCc(type);
    // The track is optional and has to exist before its members are set.
    s.track = fennix::TrackInfo{};
    s.track->container = container;
    s.track->codec = codec;
    s.track->objectType = objectType;
    s.track->config = std::move(config);
    if (s.fccType == FourCc("vids")) {
        s.format.kind = FormatKind::kVideo;
        // Compression stays 0, so the codec has to be found from the track's code. A type other
        // than vids or auds, such as txts, leaves the format's kind at its default.
        s.format.video = {0, 64, 48, 1, 24, 0};
    } else if (s.fccType == FourCc("auds")) {
        s.format.kind = FormatKind::kAudio;
        s.format.audio.channels = 2;
        s.format.audio.samplesPerSec = 44100;
        s.format.audio.bitsPerSample = 16;
    }
    return s;
}

// A transport or program stream's elementary stream, by its stream type and sub-code.
StreamInfo Packets(fennix::Container container, const char* type, const char* code,
                   const char* subCode = "") {
    StreamInfo s = Track(container, type, code);
    s.track->subCode = subCode;
    return s;
}

// JPEG 2000 in MOV as ffmpeg writes it: no colour box beside the entry, and
// a first sample whose SIZ marker steps the two chroma planes by `step`.
StreamInfo Jpeg2000(std::uint8_t step) {
    StreamInfo s = Track(fennix::Container::kMp4, "vids", "mjp2");
    std::vector<std::uint8_t> siz = {0xFF, 0x4F, 0xFF, 0x51, 0, 47, 0, 0};
    siz.resize(siz.size() + 32, 0);
    // The marker's length of 47 covers everything after FF 51: 2 for the length, 2 more, the 32
    // zero bytes, 2 for the count of three components, and 3 bytes for each. Luma steps by 1 in
    // both directions; with a chroma step of 2 the picture is 4:2:0, with 1 it is 4:4:4.
    siz.insert(siz.end(), {0, 3, 7, 1, 1, 7, step, step, 7, step, step});
    s.firstFrame = std::move(siz);
    return s;
}

std::map<std::string, StreamInfo> Cases() {
    using fennix::Container;
    // The keys are the names accepted on the command line, and being map keys they must be unique:
    // a second row with the same name would be dropped silently.
    return {
        {"h264", Video(FourCc("H264"), FourCc("H264"), 24)},
        {"divx-over-xvid", Video(FourCc("DIVX"), FourCc("XVID"), 24)},
        {"mjpeg", Video(FourCc("MJPG"), FourCc("MJPG"), 24)},
        {"rgb", Video(0, 0, 24)},
        {"unknown-video", Video(FourCc("QQQQ"), FourCc("QQQQ"), 24)},
        {"pcm", Audio(0x0001, 16)},
        {"alaw", Audio(0x0006, 8)},
        {"extensible-pcm", ExtensiblePcm()},
        {"unknown-audio", Audio(0x7A7A, 16)},
        {"h264-reversed", Video(FourCc("462H"), FourCc("462H"), 24)},
        {"wmv1", Video(FourCc("WMV1"), FourCc("WMV1"), 24)},
        {"h263", Video(FourCc("H263"), FourCc("H263"), 24)},
        {"rgb16", Video(0, 0, 16)},
        {"mp3", Audio(0x0055, 0)},
        {"aac", Audio(0x00FF, 16, {0x12, 0x10})},
        {"dvi-adpcm", DviAdpcm()},
        {"mp4-h264", Track(Container::kMp4, "vids", "avc1", 0, {1, 0x64, 0, 0x0A, 0xFF, 0xE0, 0})},
        {"mp4-avc3", Track(Container::kMp4, "vids", "avc3", 0, {1, 0x64, 0, 0x0A, 0xFF, 0xE0, 0})},
        {"mp4-mjpeg", Track(Container::kMp4, "vids", "mp4v", 0x6C)},
        {"mp4-mp3", Track(Container::kMp4, "auds", "mp4a", 0x6B)},
        {"mp4-dnxhr", Track(Container::kMp4, "vids", "AVdh")},
        {"mp4-jpeg2000-420", Jpeg2000(2)},
        {"mp4-jpeg2000-444", Jpeg2000(1)},
        {"ps-mpeg2", Packets(Container::kMpegPs, "vids", "0x02")},
        {"ps-ac3", Packets(Container::kMpegPs, "auds", "0xBD", "AC-3")},
        {"mkv-srt", Track(Container::kMatroska, "txts", "S_TEXT/UTF8")},
        {"mkv-ass", Track(Container::kMatroska, "txts", "S_TEXT/ASS")},
        {"mkv-alac", Track(Container::kMatroska, "auds", "A_ALAC")},
    };
}

// Joins ten columns with nine tabs, and an empty value keeps its tab so that a reader can count
// columns. Decoders are split by commas, each as element:plugin:source with :parser added only if
// there is one.
std::string Line(const std::string& name, const fennix::codecs::CodecInfo& info) {
    std::string decoders;
    for (const auto& d : info.decoders) {
        if (!decoders.empty()) decoders += ',';
        decoders += d.element + ":" + d.plugin + ":" + d.source;
        if (!d.parser.empty()) decoders += ":" + d.parser;
    }
    std::string missing;
    // Parser and demuxer also print the element that is lacking; for a decoder or reader the word
    // stands alone, and kNothing leaves the column empty.
    switch (info.missing) {
        case fennix::codecs::Missing::kNothing:
            break;
        case fennix::codecs::Missing::kDecoder:
            missing = "decoder";
            break;
        case fennix::codecs::Missing::kParser:
            missing = "parser " + info.missingElement;
            break;
        case fennix::codecs::Missing::kReader:
            missing = "reader";
            break;
        case fennix::codecs::Missing::kDemuxer:
            missing = "demuxer " + info.missingElement;
            break;
    }
    return name + "\t" + info.name + "\t" + info.handlerName + "\t" +
           (info.needsDecoder ? "needs" : "none needed") + "\t" + decoders + "\t" +
           (info.canInstall ? "can install" : "no installer") + "\t" + info.package + "\t" +
           info.installRequest + "\t" + (info.Playable() ? "plays" : "does not play") + "\t" +
           missing + "\n";
}

const char* OutcomeText(fennix::codecs::InstallOutcome outcome) {
    switch (outcome) {
        case fennix::codecs::InstallOutcome::kInstalled:
            return "installed";
        case fennix::codecs::InstallOutcome::kNotFound:
            return "not found";
        case fennix::codecs::InstallOutcome::kDeclined:
            return "declined";
        case fennix::codecs::InstallOutcome::kFailed:
            return "failed";
    }
    // Reached only by a value outside the four named ones; without it the function would end with
    // no return value.
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    // As GTK does in Fennix: the program name is what it was started as.
    gchar* startedAs = g_path_get_basename(argv[0]);
    g_set_prgname(startedAs);
    // g_path_get_basename returns a new string that the caller must free, and g_set_prgname keeps
    // a copy of its own.
    g_free(startedAs);
    auto registry = fennix::codecs::CreateGstCodecRegistry();
    const auto cases = Cases();
    const bool install = argc > 1 && std::string(argv[1]) == "--install";
    // Skips the option when it is given. With no case named the loop does not run and the program
    // exits with 0.
    for (int i = install ? 2 : 1; i < argc; ++i) {
        const auto found = cases.find(argv[i]);
        if (found == cases.end()) {
            std::fprintf(stderr, "no case %s\n", argv[i]);
            // An unknown name ends the run at once with status 2; lines for the cases before it
            // have already been written.
            return 2;
        }
        const fennix::codecs::CodecInfo info = registry->Describe(found->second);
        if (!install) {
            std::fputs(Line(argv[i], info).c_str(), stdout);
            continue;
        }
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        // The callback captures the loop by reference, so the loop is made first and released only
        // after it has stopped. The outcome is printed from inside g_main_loop_run, and quitting
        // there lets main go on. If the request is not started, the loop is not run, as nothing
        // would be there to end it.
        const bool started = registry->RequestInstall(info, [&](fennix::codecs::InstallOutcome o) {
            std::printf("%s\n", OutcomeText(o));
            g_main_loop_quit(loop);
        });
        if (started)
            g_main_loop_run(loop);
        else
            std::printf("not started\n");
        g_main_loop_unref(loop);
    }
    return 0;
}
