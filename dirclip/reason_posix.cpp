/*
 * Words errno values through the C++ library, whose message is returned as a string of its own.
 */
#include "dirclip/reason_posix.h"

#include <cerrno>
#include <system_error>

namespace dirclip {

std::string SystemText(int error) {
    return std::generic_category().message(error != 0 ? error : EIO);
}

std::string Reason(std::string_view what, int error) {
    return std::string(what) + ": " + SystemText(error);
}

}  // namespace dirclip
