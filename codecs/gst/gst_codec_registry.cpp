#include "codecs/gst/gst_codec_registry.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/riff/riff-media.h>
#include <gst/riff/riff-read.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "codecs/facts/jpeg2000_sampling.h"
#include "codecs/gst/container_demuxers.h"
#include "codecs/gst/gst_decoder_chain.h"
#include "codecs/gst/gst_environment.h"
#include "codecs/gst/gst_stream_facts.h"
#include "codecs/gst/install_helper.h"
#include "codecs/gst/package_choice.h"
#include "codecs/gst/package_index.h"
#include "codecs/gst/track_caps.h"
#include "codecs/knowledge/stream_naming.h"
#include "streams/riff_codes.h"

namespace fennix::codecs {

namespace {

constexpr std::size_t kBitmapInfoSize = 40;
constexpr std::size_t kWaveFormatExSize = 18;

struct CapsDeleter {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using CapsPtr = std::unique_ptr<GstCaps, CapsDeleter>;

struct BufferDeleter {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
using BufferPtr = std::unique_ptr<GstBuffer, BufferDeleter>;

std::string TakeString(gchar* text) {
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

std::uint32_t ReadLe32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes.size() < at + 4 ? 0 : riff::LoadU32(bytes.data() + at);
}

// The bytes after a format header, as the RIFF library expects its extra data.
BufferPtr ExtraData(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t size) {
    if (bytes.size() <= from || size == 0) return nullptr;
    size = std::min(size, bytes.size() - from);
    return BufferPtr(gst_buffer_new_memdup(bytes.data() + from, size));
}

struct Named {
    CapsPtr caps;
    std::string name;
};

// What the demuxer hands on is one fixed format: decoders are matched
// against that, not against the open ranges the RIFF library leaves.
CapsPtr Fixed(GstCaps* caps) {
    if (caps == nullptr) return nullptr;
    return CapsPtr(gst_caps_fixate(caps));
}

Named VideoCaps(std::uint32_t fcc, const StreamInfo& stream) {
    const VideoFormat& video = stream.format.video;
    const std::vector<std::uint8_t>& bytes = stream.format.bytes;
    // The stream header gives the frame rate, as the demuxer passes it.
    gst_riff_strh strh{};
    strh.type = stream.fccType;
    strh.fcc_handler = stream.fccHandler;
    strh.scale = stream.scale;
    strh.rate = stream.rate;
    strh.length = stream.length;
    gst_riff_strh* header = stream.scale != 0 && stream.rate != 0 ? &strh : nullptr;
    gst_riff_strf_vids strf{};
    strf.size = ReadLe32(bytes, 0);
    strf.width = static_cast<guint32>(video.width);
    strf.height = static_cast<guint32>(video.height);
    strf.planes = video.planes;
    strf.bit_cnt = video.bitCount;
    strf.compression = video.compression;
    strf.image_size = video.imageSize;
    strf.xpels_meter = ReadLe32(bytes, 24);
    strf.ypels_meter = ReadLe32(bytes, 28);
    strf.num_colors = ReadLe32(bytes, 32);
    strf.imp_colors = ReadLe32(bytes, 36);
    const BufferPtr extra = ExtraData(bytes, kBitmapInfoSize, bytes.size());
    gchar* name = nullptr;
    CapsPtr caps =
        Fixed(gst_riff_create_video_caps(fcc, header, &strf, extra.get(), nullptr, &name));
    return {std::move(caps), TakeString(name)};
}

Named AudioCaps(const AudioFormat& audio, const std::vector<std::uint8_t>& bytes) {
    gst_riff_strf_auds strf{};
    strf.format = audio.formatTag;
    strf.channels = audio.channels;
    strf.rate = audio.samplesPerSec;
    strf.av_bps = audio.avgBytesPerSec;
    strf.blockalign = audio.blockAlign;
    strf.bits_per_sample = audio.bitsPerSample;
    const BufferPtr extra = ExtraData(bytes, kWaveFormatExSize, audio.cbSize.value_or(0));
    gchar* name = nullptr;
    gint reorder[18];
    CapsPtr caps = Fixed(gst_riff_create_audio_caps(audio.formatTag, nullptr, &strf, extra.get(),
                                                    nullptr, &name, reorder));
    return {std::move(caps), TakeString(name)};
}

bool IsRaw(const GstCaps* caps) {
    if (gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return false;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const gchar* media = gst_structure_get_name(gst_caps_get_structure(caps, i));
        if (std::strcmp(media, "video/x-raw") != 0 && std::strcmp(media, "audio/x-raw") != 0 &&
            std::strcmp(media, "text/x-raw") != 0)
            return false;
    }
    return true;
}

void SilentLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void SilentDebug(GstDebugCategory*, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
                 GstDebugMessage*, gpointer) {}

// The plugin scanner, a child process, writes its complaints about broken
// plugins straight to our standard error: point it elsewhere meanwhile.
template <typename F>
auto WithStderrSilenced(F&& run) {
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    auto result = run();
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    return result;
}

Result<void> StartGstreamer() {
    static std::once_flag once;
    static bool started = false;
    static std::string failure;
    std::call_once(once, [] {
        // GStreamer's own messages are for its developers, not our users.
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(SilentDebug, nullptr, nullptr);
        for (const char* domain :
             {"GStreamer", "GStreamer-RIFF", "GStreamer-PBUtils", "GStreamer-Base",
              "GStreamer-Audio", "GStreamer-Video", "GStreamer-Tag"})
            g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), SilentLog,
                              nullptr);
        const std::string notes = PrepareGstEnvironment();
        (void)std::fputs(notes.c_str(), stderr);
        GError* gerror = nullptr;
        started =
            WithStderrSilenced([&] { return gst_init_check(nullptr, nullptr, &gerror) != 0; });
        if (!started) failure = gerror != nullptr ? gerror->message : "GStreamer did not start";
        if (gerror != nullptr) g_error_free(gerror);
        if (started) {
            gst_riff_init();
            gst_pb_utils_init();
        }
    });
    if (!started) return Failure(failure);
    return {};
}

CodecInfo NamedInfo(const StreamNaming& naming) {
    CodecInfo info;
    info.name = naming.name;
    info.handlerName = naming.handlerName;
    info.codeReversed = naming.reversed;
    if (naming.entry != nullptr) info.codecId = naming.entry->id;
    if (naming.entry != nullptr && naming.entry->uncompressed) info.needsDecoder = false;
    return info;
}

// The caps the stream's demuxer hands on: an MP4 or Matroska track's own,
// or those GStreamer's RIFF library makes of an AVI format record.
Named DemuxedCaps(const StreamInfo& stream, const StreamNaming& naming, CodecInfo& info) {
    const StreamFormat& format = stream.format;
    Named found;
    if (stream.track && !stream.track->wrapsAviFormat) {
        const Container container = stream.track->container;
        if (container == Container::kMp4 || container == Container::kMatroska) {
            found.caps.reset(MakeTrackCaps(stream).release());
        } else if (naming.entry != nullptr && !naming.entry->gstCaps.empty()) {
            // The packet containers' demuxers hand on the caps the table gives.
            found.caps =
                Fixed(gst_caps_from_string(ContainerCaps(stream, naming.entry->gstCaps).c_str()));
        }
    } else if (format.kind == FormatKind::kVideo) {
        found = VideoCaps(format.video.compression, stream);
        if (info.handlerName.empty() && naming.entry == nullptr &&
            stream.fccType == riff::kVideoType && stream.fccHandler != 0 &&
            stream.fccHandler != format.video.compression) {
            Named handler = VideoCaps(stream.fccHandler, stream);
            if (handler.name != found.name) info.handlerName = handler.name;
        }
    } else if (format.kind == FormatKind::kAudio) {
        found = AudioCaps(format.audio, format.bytes);
    }
    return found;
}

// Settles what needs no search: raw data, an unknown format, caps no
// decoder could take. False when the answer is complete.
bool NeedsSearch(const Named& found, CodecInfo& info) {
    if (!info.needsDecoder) {
        // No decoder is needed, but the demuxer must still hand the
        // pixels or samples on as something a player takes.
        info.rawReadable = found.caps && IsRaw(found.caps.get());
        return false;
    }
    // A code the table lacks takes the library's name.
    if (info.name.empty() && found.caps)
        info.name = !found.name.empty()
                        ? found.name
                        : TakeString(gst_pb_utils_get_codec_description(found.caps.get()));
    if (info.name.empty()) return false;
    if (found.caps && IsRaw(found.caps.get())) {
        info.needsDecoder = false;
        return false;
    }
    // The demuxer would hand on caps no decoder takes.
    if (!found.caps) info.missing = Missing::kReader;
    return found.caps != nullptr;
}

bool CanInstall() {
    return !InstallHelperPath().empty();
}

// jpeg2000parse takes a JPEG 2000 stream whose container states no colour
// space for RGB, and openjpegdec then stops on the first frame when the
// colour planes are subsampled (seen with decodebin); decodebin tries no
// other decoder once one has taken the caps.
void DropStoppingJpeg2000Decoder(const StreamInfo& stream, CodecInfo& info) {
    constexpr std::string_view kStopper = "openjpegdec";
    if (!stream.track || stream.track->codec != "mjp2" ||
        facts::Jpeg2000EntryStatesColour(*stream.track))
        return;
    const std::string sampling = facts::Jpeg2000Sampling(stream.firstFrame);
    if (sampling.empty() || sampling == "4:4:4" || sampling == "4:0:0") return;
    const auto stopper = std::find_if(info.decoders.begin(), info.decoders.end(),
                                      [&](const Decoder& d) { return d.element == kStopper; });
    if (stopper == info.decoders.end()) return;
    const bool chosen = stopper == info.decoders.begin();
    info.excludedNote = "the installed decoder openjpegdec stops on it: its " + sampling +
                        " planes are taken for RGB, since the container states no colour space";
    if (chosen) {
        // Whatever ranks below it is never tried.
        info.excludedNote += "; decodebin tries no other decoder after it";
        info.decoders.clear();
        info.missing = Missing::kDecoder;
    } else {
        info.decoders.erase(stopper);
    }
}

bool ElementHere(const std::string& name) {
    GstPluginFeature* found =
        gst_registry_find_feature(gst_registry_get(), name.c_str(), GST_TYPE_ELEMENT_FACTORY);
    if (found != nullptr) gst_object_unref(found);
    return found != nullptr;
}

class GstCodecRegistry final : public CodecRegistry {
public:
    CodecInfo Describe(const StreamInfo& stream) override {
        const StreamNaming naming = NameStream(stream);
        CodecInfo info = NamedInfo(naming);
        if (!StartGstreamer()) return info;
        if (MissingDemuxer(stream, info)) return info;
        const Named found = DemuxedCaps(stream, naming, info);
        if (!NeedsSearch(found, info)) return info;
        // The profile, level and depth a parser would add, and what they keep out.
        GstCaps* withFacts = gst_caps_ref(found.caps.get());
        AddStreamFacts(withFacts, stream);
        const CapsPtr searched(withFacts);
        // Ogg's and FLV's demuxers hand on whole frames: no parser is needed.
        const bool framed = stream.track && DemuxerFramesStreams(stream.track->container);
        SearchChains(searched.get(), naming.entry, framed, info);
        DropStoppingJpeg2000Decoder(stream, info);
        if (searched.get() != found.caps.get() &&
            !gst_caps_is_equal(found.caps.get(), searched.get()))
            info.excludedNote =
                ExcludedDecoderNote(info.decoders, found.caps.get(), searched.get(), stream);
        return info;
    }

