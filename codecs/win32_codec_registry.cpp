/*
 * Finds Windows decoders for a stream by asking three system interfaces: Video for Windows for
 * video, the Audio Compression Manager for audio, and Media Foundation for both. Raw formats are
 * recognised first and return without a search. The older interface's decoders come first in the
 * list, Media Foundation's after them, and the format's name is the first non-empty one met on the
 * way. An interface that fails adds nothing, and the search goes on with the rest.
 */
#include "codecs/win32_codec_registry.h"

// clang-format off
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <vfw.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mftransform.h>
// clang-format on

#include <cwchar>
#include <vector>

namespace fennix::codecs {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagFloat = 0x0003;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

std::string Utf8(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return {};
    // With -1 as the length, the size includes the closing null: "ACM" gives 4, so the string
    // below gets 3 characters. A size of 0 means that the conversion failed.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    // The full size is passed, so the closing null is written too; it lands on the string's own
    // terminator.
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// A FourCC's or a format tag's media subtype: the code in the standard base GUID.
GUID Subtype(std::uint32_t code) {
    // Only Data1 varies. Tag 0x0055 gives 00000055-0000-0010-8000-00AA00389B71; a FourCC goes
    // there as the same 32-bit number that the format holds.
    GUID guid = {0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    guid.Data1 = code;
    return guid;
}

// Media Foundation's decoders that take `subtype` in, by their friendly names.
std::vector<Decoder> MediaFoundationDecoders(const GUID& category, const GUID& major,
                                             const GUID& subtype) {
    std::vector<Decoder> out;
    MFT_REGISTER_TYPE_INFO input = {major, subtype};
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    // A null output type accepts decoders whatever they produce. The sort flag makes Media
    // Foundation choose the order, which the loop keeps.
    if (FAILED(MFTEnumEx(category, MFT_ENUM_FLAG_ALL | MFT_ENUM_FLAG_SORTANDFILTER, &input, nullptr,
                         &activates, &count)))
        return out;
    for (UINT32 i = 0; i < count; ++i) {
        wchar_t* name = nullptr;
        UINT32 length = 0;
        if (SUCCEEDED(
                activates[i]->GetAllocatedString(MFT_FRIENDLY_NAME_Attribute, &name, &length))) {
            out.push_back({Utf8(name), "Media Foundation", ""});
            // GetAllocatedString hands over the memory, so it is freed here once Utf8 has copied
            // it.
            CoTaskMemFree(name);
        }
        // Each entry holds its own reference, and the array is a separate allocation: both the
        // releases and the CoTaskMemFree after the loop are needed. Entries without a readable
        // name are released as well.
        activates[i]->Release();
    }
    CoTaskMemFree(activates);
    return out;
}

// Carries the tag into the ACM callback and the decoders out of it, through the callback's one
// data argument.
struct AcmSearch {
    DWORD tag = 0;
    std::vector<Decoder> decoders;
};

// Each installed ACM driver that knows the tag is a codec for it.
BOOL CALLBACK OnAcmDriver(HACMDRIVERID id, DWORD_PTR data, DWORD) {
    auto* search = reinterpret_cast<AcmSearch*>(data);
    HACMDRIVER driver = nullptr;
    // TRUE asks for the next driver, so one that won't open doesn't end the search.
    if (acmDriverOpen(&driver, id, 0) != MMSYSERR_NOERROR) return TRUE;
    ACMFORMATTAGDETAILSW tag = {};
    // ACM reads the structure's size from this field, so it must be set before the call; the same
    // goes for the other ACM structures here.
    tag.cbStruct = sizeof tag;
    tag.dwFormatTag = search->tag;
    if (acmFormatTagDetailsW(driver, &tag, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR) {
        ACMDRIVERDETAILSW details = {};
        details.cbStruct = sizeof details;
        if (acmDriverDetailsW(id, &details, 0) == MMSYSERR_NOERROR)
            search->decoders.push_back({Utf8(details.szShortName), "ACM", ""});
    }
    acmDriverClose(driver, 0);
    return TRUE;
}

// Holds COM and Media Foundation open for as long as the registry lives. Neither is required: what
// failed to start is remembered in a flag and left out.
class Win32CodecRegistry final : public CodecRegistry {
public:
    Win32CodecRegistry() {
        // S_FALSE, for a thread where COM is already initialised, counts as success and must be
        // balanced too. A failed call must not be, hence the flag for the destructor.
        m_com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        m_mf = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE));
    }
    ~Win32CodecRegistry() override {
        // In reverse order of the start: Media Foundation is shut down before COM goes.
        if (m_mf) MFShutdown();
        if (m_com) CoUninitialize();
    }
    Win32CodecRegistry(const Win32CodecRegistry&) = delete;
    Win32CodecRegistry& operator=(const Win32CodecRegistry&) = delete;

    CodecInfo Describe(const AviStreamInfo& stream) override {
        if (stream.format.kind == FormatKind::kVideo) return DescribeVideo(stream);
        if (stream.format.kind == FormatKind::kAudio) return DescribeAudio(stream.format.audio);
        return {};
    }

    bool RequestInstall(const CodecInfo&, std::function<void(InstallOutcome)>) override {
        // Windows has no installer that takes a codec request.
        return false;
    }

private:
    CodecInfo DescribeVideo(const AviStreamInfo& stream) {
        CodecInfo info;
        const VideoFormat& video = stream.format.video;
        // These two codes mean plain pixels, so no installed decoder is needed and none is looked
        // for.
        if (video.compression == kBiRgb || video.compression == kBiBitfields) {
            info.name = "Uncompressed RGB";
            info.needsDecoder = false;
            return info;
        }
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = video.width;
        header.biHeight = video.height;
        header.biPlanes = video.planes;
        header.biBitCount = video.bitCount;
        header.biCompression = video.compression;
        header.biSizeImage = video.imageSize;
        // Video for Windows: every installed compressor that can decompress this format.
        ICINFO entry = {};
        entry.dwSize = sizeof entry;
        // Walks the installed drivers by index until ICInfo reports that there are no more.
        for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &entry); ++i) {
            HIC hic = ICOpen(ICTYPE_VIDEO, entry.fccHandler, ICMODE_DECOMPRESS);
            if (hic == nullptr) continue;
            // The null output format asks only whether the driver can read this input, whatever it
            // would turn it into. The whole header is passed because a driver may refuse a size or
            // bit depth, not just a code.
            if (ICDecompressQuery(hic, &header, nullptr) == ICERR_OK) {
                ICINFO details = {};
                details.dwSize = sizeof details;
                // ICGetInfo returns the number of bytes copied, so 0 means failure.
                if (ICGetInfo(hic, &details, sizeof details) != 0) {
                    if (info.name.empty()) info.name = Utf8(details.szDescription);
                    info.decoders.push_back(
                        {Utf8(details.szName), "Video for Windows", Utf8(details.szDriver)});
                }
            }
            ICClose(hic);
        }
        if (m_mf) {
            for (Decoder& d : MediaFoundationDecoders(MFT_CATEGORY_VIDEO_DECODER, MFMediaType_Video,
                                                      Subtype(video.compression))) {
                if (info.name.empty()) info.name = d.element;
                info.decoders.push_back(std::move(d));
            }
        }
        return info;
    }

