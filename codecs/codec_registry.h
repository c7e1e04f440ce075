// The codec knowledge of the system: names a stream's format, lists the
// decoders installed for it and asks the desktop to install one. Each
// platform fills it from its own registries; the reader, the dialog and the
// lister know only this interface.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "streams/avi_file.h"

namespace fennix::codecs {

struct Decoder {
    std::string element;  // the decoder's own name, e.g. "avdec_h264"
    std::string plugin;   // the plugin or library that holds it
    std::string source;   // the plugin's source package, "" when it does not say
};

struct CodecInfo {
    std::string name;               // the format's codec name, "" when unknown
    std::string handlerName;        // the stream header handler's name where it differs, else ""
    bool needsDecoder = true;       // false for raw formats
    std::vector<Decoder> decoders;  // installed here, best first
    // When a decoder is needed and none is installed: whether the desktop's
    // installer can be asked, and the package that would bring one ("" when
    // no package is known).
    bool canInstall = false;
    std::string package;
    std::string installRequest;  // what RequestInstall passes on; platform's own form

    bool Known() const { return !name.empty(); }
    bool Playable() const { return Known() && (!needsDecoder || !decoders.empty()); }
};

enum class InstallOutcome {
    kInstalled,  // something was installed: look the stream up again
    kNotFound,   // the installer knows no package for it
    kDeclined,   // the user said no
    kFailed,     // the installer ran and failed, or could not be started
};

class CodecRegistry {
public:
    virtual ~CodecRegistry() = default;

    // Blocks while the registry is built on first use: call it off any UI thread.
    virtual CodecInfo Describe(const AviStreamInfo& stream) = 0;

    // Hands `info.installRequest` to the desktop's installer; `done` runs on the
    // main thread's event loop when the installer ends. False when no installer
    // could be started (done is not called then).
    virtual bool RequestInstall(const CodecInfo& info,
                                std::function<void(InstallOutcome)> done) = 0;
};

// This platform's registry, or nullptr (with `error` set) when it cannot be loaded;
// a registry that lacks part of the system's codecs says which in `error`.
std::unique_ptr<CodecRegistry> CreateSystemCodecRegistry(std::string& error);

}  // namespace fennix::codecs