    bool RequestInstall(const CodecInfo& info, std::function<void(InstallOutcome)> done) override {
        if (info.installRequest.empty() || !StartGstreamer()) return false;
        // The new plugins join the registry before anyone asks again, and
        // the chains are searched anew once its cookie moves on.
        return StartInstallHelper({info.installRequest},
                                  [done = std::move(done)](InstallOutcome o) {
                                      if (o == InstallOutcome::kInstalled) gst_update_registry();
                                      done(o);
                                  });
    }

private:
    // A file whose container this system cannot read plays nowhere here,
    // whatever decoders its streams find.
    bool MissingDemuxer(const StreamInfo& stream, CodecInfo& info) {
        if (!stream.track) return false;
        const std::string demuxer(ContainerDemuxer(stream.track->container));
        if (demuxer.empty()) return false;
        if (GstElementFactory* factory = gst_element_factory_find(demuxer.c_str())) {
            gst_object_unref(factory);
            return false;
        }
        info.missing = Missing::kDemuxer;
        info.missingElement = demuxer;
        info.installRequest = TakeString(gst_missing_element_installer_detail_new(demuxer.c_str()));
        info.package = PackageForElement(Packages(), ElementHere, demuxer);
        info.canInstall = !info.installRequest.empty() && CanInstall();
        return true;
    }

