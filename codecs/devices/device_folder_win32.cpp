/*
 * Derives the device folder and the choice file from APPDATA, passing an empty path on when it
 * gives no folder.
 */
#include <cstdlib>

#include "codecs/devices/device_catalog.h"

namespace fennix::devices {

namespace {

std::filesystem::path ConfigFolder() {
    // The wide form keeps user names that the ANSI code page cannot hold.
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0') return {};
    const std::filesystem::path folder(appData);
    // A relative value would make the folder depend on the current directory.
    return folder.is_absolute() ? folder / L"fennix" : std::filesystem::path();
}

}  // namespace

std::filesystem::path UserDeviceFolder() {
    const std::filesystem::path folder = ConfigFolder();
    return folder.empty() ? folder : folder / L"devices";
}

std::filesystem::path DeviceChoiceFile() {
    const std::filesystem::path folder = ConfigFolder();
    return folder.empty() ? folder : folder / L"device-choice";
}

}  // namespace fennix::devices
