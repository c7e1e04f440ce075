#include "codecs/windows/win32_codec_registry.h"

// clang-format off
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <vfw.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mftransform.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codecs/knowledge/stream_naming.h"
#include "codecs/windows/direct_show_filters.h"
#include "streams/riff_codes.h"
#include "text/utf8.h"

namespace fennix::codecs {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagFloat = 0x0003;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// A broken registry must not keep the enumeration going for ever.
constexpr DWORD kMaxVideoCodecs = 1024;

std::string Utf8(const wchar_t* text) {
    return text == nullptr ? std::string() : text::Utf8FromUtf16(text);
}

// COM for the thread that asks, entered once and left when the thread ends,
// so that a registry made on a look-up thread never unbalances the UI thread's
// own COM (wxMSW enters it as a single-threaded apartment).
void EnterComOnThisThread() {
    struct Scope {
        bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ~Scope() {
            if (entered) CoUninitialize();
        }
    };
    thread_local Scope scope;
    static_cast<void>(scope);
}

// VfW codes compare without regard to case ("cvid" is "CVID").
bool SameFourCc(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (ca != cb && std::tolower(ca) != std::tolower(cb)) return false;
    }
    return true;
}

// A FourCC's or a format tag's media subtype: the code in the standard base GUID.
GUID Subtype(std::uint32_t code) {
    static_assert(sizeof(GUID) == 16);
    GUID guid = {};
    std::memcpy(reinterpret_cast<std::uint8_t*>(&guid) + 4, riff::kStandardGuidTail.data(), 12);
    guid.Data1 = code;
    return guid;
}

// A subtype as the table writes it: a FourCC (first character lowest) or a {GUID}.
bool ParseSubtype(std::string_view text, GUID& guid) {
    if (text.empty()) return false;
    if (text.front() == '{') {
        const std::wstring wide(text.begin(), text.end());
        return SUCCEEDED(CLSIDFromString(wide.c_str(), &guid));
    }
    if (text.size() != 4) return false;
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) code |= std::uint32_t(std::uint8_t(text[i])) << (8 * i);
    guid = Subtype(code);
    return true;
}

// The subtypes an MP4 or Matroska track may reach DirectShow's decoders as:
// no AVI code says which a splitter hands on, so the Media Foundation
// subtype and every code our table lists for the codec (case variants,
// aliases, WAVE tags), as filters register one subtype per code they take.
std::vector<GUID> TrackSubtypes(const CodecEntry& entry) {
    std::vector<GUID> out;
    const auto add = [&](const GUID& guid) {
        if (std::none_of(out.begin(), out.end(), [&](const GUID& g) { return g == guid; }))
            out.push_back(guid);
    };
    GUID mf = {};
    if (ParseSubtype(entry.mfSubtype, mf)) add(mf);
    const auto table = AllCodecs();
    for (const CodeRecord& code : AllCodes()) {
        if (&table[code.entry] != &entry) continue;
        GUID guid = {};
        if (code.space == CodeSpace::kFourCc && ParseSubtype(code.value, guid)) add(guid);
        if (code.space == CodeSpace::kWaveTag) {
            const std::string value(code.value);
            add(Subtype(static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16))));
        }
    }
    return out;
}

// Media Foundation, loaded when a registry is made: the N editions of Windows
// without the Media Feature Pack and Server Core have none, and a program
// that imported it would not start there at all.
class MediaFoundation {
public:
    MediaFoundation() {
        // From the system folder only, never from beside the program or the
        // current folder; a Windows 7 without KB2533623 lacks the flag.
        m_dll = ::LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (m_dll == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER) {
            wchar_t folder[MAX_PATH] = {};
            const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
            if (n > 0 && n < MAX_PATH)
                m_dll = ::LoadLibraryW((std::wstring(folder) + L"\\mfplat.dll").c_str());
        }
        if (m_dll == nullptr) return;
        const bool found = Find(m_startup, "MFStartup") && Find(m_shutdown, "MFShutdown") &&
                           Find(m_enum, "MFTEnumEx") && Find(m_info, "MFTGetInfo");
        m_started = found && SUCCEEDED(m_startup(MF_VERSION, MFSTARTUP_LITE));
    }
    ~MediaFoundation() {
        if (m_started) m_shutdown();
        if (m_dll != nullptr) ::FreeLibrary(m_dll);
    }
    MediaFoundation(const MediaFoundation&) = delete;
    MediaFoundation& operator=(const MediaFoundation&) = delete;

    bool Present() const { return m_dll != nullptr; }
    bool Started() const { return m_started; }

