/*
 * Gathers the device profiles and keeps the user's chosen device name on disk. LoadDeviceCatalog
 * sends the shipped texts and then the user's files through the same parser, and Add lets a later
 * profile replace an earlier one of the same name, so the order of the two passes decides which
 * wins. LoadDeviceChoice and SaveDeviceChoice work on a separate one-line file and do not consult
 * the catalogue.
 */
#include "codecs/devices/device_catalog.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fennix::devices {

namespace {

// A user's profile is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxProfileBytes = 256u << 10;

// Replacing in place keeps names unique, so Find has one candidate at most.
void Add(DeviceCatalog& catalog, DeviceProfile profile) {
    const auto same = std::find_if(catalog.devices.begin(), catalog.devices.end(),
                                   [&](const DeviceProfile& d) { return d.name == profile.name; });
    if (same != catalog.devices.end())
        *same = std::move(profile);
    else
        catalog.devices.push_back(std::move(profile));
}

}  // namespace

// The pointer leads into `devices` and is good only until that vector changes or goes away.
const DeviceProfile* DeviceCatalog::Find(std::string_view name) const {
    for (const DeviceProfile& d : devices)
        if (d.name == name) return &d;
    return nullptr;
}

DeviceCatalog LoadDeviceCatalog(const std::filesystem::path& userFolder) {
    DeviceCatalog catalog;
    for (const ShippedProfile& shipped : ShippedProfiles()) {
        ProfileError error;
        if (std::optional<DeviceProfile> p =
                ParseDeviceProfile(shipped.text, std::string(shipped.file), error))
            Add(catalog, std::move(*p));
        else
            catalog.errors.push_back(std::move(error));
    }
    std::error_code ec;
    if (userFolder.empty() || !std::filesystem::is_directory(userFolder, ec)) return catalog;
    std::vector<std::filesystem::path> files;
    // The error-code forms end the scan with the files found so far, where the plain ones would
    // throw.
    for (std::filesystem::directory_iterator it(userFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() == ".device" && it->is_regular_file(ec))
            files.push_back(it->path());
    }
    // Directory order is unspecified. Sorting makes it repeatable which of two user files for one
    // device wins: the later path.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        const std::string shown = file.string();
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        // Checked before the buffer is allocated; a file of exactly 262144 bytes still passes.
        if (ec || size > kMaxProfileBytes) {
            catalog.errors.push_back({shown, 0, "file", "larger than a device profile can be"});
            continue;
        }
        std::string text(std::size_t(size), '\0');
        std::ifstream in(file, std::ios::binary);
        // A file that shrank after it was measured gives a short read and is reported here too.
        if (!in.read(text.data(), std::streamsize(size))) {
            catalog.errors.push_back({shown, 0, "file", "could not be read"});
            continue;
        }
        ProfileError error;
        if (std::optional<DeviceProfile> p = ParseDeviceProfile(text, shown, error))
            Add(catalog, std::move(*p));
        else
            catalog.errors.push_back(std::move(error));
    }
    std::sort(catalog.devices.begin(), catalog.devices.end(),
              [](const DeviceProfile& a, const DeviceProfile& b) { return a.name < b.name; });
    return catalog;
}

std::string LoadDeviceChoice(const std::filesystem::path& file) {
    if (file.empty()) return {};
    std::ifstream in(file, std::ios::binary);
    std::string name;
    std::getline(in, name);
    // Only a name a profile could have: the file is the user's to edit.
    const bool valid =
        !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
            // Binary mode keeps a '\r', so a name saved with a Windows line end fails this test
            // and counts as no choice.
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
    return valid ? name : std::string();
}

bool SaveDeviceChoice(const std::filesystem::path& file, const std::string& name) {
    if (file.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Writing beside the target and renaming keeps the old choice whole if the write fails. An
    // empty name leaves a bare newline, which LoadDeviceChoice reads as none.
    const std::filesystem::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << name << '\n';
        // A folder that could not be created shows up here, as the stream then failed to open. The
        // inner scope closes the file before the rename.
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temporary, file, ec);
    return !ec;
}

}  // namespace fennix::devices
