// Reads another program's windows from outside, as the dialog tests under Wine
// need: whether a window is there, its place, its texts and its list rows.
//
//   window_probe wait TITLE [SECONDS]    a visible top-level window TITLE appears
//   window_probe gone TITLE [SECONDS]    no such window is left
//   window_probe rect TITLE [CHILD]      left, top, right, bottom of it, or of
//                                        its child whose text is CHILD
//   window_probe menu                    the same of the open pop-up menu
//   window_probe texts TITLE             the texts of its child windows, one a line
//   window_probe rows TITLE              the rows of its list view, tab-separated
//   window_probe boxes                   every visible dialog: [caption] and texts
//   window_probe font NAME               the font family NAME is installed
//
// Exit status 0 on success, 1 when the window is not found, 2 on a usage fault.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// WM_GETTEXT, not GetWindowText: across processes the latter gives only the
// text a window was made with, not an edit box's current one.
std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 2000, &ignored);
    return text;
}

void PrintLine(const std::wstring& line) {
    // The tests compare UTF-8 lines.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    std::printf("%s\n", bytes.c_str());
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            if (IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND FindTopLevel(const std::wstring& title) {
    for (HWND window : TopLevelWindows())
        if (WindowText(window) == title) return window;
    return nullptr;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM found) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

bool WaitFor(const std::wstring& title, bool present, double seconds) {
    for (int waited = 0; waited <= static_cast<int>(seconds * 10); ++waited) {
        if ((FindTopLevel(title) != nullptr) == present) return true;
        Sleep(100);
    }
    return false;
}

int PrintRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}

// The list view lives in the other process: its item texts are read through a
// buffer allocated there.
int PrintRows(HWND list) {
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process == nullptr) return 1;
    constexpr std::size_t kTextChars = 260;
    const std::size_t bytes = sizeof(LVITEMW) + kTextChars * sizeof(wchar_t);
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote == nullptr) {
        CloseHandle(process);
        return 1;
    }
    auto* remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const auto columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::wstring line;
        for (int column = 0; column < columns; ++column) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.iSubItem = column;
            item.pszText = remoteText;
            item.cchTextMax = static_cast<int>(kTextChars);
            wchar_t text[kTextChars] = {};
            WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(remote));
            ReadProcessMemory(process, remoteText, text, sizeof text - sizeof(wchar_t), nullptr);
            if (column > 0) line += L'\t';
            line += text;
        }
        PrintLine(line);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring command = argv[1];
    if (command == L"menu") {
        for (HWND window : TopLevelWindows())
            if (ClassOf(window) == L"#32768") return PrintRect(window);
        return 1;
    }
    if (command == L"boxes") {
        for (HWND window : TopLevelWindows()) {
            if (ClassOf(window) != L"#32770") continue;
            std::wstring line = L"[" + WindowText(window) + L"]";
            for (HWND child : Children(window))
                if (!WindowText(child).empty()) line += L"\t" + WindowText(child);
            PrintLine(line);
        }
        return 0;
    }
    if (argc < 3) return 2;
    if (command == L"font") {
        LOGFONTW wanted{};
        wanted.lfCharSet = DEFAULT_CHARSET;
        wcsncpy(wanted.lfFaceName, argv[2], LF_FACESIZE - 1);
        HDC screen = GetDC(nullptr);
        bool found = false;
        EnumFontFamiliesExW(
            screen, &wanted,
            [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM seen) -> int {
                *reinterpret_cast<bool*>(seen) = true;
                return 0;
            },
            reinterpret_cast<LPARAM>(&found), 0);
        ReleaseDC(nullptr, screen);
        return found ? 0 : 1;
    }
    const std::wstring title = argv[2];
    const double seconds = command != L"rect" && argc > 3 ? std::wcstod(argv[3], nullptr) : 20.0;
    if (command == L"wait") return WaitFor(title, true, seconds) ? 0 : 1;
    if (command == L"gone") return WaitFor(title, false, seconds) ? 0 : 1;
    HWND window = FindTopLevel(title);
    if (window == nullptr) return 1;
    if (command == L"rect") {
        if (argc < 4) return PrintRect(window);
        for (HWND child : Children(window))
            if (WindowText(child) == argv[3]) return PrintRect(child);
        return 1;
    }
    if (command == L"texts") {
        for (HWND child : Children(window)) PrintLine(WindowText(child));
        return 0;
    }
    if (command == L"rows") {
        for (HWND child : Children(window))
            if (ClassOf(child) == WC_LISTVIEWW) return PrintRows(child);
        return 1;
    }
    return 2;
}
