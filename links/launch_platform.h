// The three platform operations that the URL launcher needs, so that the
// launcher's steps run the same over the real desktop and over a test double.
#pragma once

#include <string>

namespace links {

// Codes above this mean success, as the Windows shell and loader report them.
inline constexpr int kLaunchFailureLimit = 32;
// What the Linux layer reports for a start that worked.
inline constexpr int kLaunchStarted = 42;

// The window show command that a click passes: SW_SHOW (not SW_SHOWNORMAL, 1).
inline constexpr int kShowWindow = 5;

class LaunchPlatform {
public:
    virtual ~LaunchPlatform() = default;

    // Opens url with the desktop's own opener; above 32 is success.
    virtual int ShellOpen(const std::string& url, int showCmd) = 0;
    // 0 and the default value of the class key subKey in out, or an error code.
    virtual long ReadClassKeyDefault(const std::string& subKey, std::string& out) = 0;
    // Starts a command line; above 32 is success, else a loader code.
    virtual int RunCommandLine(const std::string& commandLine, int showCmd) = 0;
    // Whether the desktop names any program for web pages; asked only after
    // a failure, so that it can say that none is installed.
    virtual bool HasWebBrowser() { return true; }
};

// The platform the program runs on; lives as long as the process.
LaunchPlatform& SystemLaunchPlatform();

// Opens the file at `path` (UTF-8) with the program the desktop has for its
// type; above 32 is success, else a Shell or loader code as ShellOpen gives.
// May take as long as the opener: call it off the UI thread.
int OpenDocument(const std::string& path);

}  // namespace links
