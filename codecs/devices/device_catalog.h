// The device profiles there are: those shipped with Fennix, then the user's
// own from their configuration folder, where a file naming the same device
// takes the shipped one's place. A file that does not parse is reported and
// skipped; the others still load.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/devices/device_profile.h"

namespace fennix::devices {

struct ShippedProfile {
    std::string_view file;  // "streaming-stick.device"
    std::string_view text;
};

// The profiles built into the program, in name order.
std::span<const ShippedProfile> ShippedProfiles();

struct DeviceCatalog {
    std::vector<DeviceProfile> devices;  // by name
    std::vector<ProfileError> errors;    // one per file skipped

    const DeviceProfile* Find(std::string_view name) const;
};

// The shipped profiles, then every "*.device" file in `userFolder` (none
// when it is empty or missing), in name order.
DeviceCatalog LoadDeviceCatalog(const std::filesystem::path& userFolder);

// $XDG_CONFIG_HOME/fennix/devices, or ~/.config/fennix/devices; a relative
// XDG_CONFIG_HOME is ignored, as the base directory rules say. Windows:
// %APPDATA%\fennix\devices. Empty when no home is known.
std::filesystem::path UserDeviceFolder();

// The file that remembers the Stream details box's device choice, beside
// the user's device folder: .../fennix/device-choice.
std::filesystem::path DeviceChoiceFile();

// The device chosen last in the Stream details box, "" when none; and
// keeping a new choice ("" forgets it). False when it could not be written.
std::string LoadDeviceChoice(const std::filesystem::path& file);
bool SaveDeviceChoice(const std::filesystem::path& file, const std::string& name);

}  // namespace fennix::devices
