// Opens a web address in the user's browser: the desktop's opener first,
// then the command registered for web pages with the address appended.
#pragma once

#include <string>

#include "links/launch_platform.h"

namespace links {

// The command line for the registered open command: the text before the
// first quoted or bare "%1" (or all of it), a blank, then url.
std::string BuildFallbackCommand(const std::string& registered, const std::string& url);

// Reads the default value of a class key; 0 or the platform's error code.
long QueryClassKeyDefault(LaunchPlatform& platform, const std::string& subKey, std::string& out);

// The shell's code when it succeeds or the fallback cannot be used,
// otherwise the code of running the registered command.
int LaunchUrl(LaunchPlatform& platform, const std::string& url, int showCmd);

// The message of the error box for a failure code, without its prefix.
std::string LaunchErrorText(int code);
// The whole message of the error box.
std::string LaunchErrorMessage(int code);

// What a failed link's box says: the error box's message for `code`, or,
// where the desktop has no web browser at all, that none is installed to
// open `url`.
std::string LinkFailureMessage(int code, const std::string& url, bool hasBrowser);

// What a file that would not open says: that no program for its type is
// installed (the opener found none, or there is no opener), or the error
// text for `code`; either way naming the file.
std::string DocumentFailureMessage(int code, const std::string& path);

}  // namespace links
