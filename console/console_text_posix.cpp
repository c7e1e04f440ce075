#include "console/console_text.h"

namespace fennix::console {

// A terminal takes the bytes: its locale is the user's business.
bool Write(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

}  // namespace fennix::console