    CodecInfo DescribeAudio(const AudioFormat& audio) {
        CodecInfo info;
        std::uint16_t tag = audio.formatTag;
        // An extensible format keeps its real tag in the sub-format: 0xFFFE with sub-format 0x0001
        // is handled as PCM. Without a sub-format tag, 0xFFFE itself is looked up.
        if (tag == kTagExtensible && audio.extensible && audio.extensible->subFormatTag)
            tag = *audio.extensible->subFormatTag;
        ACMFORMATTAGDETAILSW details = {};
        details.cbStruct = sizeof details;
        details.dwFormatTag = tag;
        // With no driver given, ACM picks one that knows the tag. This only supplies a name; the
        // decoders are collected further down.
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
        // The enumeration calls back before it returns, so passing the address of a local is
        // enough.
        acmDriverEnum(OnAcmDriver, reinterpret_cast<DWORD_PTR>(&search), 0);
        info.decoders = std::move(search.decoders);
        if (m_mf) {
            for (Decoder& d : MediaFoundationDecoders(MFT_CATEGORY_AUDIO_DECODER, MFMediaType_Audio,
                                                      Subtype(tag))) {
                if (info.name.empty()) info.name = d.element;
                info.decoders.push_back(std::move(d));
            }
        }
        return info;
    }

    bool m_com = false;
    bool m_mf = false;
};

}  // namespace

// Creation itself reports no error: if COM or Media Foundation doesn't start, the registry is
// still returned and works without it.
std::unique_ptr<CodecRegistry> CreateWin32CodecRegistry(std::string& error) {
    error.clear();
    return std::make_unique<Win32CodecRegistry>();
}

}  // namespace fennix::codecs
