// A file's verdict on a device as fennix-list prints it: one line per file,
// or a JSON "device" member, each reason in words and as its stable code.
#pragma once

#include <string>

#include "codecs/devices/device_catalog.h"
#include "codecs/devices/device_verdict.h"
#include "rows/file_listing.h"

namespace fennix::lister {

// The verdict on a listed file; a refused file plays nowhere and has no reasons.
devices::DeviceVerdict JudgeListing(const FileListing& listing,
                                    const devices::DeviceProfile& device);

// "FILE<TAB>plays directly on NAME\n", or "FILE<TAB>does not play directly on
// NAME<TAB>CODE: words<TAB>...\n".
std::string DeviceLine(const FileListing& listing, const devices::DeviceProfile& device);

// `"device": {"name", "plays_directly", "reasons": [{"code", "text", "stream"}]}`.
std::string DeviceJsonMember(const FileListing& listing, const devices::DeviceProfile& device);

// --device list: "NAME<TAB>title<TAB>where it comes from\n" for each profile.
std::string DeviceListText(const devices::DeviceCatalog& catalog);

}  // namespace fennix::lister
