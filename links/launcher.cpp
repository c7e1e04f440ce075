/*
 * Tries the platform's opener and, on a result of 32 or less, runs the command registered for .htm
 * with the address appended. That lookup takes two steps: the default value of .htm names a class,
 * and the class's own key holds the command. When either step fails, the opener's code is
 * returned, so the caller gets the result of a launch attempt and not a lookup error. The other
 * functions turn such a code into text for an error box.
 */
#include "links/launcher.h"

#include <cstdio>

#include "translation/translate.h"

namespace links {

namespace {

// A browser must get the address as one argument, so the characters that
// would split or quote it on a command line travel percent-encoded.
void AppendAddress(std::string& command, const std::string& url) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : url) {
        // Where char is signed, a UTF-8 byte above 0x7F would be negative: it would pass the <=
        // 0x20 test and index hex out of range.
        const auto c = static_cast<unsigned char>(ch);
        // A blank becomes %20 and a quote %22. A percent sign is left alone, so an address that is
        // already encoded is not encoded twice.
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '\\') {
            command += '%';
            command += hex[c >> 4];
            command += hex[c & 0x0F];
        } else {
            command += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string BuildFallbackCommand(const std::string& registered, const std::string& url) {
    // UTF-8 never puts a quote or a percent sign inside a multi-byte
    // character, so a byte search is a character search here.
    std::string command = registered;
    // The quoted form is sought first so that its opening quote is cut too. Whatever follows the
    // placeholder is dropped with it: app "%1" -x keeps only app and its blank.
    std::string::size_type cut = command.find("\"%1\"");
    if (cut == std::string::npos) cut = command.find("%1");
    if (cut != std::string::npos) command.erase(cut);
    command += ' ';
    AppendAddress(command, url);
    return command;
}

long QueryClassKeyDefault(LaunchPlatform& platform, const std::string& subKey, std::string& out) {
    // Reading into a local leaves out untouched on failure and lets subKey and out be the same
    // string, as in the second lookup of LaunchUrl.
    std::string value;
    const long result = platform.ReadClassKeyDefault(subKey, value);
    if (result == 0) out = value;
    return result;
}

int LaunchUrl(LaunchPlatform& platform, const std::string& url, int showCmd) {
    const int shellResult = platform.ShellOpen(url, showCmd);
    if (shellResult > kLaunchFailureLimit) return shellResult;

    std::string command;
    if (QueryClassKeyDefault(platform, ".htm", command) != 0) return shellResult;
    // If .htm gives "htmlfile", the key read next is "htmlfile\shell\open\command".
    command += "\\shell\\open\\command";
    if (QueryClassKeyDefault(platform, command, command) != 0) return shellResult;

    return platform.RunCommandLine(BuildFallbackCommand(command, url), showCmd);
}

std::string LaunchErrorText(int code) {
    switch (code) {
        case 0:
            return "The operating system is out\nof memory or resources.";
        case 2:
            return "The specified file was not found.";
        case 3:
            return "The specified path was not found.";
        case 5:
            return "The operating system denied\naccess to the specified file.";
        case 8:
            return "There was not enough memory to complete the operation.";
        case 11:
            return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
        case 26:
            return "A sharing violation occurred. ";
        case 27:
            return "The filename association is\nincomplete or invalid.";
        case 28:
            return "The DDE transaction could not\nbe completed because the request timed out.";
        case 29:
            return "The DDE transaction failed.";
        case 30:
            return "The DDE transaction could not\nbe completed because other DDE "
                   "transactions\nwere being processed.";
        case 31:
            return "There is no application associated\nwith the given filename extension.";
        case 32:
            return "The specified dynamic-link library was not found.";
        default:
            break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Unknown Error (%d) occurred.", code);
    return text;
}

std::string LaunchErrorMessage(int code) {
    return "Unable to open hyperlink:\n\n" + LaunchErrorText(code);
}

std::string LinkFailureMessage(int code, const std::string& url, bool hasBrowser) {
    // The code appears only when a browser exists; otherwise the missing browser is the reason
    // given.
    if (hasBrowser) return LaunchErrorMessage(code);
    return "Unable to open hyperlink:\n\n" +
           fennix::translation::TrFormat("No web browser is installed to open {1}", {url});
}

std::string DocumentFailureMessage(int code, const std::string& path) {
    // 2: no opener to run; 31: the opener knows no program for the type.
    if (code == 2 || code == 31)
        return fennix::translation::TrFormat("No program is installed to open {1}", {path});
    return fennix::translation::TrFormat("Could not open {1}:", {path}) + "\n\n" +
           LaunchErrorText(code);
}

}  // namespace links
