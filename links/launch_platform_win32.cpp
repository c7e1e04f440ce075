// Windows: the Shell, the classes root of the registry and the loader.

// <shellapi.h> needs the types of <windows.h>, so they stay in this order.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "links/launch_platform.h"

namespace links {

namespace {

class WindowsLaunchPlatform final : public LaunchPlatform {
public:
    int ShellOpen(const std::string& url, int showCmd) override {
        return static_cast<int>(reinterpret_cast<INT_PTR>(
            ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, showCmd)));
    }

    long ReadClassKeyDefault(const std::string& subKey, std::string& out) override {
        HKEY key = nullptr;
        LONG result = RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
        if (result != ERROR_SUCCESS) return result;
        char value[MAX_PATH] = {};
        LONG size = sizeof value;
        result = RegQueryValueA(key, nullptr, value, &size);
        RegCloseKey(key);
        // A value too long for the buffer counts as unreadable.
        if (result != ERROR_SUCCESS) return result;
        value[sizeof value - 1] = '\0';
        out = value;
        return ERROR_SUCCESS;
    }

    int RunCommandLine(const std::string& commandLine, int showCmd) override {
        return static_cast<int>(WinExec(commandLine.c_str(), static_cast<UINT>(showCmd)));
    }
};

}  // namespace

LaunchPlatform& SystemLaunchPlatform() {
    static WindowsLaunchPlatform platform;
    return platform;
}

int OpenDocument(const std::string& path) {
    // The path is UTF-8; the ANSI Shell would lose what the code page lacks.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return SE_ERR_FNF;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    return static_cast<int>(reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, kShowWindow)));
}

}  // namespace links
