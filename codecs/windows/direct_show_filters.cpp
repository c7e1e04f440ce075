/*
 * Lists the DirectShow filters registered for a set of media subtypes, best merit first. Each
 * subtype is put to the system's filter mapper in turn, and the matches gather in one shared list,
 * where a filter already found for an earlier subtype is skipped. Name, class id and merit come
 * from the filter's property bag, the file name from the registry. COM must be initialised on the
 * calling thread; if the mapper can't be created, the list is empty.
 */
#include "codecs/windows/direct_show_filters.h"

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <oleauto.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/utf8.h"

namespace fennix::codecs {

namespace {

// A registry walk that a broken entry could make endless is cut off here.
constexpr int kMaxFilters = 512;

// Owns one COM reference and releases it at the end of the scope, also on an early `continue` or
// `return`. Calls fill it through `&x.p`, which must be null at that point, or the old reference
// would be lost. Copying is off because two owners would release the same reference twice.
template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p != nullptr) p->Release();
    }
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
};

// Returns an empty string when the property is absent or isn't a string. The text is copied before
// VariantClear frees the BSTR.
std::wstring ReadString(IPropertyBag* bag, const wchar_t* name) {
    VARIANT value;
    VariantInit(&value);
    std::wstring out;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        out.assign(value.bstrVal, SysStringLen(value.bstrVal));
    VariantClear(&value);
    return out;
}

// The merit the filter was registered with: the second DWORD of its
// FilterData (the serialised REGFILTER2), 0 when it has none.
DWORD ReadMerit(IPropertyBag* bag) {
    VARIANT value;
    VariantInit(&value);
    DWORD merit = 0;
    // The type and the size are checked first: the merit takes bytes 4 to 7, so at least 8 must be
    // there.
    if (SUCCEEDED(bag->Read(L"FilterData", &value, nullptr)) && value.vt == (VT_ARRAY | VT_UI1) &&
        value.parray != nullptr && value.parray->rgsabound[0].cElements >= 8) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(value.parray, &data))) {
            std::memcpy(&merit, static_cast<const std::uint8_t*>(data) + 4, sizeof merit);
            SafeArrayUnaccessData(value.parray);
        }
    }
    VariantClear(&value);
    return merit;
}

// The file that holds the filter's class, without its folder.
std::string ServerFile(const std::wstring& clsid) {
    if (clsid.empty()) return {};
    const std::wstring key = L"CLSID\\" + clsid + L"\\InprocServer32";
    wchar_t path[MAX_PATH * 2] = {};
    // RegGetValueW counts in bytes, not characters, and expands variables such as %SystemRoot% in
    // a REG_EXPAND_SZ value.
    DWORD size = sizeof path;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ,
                     nullptr, path, &size) != ERROR_SUCCESS)
        return {};
    std::wstring file(path);
    // "C:\Windows\System32\quartz.dll" becomes "quartz.dll"; a value without a folder stays as it
    // is.
    const std::size_t slash = file.find_last_of(L"\\/");
    if (slash != std::wstring::npos) file.erase(0, slash + 1);
    return text::Utf8FromUtf16(file);
}

// A decoder with what is needed only while collecting: the class id to spot repeats, the merit to
// sort by.
struct Found {
    std::wstring clsid;
    DWORD merit = 0;
    Decoder decoder;
};

void AddMatches(IFilterMapper2* mapper, const GUID& major, const GUID& subtype,
                std::vector<Found>& found) {
    // One major type and subtype pair, hence the count of 1 in the call. The merit bound of
    // MERIT_DO_NOT_USE + 1 leaves out filters registered as not to be used automatically.
    const GUID pair[2] = {major, subtype};
    Released<IEnumMoniker> filters;
    // Exact: a pin registered for any subtype (a renderer, a wrapper of
    // VfW or ACM, which are asked themselves) is no decoder of this one.
    if (mapper->EnumMatchingFilters(&filters.p, 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1, pair,
                                    nullptr, nullptr, FALSE, TRUE, 0, nullptr, nullptr,
                                    nullptr) != S_OK ||
        filters.p == nullptr)
        return;
    for (int i = 0; i < kMaxFilters; ++i) {
        Released<IMoniker> moniker;
        if (filters.p->Next(1, &moniker.p, nullptr) != S_OK) break;
        Released<IPropertyBag> bag;
        if (FAILED(moniker.p->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                            reinterpret_cast<void**>(&bag.p))))
            continue;
        Found filter;
        filter.clsid = ReadString(bag.p, L"CLSID");
        const std::wstring name = ReadString(bag.p, L"FriendlyName");
        if (name.empty()) continue;
        // `found` spans all subtypes, so a filter that takes several of them is listed once.
        // Without a class id two filters can't be told apart from repeats, so such a filter is
        // added each time.
        const bool listed = std::any_of(found.begin(), found.end(), [&](const Found& f) {
            return !filter.clsid.empty() && f.clsid == filter.clsid;
        });
        if (listed) continue;
        filter.merit = ReadMerit(bag.p);
        filter.decoder = {text::Utf8FromUtf16(name), "DirectShow", ServerFile(filter.clsid), ""};
        found.push_back(std::move(filter));
    }
}

}  // namespace

std::vector<Decoder> DirectShowDecoders(MediaKind kind, const std::vector<GUID>& subtypes) {
    std::vector<Decoder> out;
    if (kind == MediaKind::kSubtitle) return out;
    const GUID major = kind == MediaKind::kVideo ? MEDIATYPE_Video : MEDIATYPE_Audio;
    Released<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&mapper.p))))
        return out;
    std::vector<Found> found;
    for (const GUID& subtype : subtypes) AddMatches(mapper.p, major, subtype, found);
    // Stable, so filters of equal merit stay in the order found, earlier subtypes first: merits 5,
    // 8, 5 come out as the second, the first, the third.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.merit > b.merit; });
    for (Found& f : found) out.push_back(std::move(f.decoder));
    return out;
}

}  // namespace fennix::codecs
