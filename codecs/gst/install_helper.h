// The desktop's installer of missing plugins (GStreamer's
// gst-install-plugins-helper protocol), run as one of our own helpers:
// GStreamer's own call starts it with no time limit, lets it fill our
// terminal and leaves it running after we exit. Here it gets a time limit,
// a bound on what is read of it, and a process group that is killed on a
// limit and when we exit.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "codecs/gst/helper_process.h"
#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

// An install asks the user, then downloads: far longer than a look-up.
inline constexpr HelperLimits kInstallHelperLimits{
    .time = std::chrono::minutes(20), .bytes = std::uint64_t{16} << 20, .line = 1 << 20};

// The helper GStreamer would start: $GST_INSTALL_PLUGINS_HELPER, else the
// one this system's GStreamer names; "" when it is not an executable file.
std::string InstallHelperPath();

// Runs `helper` on `details` within `limits`, its output read and dropped,
// and says what its exit status means.
InstallOutcome RunInstallHelper(const std::string& helper, const std::vector<std::string>& details,
                                const HelperLimits& limits);

// Runs the helper on a thread of its own; `done` runs on GLib's default
// main context once it ends. False (and `done` is not called) when there is
// no helper or an install is already running.
bool StartInstallHelper(std::vector<std::string> details, std::function<void(InstallOutcome)> done);

}  // namespace fennix::codecs
