// The codec knowledge of the system: names a stream's format, lists the
// decoders installed for it and asks the desktop to install one. Each
// platform fills it from its own registries; the reader, the dialog and the
// lister know only this interface.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result/result.h"
#include "streams/media_file.h"

namespace fennix::codecs {

struct Decoder {
    std::string element;  // the decoder's own name, e.g. "avdec_h264"
    std::string plugin;   // the plugin or library that holds it
    std::string source;   // the plugin's source package, "" when it does not say
    std::string parser;   // the parser the stream must pass first, "" when none

    friend bool operator==(const Decoder&, const Decoder&) = default;
};

// What keeps a stream from playing when nothing here decodes it.
enum class Missing {
    kNothing,  // it plays, or nothing is known of it
    kDecoder,  // no decoder takes the format
    kParser,   // a decoder is here, but not the parser that brings the stream into its form
    kReader,   // the platform's AVI reader hands the code to no decoder at all
    kDemuxer,  // the platform has no reader for the file's container (missingElement)
};

struct CodecInfo {
    std::string name;               // the format's codec name, "" when unknown
    std::string handlerName;        // the stream header handler's name where it differs, else ""
    std::string codecId;            // the knowledge table's id, "" when the table lacks the code
    bool codeReversed = false;      // the format code is stored back to front
    bool needsDecoder = true;       // false for raw formats
    bool rawReadable = true;        // raw data whose layout the platform's reader takes
    bool searched = true;           // false when the decoders could not be searched at all
    std::vector<Decoder> decoders;  // the decoders of the chains that play it here, best first
    // When a decoder is needed and none is installed: whether the desktop's
    // installer can be asked, and the package that would bring one ("" when
    // no package is known).
    bool canInstall = false;
    std::string package;
    std::string installRequest;  // what RequestInstall passes on; platform's own form
    Missing missing = Missing::kNothing;
    std::string missingElement;  // the parser that is missing, when it is one
    std::string storeExtension;  // Windows: Microsoft's Store extension that would decode it
    // Why no package could be looked for (apt-cache failed or passed a
    // limit), "" when the package data was read; such an answer is not kept.
    std::string packageProblem;
    // Decoders that take the format but not this stream's profile, in words; "" when none.
    std::string excludedNote;

    friend bool operator==(const CodecInfo&, const CodecInfo&) = default;

    bool Known() const { return !name.empty(); }
    bool Playable() const { return Known() && (needsDecoder ? !decoders.empty() : rawReadable); }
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
    virtual CodecInfo Describe(const StreamInfo& stream) = 0;

    // Hands `info.installRequest` to the desktop's installer; `done` runs on the
    // main thread's event loop when the installer ends. False when no installer
    // could be started (done is not called then).
    virtual bool RequestInstall(const CodecInfo& info,
                                std::function<void(InstallOutcome)> done) = 0;

    // Whether the decoders can be searched: a failure when the platform's
    // codec libraries failed to load after the registry was made.
    virtual Result<void> DecoderSearch() const { return {}; }

    // What the user should know of a registry that lacks part of the
    // system's codecs; "" when it has them all.
    virtual std::string Notice() const { return {}; }

    // Whether Describe may be called from several threads at once; callers
    // take turns otherwise.
    virtual bool DescribesConcurrently() const { return false; }
};

// This platform's registry, or why it cannot be loaded.
Result<std::unique_ptr<CodecRegistry>> CreateSystemCodecRegistry();

}  // namespace fennix::codecs
