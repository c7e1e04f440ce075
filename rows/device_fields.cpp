#include "rows/device_fields.h"

#include "rows/list_format.h"

namespace fennix::lister {

devices::DeviceVerdict JudgeListing(const FileListing& listing,
                                    const devices::DeviceProfile& device) {
    if (!listing.table.opened) return {false, {}};
    return devices::JudgeTracks(device, ContainerName(listing.health.container),
                                devices::TracksOf(listing.streams));
}

std::string DeviceLine(const FileListing& listing, const devices::DeviceProfile& device) {
    const devices::DeviceVerdict verdict = JudgeListing(listing, device);
    std::string out = EscapeFileName(listing.shown) + '\t';
    out += verdict.playsDirectly ? "plays directly on " : "does not play directly on ";
    out += device.name;
    for (const devices::VerdictReason& r : verdict.reasons)
        // The words are ours (codec names, numbers): nothing in them needs escaping.
        out += std::string("\t") + devices::ReasonCode(r.reason) + ": " + r.text;
    return out + '\n';
}

std::string DeviceJsonMember(const FileListing& listing, const devices::DeviceProfile& device) {
    const devices::DeviceVerdict verdict = JudgeListing(listing, device);
    std::string out = "\"device\": {\"name\": " + JsonString(device.name) +
                      ", \"plays_directly\": " + (verdict.playsDirectly ? "true" : "false") +
                      ", \"reasons\": [";
    for (std::size_t i = 0; i < verdict.reasons.size(); ++i) {
        const devices::VerdictReason& r = verdict.reasons[i];
        out += i == 0 ? "" : ", ";
        out += "{\"code\": " + JsonString(devices::ReasonCode(r.reason)) +
               ", \"text\": " + JsonString(r.text) +
               ", \"stream\": " + (r.stream < 0 ? "null" : std::to_string(r.stream)) + "}";
    }
    return out + "]}";
}

std::string DeviceListText(const devices::DeviceCatalog& catalog) {
    std::string out;
    for (const devices::DeviceProfile& d : catalog.devices)
        out += d.name + '\t' + EscapeFileName(d.title) + '\t' +
               (d.file.find('/') == std::string::npos && d.file.find('\\') == std::string::npos
                    ? "shipped"
                    : EscapeFileName(d.file)) +
               '\n';
    return out;
}

}  // namespace fennix::lister
