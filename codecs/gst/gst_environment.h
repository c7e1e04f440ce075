// What GStreamer takes from the process when it starts, made safe first:
// the registry file it reads and renames its new one over, whether plugins
// are scanned in a child process, and the program name it puts in install
// requests.
#pragma once

#include <string>

namespace fennix::codecs {

// The name that install requests carry, whatever the program was started as.
inline constexpr const char* kGstProgramName = "fennix";

// Readies the environment for gst_init; call it once, just before.
// - A registry path (GST_REGISTRY_1_0, else GST_REGISTRY, else GStreamer's
//   own in the cache folder) that names anything but a regular file (a FIFO
//   would hang the start, a device be read without end or renamed over) is
//   replaced by a private registry in the cache folder.
// - Plugins are scanned in GStreamer's child process only: a plugin that
//   prints or crashes while it is loaded must not do so in ours. A scanner
//   named by the environment is dropped (one that fails sends the scan into
//   our process), and where the installed one is missing plugins are not
//   scanned at all.
// - The program name is kGstProgramName.
// Returns what the user should know, lines ending in '\n' ("" for nothing).
std::string PrepareGstEnvironment();

}  // namespace fennix::codecs
