// How the file steps word a failure: what failed, then the system's text for
// its errno. One wording for every step.
#pragma once

#include <string>
#include <string_view>

namespace dirclip {

// The system's text for `error` (EIO's when it is 0, as after a short
// write); unlike strerror, safe beside other threads.
std::string SystemText(int error);

// "what: text".
std::string Reason(std::string_view what, int error);

}  // namespace dirclip