    HRESULT EnumTransforms(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input,
                           IMFActivate*** activates, UINT32* count) const {
        return m_enum(category, flags, input, nullptr, activates, count);
    }
    HRESULT RegisteredName(const CLSID& clsid, LPWSTR* name) const {
        return m_info(clsid, name, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

private:
    template <typename Function>
    bool Find(Function*& function, const char* name) {
        // Through void*: a FARPROC cast straight to another function type warns.
        function =
            reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(m_dll, name)));
        return function != nullptr;
    }

    HMODULE m_dll = nullptr;
    bool m_started = false;
    HRESULT(WINAPI* m_startup)(ULONG, DWORD) = nullptr;
    HRESULT(WINAPI* m_shutdown)() = nullptr;
    HRESULT(WINAPI* m_enum)
    (GUID, UINT32, const MFT_REGISTER_TYPE_INFO*, const MFT_REGISTER_TYPE_INFO*, IMFActivate***,
     UINT32*) = nullptr;
    HRESULT(WINAPI* m_info)
    (CLSID, LPWSTR*, MFT_REGISTER_TYPE_INFO**, UINT32*, MFT_REGISTER_TYPE_INFO**, UINT32*,
     IMFAttributes**) = nullptr;
};

// A Media Foundation transform's name: its friendly name, else the name it
// was registered with (Wine's transforms carry only the latter).
std::string TransformName(const MediaFoundation& mf, IMFActivate* activate) {
    std::string out;
    wchar_t* name = nullptr;
    UINT32 length = 0;
    if (SUCCEEDED(activate->GetAllocatedString(MFT_FRIENDLY_NAME_Attribute, &name, &length))) {
        out = Utf8(name);
        CoTaskMemFree(name);
    }
    GUID clsid = {};
    if (out.empty() && SUCCEEDED(activate->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid)) &&
        SUCCEEDED(mf.RegisteredName(clsid, &name))) {
        out = Utf8(name);
        CoTaskMemFree(name);
    }
    return out;
}

// Media Foundation's decoders that take `subtype` in.
std::vector<Decoder> MediaFoundationDecoders(const MediaFoundation& mf, const GUID& category,
                                             const GUID& major, const GUID& subtype) {
    std::vector<Decoder> out;
    MFT_REGISTER_TYPE_INFO input = {major, subtype};
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    if (FAILED(mf.EnumTransforms(category, MFT_ENUM_FLAG_ALL | MFT_ENUM_FLAG_SORTANDFILTER, &input,
                                 &activates, &count)))
        return out;
    for (UINT32 i = 0; i < count; ++i) {
        std::string name = TransformName(mf, activates[i]);
        if (!name.empty()) out.push_back({std::move(name), "Media Foundation", ""});
        activates[i]->Release();
    }
    CoTaskMemFree(activates);
    return out;
}

// The stream's BITMAPINFO as the codecs take it: the 'strf' bytes whole (a
// palette or codec data may follow the header), or the header from the fields.
std::vector<std::uint8_t> BitmapInfo(const StreamFormat& format) {
    std::vector<std::uint8_t> out(std::max(format.bytes.size(), sizeof(BITMAPINFOHEADER)));
    std::copy(format.bytes.begin(), format.bytes.end(), out.begin());
    BITMAPINFOHEADER header = {};
    std::memcpy(&header, out.data(), sizeof header);
    header.biSize = std::max<DWORD>(header.biSize, sizeof header);
    if (header.biSize > out.size()) header.biSize = static_cast<DWORD>(out.size());
    header.biWidth = format.video.width;
    header.biHeight = format.video.height;
    header.biPlanes = format.video.planes;
    header.biBitCount = format.video.bitCount;
    header.biCompression = format.video.compression;
    header.biSizeImage = format.video.imageSize;
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

// What one Video for Windows codec says of itself.
struct VideoCodec {
    std::string description;  // e.g. "Cinepak Video codec"
    Decoder decoder;          // its description, and its driver file
    bool decodes = false;     // it accepts the stream's format for decompression
};

std::optional<VideoCodec> OpenVideoCodec(std::uint32_t handler, const BITMAPINFOHEADER* input) {
    HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_DECOMPRESS);
    if (hic == nullptr) return std::nullopt;
    std::optional<VideoCodec> out;
    ICINFO details = {};
    details.dwSize = sizeof details;
    if (ICGetInfo(hic, &details, sizeof details) != 0) {
        // The short name holds 16 characters and is cut ("Cinepak Video c"):
        // the description is the whole one.
        out = VideoCodec{Utf8(details.szDescription),
                         {Utf8(details.szDescription), "Video for Windows", Utf8(details.szDriver)},
                         ICDecompressQuery(hic, input, nullptr) == ICERR_OK};
        if (out->decoder.element.empty()) out->decoder.element = Utf8(details.szName);
    }
    ICClose(hic);
    return out;
}

