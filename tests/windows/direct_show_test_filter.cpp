// A decoder known to DirectShow alone, as a codec pack registers one:
// regsvr32 enters three filters into the filter mapper, for the Xvid code
// and MPEG-4 Part 2's Matroska subtype. Nothing ever instantiates them
// (DllGetClassObject has no class), since a verdict only reads the registry.
// clang-format off
#include <windows.h>
#include <dshow.h>
// clang-format on

#include <string>

namespace {

// This DLL's own handle, kept by DllMain for Register. With a null handle GetModuleFileNameW would
// give the path of the running program instead of the DLL's.
HMODULE g_module = nullptr;

// FourCC subtypes on the standard base.
constexpr GUID FourCcSubtype(char a, char b, char c, char d) {
    // The first character goes into the lowest byte, so the code reads in order in memory: 'X',
    // 'V', 'I', 'D' gives 0x44495658.
    return {static_cast<unsigned long>(a) | static_cast<unsigned long>(b) << 8 |
                static_cast<unsigned long>(c) << 16 | static_cast<unsigned long>(d) << 24,
            0x0000,
            0x0010,
            {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr GUID kXvid = FourCcSubtype('X', 'V', 'I', 'D');
constexpr GUID kMp4v = FourCcSubtype('M', 'P', '4', 'V');
constexpr GUID kYv12 = FourCcSubtype('Y', 'V', '1', '2');

struct Filter {
    GUID clsid;
    const wchar_t* name;
    // DirectShow tries filters of higher merit first and leaves those at MERIT_DO_NOT_USE out of
    // automatic graph building.
    DWORD merit;
};
// Registered lowest merit first: the verdict must sort them itself.
constexpr Filter kFilters[] = {
    {{0x5F3E1A01, 0x2B7C, 0x4D10, {0x9A, 0x11, 0x46, 0x65, 0x6E, 0x6E, 0x69, 0x01}},
     L"Test MPEG-4 Fallback Decoder",
     MERIT_UNLIKELY},
    {{0x5F3E1A02, 0x2B7C, 0x4D10, {0x9A, 0x11, 0x46, 0x65, 0x6E, 0x6E, 0x69, 0x02}},
     L"Test MPEG-4 Decoder",
     MERIT_PREFERRED},
    {{0x5F3E1A03, 0x2B7C, 0x4D10, {0x9A, 0x11, 0x46, 0x65, 0x6E, 0x6E, 0x69, 0x03}},
     L"Test Disabled Decoder",
     MERIT_DO_NOT_USE},
};

// The text is 38 characters with its braces, plus the closing NUL, so 40 are enough.
std::wstring ClsidText(const GUID& clsid) {
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

HRESULT WithMapper(HRESULT (*step)(IFilterMapper2*)) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
    if (SUCCEEDED(hr)) {
        hr = step(mapper);
        mapper->Release();
    }
    // CoUninitialize must match a successful CoInitializeEx only, S_FALSE included. If the thread
    // already has another apartment model, the call fails but COM still works, so the step runs
    // all the same. The mapper is released before this point, while COM is still up.
    if (SUCCEEDED(com)) CoUninitialize();
    return hr;
}

HRESULT Register(IFilterMapper2* mapper) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    const REGPINTYPES inputs[] = {{&MEDIATYPE_Video, &kXvid}, {&MEDIATYPE_Video, &kMp4v}};
    const REGPINTYPES outputs[] = {{&MEDIATYPE_Video, &kYv12}};
    // A zeroed dwFlags makes pins[0] an input; only pins[1] is marked as output. The mapper reads
    // these arrays through pointers, so they must last until the loop ends.
    REGFILTERPINS2 pins[2] = {};
    pins[0].nMediaTypes = 2;
    pins[0].lpMediaType = inputs;
    pins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
    pins[1].nMediaTypes = 1;
    pins[1].lpMediaType = outputs;
    for (const Filter& filter : kFilters) {
        const std::wstring key = L"CLSID\\" + ClsidText(filter.clsid);
        HKEY server = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (key + L"\\InprocServer32").c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &server, nullptr) != ERROR_SUCCESS)
            return E_FAIL;
        // The null name sets the key's default value, where COM looks for the server's path. The
        // size is in bytes and counts the NUL: 10 characters give 22.
        RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       static_cast<DWORD>((wcslen(path) + 1) * sizeof(wchar_t)));
        RegCloseKey(server);
        REGFILTER2 data = {};
        // Version 2 makes the mapper read cPins2 and rgPins2 from the union, not the older pin
        // layout.
        data.dwVersion = 2;
        data.dwMerit = filter.merit;
        data.cPins2 = 2;
        data.rgPins2 = pins;
        const HRESULT hr = mapper->RegisterFilter(filter.clsid, filter.name, nullptr,
                                                  &CLSID_LegacyAmFilterCategory, nullptr, &data);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Results are ignored on purpose of completeness: a filter that was never registered does not keep
// the others from being removed. The category and null instance must match those given to
// RegisterFilter.
HRESULT Unregister(IFilterMapper2* mapper) {
    for (const Filter& filter : kFilters) {
        mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, filter.clsid);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + ClsidText(filter.clsid)).c_str());
    }
    return S_OK;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    return WithMapper(Register);
}
__declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return WithMapper(Unregister);
}
__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID, void** out) {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // No object is ever handed out, so nothing can hold the DLL in memory.
    return S_OK;
}

}  // extern "C"
