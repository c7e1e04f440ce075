// The checkpoint of the Windows test build of dirclip. Windows has no
// SIGSTOP: the process says that it has reached its last check by making the
// file named by DIRCLIP_CHECKPOINT plus ".reached", and waits (at most a
// minute) until the test, having changed the file, makes the one with ".go".
#include <windows.h>

#include <string>

#include "dirclip/checkpoint.h"

namespace dirclip {

void BeforeLastCheck() {
    wchar_t base[4096] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"DIRCLIP_CHECKPOINT", base, 4096);
    if (n == 0 || n >= 4096) return;
    const std::wstring reached = std::wstring(base) + L".reached";
    const std::wstring go = std::wstring(base) + L".go";
    HANDLE h = ::CreateFileW(reached.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    for (int waited = 0; waited < 3000; ++waited) {
        if (::GetFileAttributesW(go.c_str()) != INVALID_FILE_ATTRIBUTES) return;
        ::Sleep(20);
    }
}

}  // namespace dirclip
