// Prints the results of a run in order: the lines or JSON objects on
// standard output, failures and walk problems on standard error, and the
// census at the end.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "lister/collection_summary.h"
#include "lister/health_check.h"
#include "lister/list_options.h"
#include "lister/ordered_lister.h"
#include "rows/codec_fields.h"
#include "rows/device_fields.h"

namespace fennix::lister {

class ListingPrinter {
public:
    explicit ListingPrinter(const ListOptions& options) : m_options(options) {}

    // With --device: the family every listed file is judged for.
    void SetDevice(const devices::DeviceProfile* device) { m_device = device; }

    void Begin();
    // Appends what `entry` prints: the listing's lines made here, on any
    // thread (with --long, the codecs asked one thread at a time), or (for
    // the census, which needs this printer's state) the listing itself, for
    // Write to print.
    void Render(const ListEntry& entry, FileListing listing, RunOutput& out) const;
    // Prints a run's output, in order; on the thread of Begin and End.
    void Write(RunOutput& out);
    void End();

    // False once a write to standard output failed; nothing more is written then.
    bool Written() const { return m_written; }
    // The errno of the failed write.
    int WriteError() const { return m_writeError; }
    // True when a file was refused or a folder could not be walked.
    bool AnyFailed() const { return m_anyFailed; }
    // With --check: true when some file had a finding.
    bool AnyFinding() const { return m_anyFinding; }

private:
    void Print(const FileListing& listing);
    // --check's findings of a listing; any thread.
    std::vector<Finding> Findings(const FileListing& listing,
                                  const std::vector<codecs::CodecInfo>* codecs) const;
    // The codec answers for an opened listing's streams; any thread.
    std::vector<codecs::CodecInfo> Describe(const FileListing& listing) const;
    std::string FailureMessage(const FileListing& listing) const;
    void Out(std::string_view text);
    void Err(std::string_view text);
    void Check(bool written);

    std::string JsonObject(const FileListing& listing,
                           const std::vector<codecs::CodecInfo>* codecs) const;

    const ListOptions& m_options;
    const devices::DeviceProfile* m_device = nullptr;
    CollectionSummary m_summary;
    // Loaded on the first file that --long lists; the workers take turns
    // unless the registry takes calls side by side.
    mutable std::mutex m_codecsMutex;
    mutable LazyCodecRegistry m_codecs;
    bool m_written = true;
    int m_writeError = 0;
    bool m_anyFailed = false;
    bool m_anyFinding = false;
    bool m_firstJson = true;
};

}  // namespace fennix::lister