struct AcmSearch {
    DWORD tag = 0;
    std::vector<Decoder> decoders;
};

// Each installed ACM driver that knows the tag is a codec for it.
BOOL CALLBACK OnAcmDriver(HACMDRIVERID id, DWORD_PTR data, DWORD) {
    auto* search = reinterpret_cast<AcmSearch*>(data);
    HACMDRIVER driver = nullptr;
    if (acmDriverOpen(&driver, id, 0) != MMSYSERR_NOERROR) return TRUE;
    ACMFORMATTAGDETAILSW tag = {};
    tag.cbStruct = sizeof tag;
    tag.dwFormatTag = search->tag;
    if (acmFormatTagDetailsW(driver, &tag, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR) {
        ACMDRIVERDETAILSW details = {};
        details.cbStruct = sizeof details;
        // The long name is the whole one; the short one (32 characters) may be cut.
        if (acmDriverDetailsW(id, &details, 0) == MMSYSERR_NOERROR) {
            std::string name = Utf8(details.szLongName);
            if (name.empty()) name = Utf8(details.szShortName);
            search->decoders.push_back({std::move(name), "ACM", ""});
        }
    }
    acmDriverClose(driver, 0);
    return TRUE;
}

class Win32CodecRegistry final : public CodecRegistry {
public:
    Win32CodecRegistry() {
        EnterComOnThisThread();
        m_mf.emplace();
    }
    ~Win32CodecRegistry() override = default;

    Win32CodecRegistry(const Win32CodecRegistry&) = delete;
    Win32CodecRegistry& operator=(const Win32CodecRegistry&) = delete;

    CodecInfo Describe(const StreamInfo& stream) override {
        EnterComOnThisThread();
        CodecInfo info;
        // An MP4 or Matroska track has no AVI code for Video for Windows or
        // ACM: Media Foundation's decoders for the table's subtype.
        if (stream.track && !stream.track->wrapsAviFormat)
            return WithOurNames(stream, DescribeTrack(stream));
        if (stream.format.kind == FormatKind::kVideo) info = DescribeVideo(stream);
        if (stream.format.kind == FormatKind::kAudio) info = DescribeAudio(stream.format.audio);
        return WithOurNames(stream, std::move(info));
    }

    bool RequestInstall(const CodecInfo&, std::function<void(InstallOutcome)>) override {
        // Windows has no installer that takes a codec request.
        return false;
    }

    std::string Notice() const override {
        if (m_mf->Present()) return {};
        return "Media Foundation is missing on this Windows (an N edition without the Media "
               "Feature Pack, or Server Core): its decoders are not listed";
    }

private:
    // Names come from our own table, installed or not; the system's name
    // only for a code the table lacks. Where nothing here decodes it and
    // Microsoft ships a Store extension that does, that is named.
    static CodecInfo WithOurNames(const StreamInfo& stream, CodecInfo info) {
        const StreamNaming naming = NameStream(stream);
        if (naming.entry == nullptr) return info;
        info.name = naming.name;
        info.handlerName = naming.handlerName;
        info.codecId = naming.entry->id;
        info.codeReversed = naming.reversed;
        if (naming.entry->uncompressed) {
            info.needsDecoder = false;
            info.decoders.clear();
        }
        if (info.needsDecoder && info.decoders.empty())
            info.storeExtension = naming.entry->storeExtension;
        return info;
    }

    CodecInfo DescribeTrack(const StreamInfo& stream) {
        CodecInfo info;
        const StreamNaming naming = NameStream(stream);
        if (naming.entry == nullptr) return info;
        const bool video = naming.entry->kind == MediaKind::kVideo;
        GUID guid = {};
        if (m_mf->Started() && ParseSubtype(naming.entry->mfSubtype, guid))
            info.decoders = MediaFoundationDecoders(
                *m_mf, video ? MFT_CATEGORY_VIDEO_DECODER : MFT_CATEGORY_AUDIO_DECODER,
                video ? MFMediaType_Video : MFMediaType_Audio, guid);
        AddDirectShow(info, naming.entry->kind, TrackSubtypes(*naming.entry));
        return info;
    }

    CodecInfo DescribeVideo(const StreamInfo& stream) {
        CodecInfo info;
        const VideoFormat& video = stream.format.video;
        if (video.compression == kBiRgb || video.compression == kBiBitfields) {
            info.name = "Uncompressed RGB";
            info.needsDecoder = false;
            return info;
        }
        const std::vector<std::uint8_t> bitmap = BitmapInfo(stream.format);
        const auto* input = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data());

        // The codec registered for the code names it and is the first decoder;
        // any other installed codec that accepts the format decodes it too.
        const std::optional<VideoCodec> own = OpenVideoCodec(video.compression, input);
        if (own) {
            info.name = own->description;
            if (own->decodes) info.decoders.push_back(own->decoder);
        }
        ICINFO entry = {};
        entry.dwSize = sizeof entry;
        for (DWORD i = 0; i < kMaxVideoCodecs && ICInfo(ICTYPE_VIDEO, i, &entry); ++i) {
            if (SameFourCc(entry.fccHandler, video.compression)) continue;
            const std::optional<VideoCodec> other = OpenVideoCodec(entry.fccHandler, input);
            if (!other || !other->decodes) continue;
            // One driver is often registered under several codes (CRAM, MSVC).
            const bool listed =
                std::any_of(info.decoders.begin(), info.decoders.end(), [&](const Decoder& d) {
                    return d.element == other->decoder.element && d.source == other->decoder.source;
                });
            if (listed) continue;
            if (info.name.empty()) info.name = other->description;
            info.decoders.push_back(other->decoder);
        }
        if (m_mf->Started()) {
            for (Decoder& d :
                 MediaFoundationDecoders(*m_mf, MFT_CATEGORY_VIDEO_DECODER, MFMediaType_Video,
                                         Subtype(video.compression))) {
                if (info.name.empty()) info.name = d.element;
                info.decoders.push_back(std::move(d));
            }
        }
        // AVI's splitter hands the compression on as the subtype, exactly.
        AddDirectShow(info, MediaKind::kVideo, {Subtype(video.compression)});
        // Some writers fill the handler with another code than the frames use.
        if (stream.fccType == riff::kVideoType && stream.fccHandler != 0 &&
            !SameFourCc(stream.fccHandler, video.compression)) {
            const std::optional<VideoCodec> handler = OpenVideoCodec(stream.fccHandler, input);
            if (handler && !handler->description.empty() && handler->description != info.name)
                info.handlerName = handler->description;
        }
        return info;
    }

    CodecInfo DescribeAudio(const AudioFormat& audio) {
        CodecInfo info;
        std::uint16_t tag = audio.formatTag;
        if (tag == kTagExtensible && audio.extensible && audio.extensible->subFormatTag)
            tag = *audio.extensible->subFormatTag;
        ACMFORMATTAGDETAILSW details = {};
        details.cbStruct = sizeof details;
        details.dwFormatTag = tag;
        if (acmFormatTagDetailsW(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) ==
            MMSYSERR_NOERROR)
            info.name = Utf8(details.szFormatTag);
        if (tag == kTagPcm || tag == kTagFloat) {
            if (info.name.empty()) info.name = tag == kTagPcm ? "PCM" : "IEEE Float";
            info.needsDecoder = false;
            return info;
        }
        AcmSearch search;
        search.tag = tag;
        acmDriverEnum(OnAcmDriver, reinterpret_cast<DWORD_PTR>(&search), 0);
        info.decoders = std::move(search.decoders);
        if (m_mf->Started()) {
            for (Decoder& d : MediaFoundationDecoders(*m_mf, MFT_CATEGORY_AUDIO_DECODER,
                                                      MFMediaType_Audio, Subtype(tag))) {
                if (info.name.empty()) info.name = d.element;
                info.decoders.push_back(std::move(d));
            }
        }
        AddDirectShow(info, MediaKind::kAudio, {Subtype(tag)});
        return info;
    }

    // DirectShow's filters after the other registries' decoders; one that
    // names a codec none of them knows names the stream.
    static void AddDirectShow(CodecInfo& info, MediaKind kind, const std::vector<GUID>& subtypes) {
        for (Decoder& d : DirectShowDecoders(kind, subtypes)) {
            if (info.name.empty()) info.name = d.element;
            info.decoders.push_back(std::move(d));
        }
    }

    std::optional<MediaFoundation> m_mf;  // started once COM is entered
};

}  // namespace

std::unique_ptr<CodecRegistry> CreateWin32CodecRegistry() {
    return std::make_unique<Win32CodecRegistry>();
}

}  // namespace fennix::codecs