    const std::vector<DecoderPackage>& Packages() {
        if (!m_packages) m_packages = IndexedDecoderPackages(&m_packageProblem);
        return *m_packages;
    }

    void SearchChains(const GstCaps* caps, const CodecEntry* entry, bool framed, CodecInfo& info) {
        const std::string_view parser = entry != nullptr && !framed ? entry->gstParser : "";
        const std::string_view broken = entry != nullptr ? entry->gstBroken : "";
        const CapsPtr form(entry != nullptr && !entry->gstCaps.empty()
                               ? gst_caps_from_string(std::string(entry->gstCaps).c_str())
                               : nullptr);
        ChainAnswer chains = m_chains.Find(caps, parser, broken, form.get());
        info.decoders = std::move(chains.decoders);
        info.missing = chains.missing;
        if (info.missing == Missing::kNothing) return;
        // The request names one fixed format, as a demuxer's would.
        if (info.missing == Missing::kParser) {
            info.missingElement = chains.missingParser;
            info.installRequest =
                TakeString(gst_missing_element_installer_detail_new(chains.missingParser.c_str()));
            info.package = PackageForElement(Packages(), ElementHere, chains.missingParser);
        } else {
            const CapsPtr fixed(gst_caps_fixate(gst_caps_copy(caps)));
            info.installRequest = TakeString(gst_missing_decoder_installer_detail_new(fixed.get()));
            info.package = PackageForDecoder(Packages(), ElementHere, caps, parser, broken);
        }
        info.canInstall = !info.installRequest.empty() && CanInstall();
        info.packageProblem = m_packageProblem;
    }

    DecoderChains m_chains;
    std::optional<std::vector<DecoderPackage>> m_packages;
    std::string m_packageProblem;  // why m_packages could not be read
};

}  // namespace

std::unique_ptr<CodecRegistry> CreateGstCodecRegistry() {
    return std::make_unique<GstCodecRegistry>();
}

}  // namespace fennix::codecs
