// The XDG base folders as the XDG rule reads them: a relative value is
// invalid and ignored, so that nothing is read from or written under the
// folder the user happens to stand in.
#pragma once

#include <string>

namespace fennix::codecs {

// XDG_CACHE_HOME when absolute, else $HOME/.cache; "" when neither says.
std::string UserCacheHome();

// Sets each XDG variable that holds a relative folder to "" (unset, as the
// rule reads it) and drops relative entries from the lists, so that the
// libraries we start (GLib, GStreamer) follow the rule too. Only variables
// already there are changed: the environment's array is not moved.
void DropRelativeXdgVariables();

}  // namespace fennix::codecs
