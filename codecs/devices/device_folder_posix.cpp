/*
 * Derives the device folder and the choice file from one configuration folder taken from the
 * environment, passing an empty path on when there is none.
 */
#include <cstdlib>

#include "codecs/devices/device_catalog.h"

namespace fennix::devices {

namespace {

std::filesystem::path ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME=/cfg gives /cfg/fennix; an unset, empty or relative value falls through to
    // HOME.
    if (config != nullptr && config[0] == '/') return std::filesystem::path(config) / "fennix";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "fennix";
    return {};
}

}  // namespace

std::filesystem::path UserDeviceFolder() {
    const std::filesystem::path folder = ConfigFolder();
    return folder.empty() ? folder : folder / "devices";
}

std::filesystem::path DeviceChoiceFile() {
    const std::filesystem::path folder = ConfigFolder();
    return folder.empty() ? folder : folder / "device-choice";
}

}  // namespace fennix::devices
