// Runs a console program in a console of its own and prints what that
// console shows, as the console tests under Wine need:
//
//   console_probe CODEPAGE PROGRAM [ARGS...]
//
// The console gets CODEPAGE as its output code page (437, 850, ...); the
// program writes to it as to any console, and once it has ended, the
// characters of the console's screen buffer, up to its cursor, are printed
// in UTF-8 on this program's own standard output, one console line a line,
// trailing blanks dropped. Exit status: the program's, or 125 when it cannot
// be run.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// A command line in which each argument reads back as itself.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

void WriteUtf8(HANDLE out, const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                            nullptr, nullptr);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 125;
    // The output pipe of the test, before the console takes its place.
    HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AllocConsole()) return 125;
    const auto codePage = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10));
    if (!SetConsoleOutputCP(codePage) || !SetConsoleCP(codePage)) return 125;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return 125;
    std::wstring commandLine = Quoted(argv[2]);
    for (int i = 3; i < argc; ++i) commandLine += L" " + Quoted(argv[i]);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = console;
    start.hStdError = console;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &child))
        return 125;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(child.hProcess, &status);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) return 125;
    const SHORT width = info.dwSize.X;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::vector<wchar_t> cells(static_cast<std::size_t>(width));
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, cells.data(), static_cast<DWORD>(width), {0, row},
                                    &read);
        std::wstring line(cells.data(), read);
        while (!line.empty() && line.back() == L' ') line.pop_back();
        // The cursor's own line is empty after a program's last newline.
        if (row == info.dwCursorPosition.Y && line.empty()) break;
        WriteUtf8(report, line + L"\n");
    }
    return static_cast<int>(status);
}
