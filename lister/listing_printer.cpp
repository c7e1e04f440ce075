/*
 * Turns listings into output in two steps. Render formats an entry into a RunOutput on whichever
 * thread read the file, and Write later replays the pieces to standard output and standard error
 * in order. With a census wanted, Render stores the listing itself and Print formats it during
 * Write, because the census and the JSON separator are state that one thread alone may change.
 * Begin comes first and End last, on the thread that calls Write. The first failed write to
 * standard output is remembered and silences that stream from then on.
 */
#include "lister/listing_printer.h"

#include <cerrno>

#include "console/console_text.h"
#include "lister/health_check.h"
#include "rows/list_format.h"

namespace fennix::lister {

// Drops the text once a write has failed, so callers need no check of their own and can ask
// Written() later.
void ListingPrinter::Out(std::string_view text) {
    if (m_written) Check(console::Write(stdout, text));
}

// Keeps the first failure's reason: errno moves on with every later call.
void ListingPrinter::Check(bool written) {
    if (written || !m_written) return;
    m_written = false;
    // A failed write may leave errno at 0. EIO stands in then, because ListAll returns this value
    // and 0 there means success.
    m_writeError = errno != 0 ? errno : EIO;
}

// Messages still go out after standard output has failed, and a failure on standard error changes
// no state.
void ListingPrinter::Err(std::string_view text) {
    // Flushed first so that, on one terminal, the message sits between the
    // lines of the files before and after it.
    if (m_written) Check(std::fflush(stdout) == 0);
    (void)console::Write(stderr, text);
}

void ListingPrinter::Begin() {
    if (m_options.json) Out("[\n");
    if (m_options.csv) Out(CsvHeader());
}

// What a refused file prints on standard error.
std::string ListingPrinter::FailureMessage(const FileListing& listing) const {
    std::string message = "fennix-list: " + FailureLine(listing.shown, listing.table);
    if (m_options.verbose && !listing.table.reason.empty())
        message += ReasonLine(listing.table.reason);
    return message;
}

// Returns early for a refused or streamless file, so such files alone never cause the codec
// registry to be loaded.
std::vector<codecs::CodecInfo> ListingPrinter::Describe(const FileListing& listing) const {
    if (!listing.table.opened || listing.streams.empty()) return {};
    std::unique_lock lock(m_codecsMutex);
    codecs::CodecRegistry* registry = m_codecs.Get();
    // Workers that each wait for the others' answers would list one at a time.
    if (registry != nullptr && registry->DescribesConcurrently()) lock.unlock();
    std::vector<codecs::CodecInfo> infos = DescribeStreams(listing.streams, registry);
    // Locking a unique_lock that already owns its mutex throws, hence the test. ReportProblem
    // needs the lock whichever way the streams were described.
    if (!lock.owns_lock()) lock.lock();
    m_codecs.ReportProblem();
    return infos;
}

std::vector<Finding> ListingPrinter::Findings(const FileListing& listing,
                                              const std::vector<codecs::CodecInfo>* codecs) const {
    if (m_device == nullptr || !listing.table.opened) return FindingsOf(listing, codecs);
    // The device's reasons by stream; one of the container's goes with the first.
    DeviceVerdict there{m_device->name, std::vector<std::string>(listing.streams.size())};
    for (const devices::VerdictReason& reason : JudgeListing(listing, *m_device).reasons) {
        const std::size_t i = reason.stream >= 0 ? std::size_t(reason.stream) : 0;
        // Guards the index. With no streams there is no slot at all, so even a container's reason,
        // sent to slot 0, is passed over.
        if (i >= there.notPlaying.size()) continue;
        std::string& words = there.notPlaying[i];
        // Several reasons for one stream share a string: codes A and B with texts x and y become
        // "A: x; B: y".
        words += (words.empty() ? "" : "; ") + std::string(devices::ReasonCode(reason.reason)) +
                 ": " + reason.text;
    }
    return FindingsOf(listing, codecs, &there);
}

// May run on several threads at once, so it changes only `out` and, through Describe, the codec
// registry under its mutex. One `out` can collect many entries.
void ListingPrinter::Render(const ListEntry& entry, FileListing listing, RunOutput& out) const {
    using Kind = RunOutput::Kind;
    if (entry.isProblem) {
        out.failed = true;
        out.Add(Kind::kErr, entry.problem);
        return;
    }
    // Neither the failure nor the findings are noted here; Print does both when Write reaches this
    // piece.
    if (m_options.summary) {
        out.AddListing(std::move(listing));
        return;
    }
    const bool opened = listing.table.opened;
    // Or-ed, since an earlier entry of the same run may already have failed.
    out.failed = out.failed || !opened;
    std::vector<codecs::CodecInfo> infos;
    if (m_options.longFields) infos = Describe(listing);
    // Null means the codecs were not asked for, while an empty vector means they were and there
    // was nothing to describe.
    const std::vector<codecs::CodecInfo>* codecs = m_options.longFields ? &infos : nullptr;
    if (m_options.csv) {
        out.Add(Kind::kOut, FormatCsvRows(listing, codecs));
    } else if (m_options.check) {
        const std::vector<Finding> findings = Findings(listing, codecs);
        if (!findings.empty()) {
            out.finding = true;
            out.Add(Kind::kOut, FormatFindings(listing.shown, findings));
        }
    } else if (m_options.json) {
        // Added without a separator: which object comes first is known only when the runs are
        // written in order.
        out.Add(Kind::kJsonItem, JsonObject(listing, codecs));
    } else if (opened) {
        out.Add(Kind::kOut, m_device != nullptr ? DeviceLine(listing, *m_device)
                                                : FormatLines(listing, codecs));
    } else {
        out.Add(Kind::kErr, FailureMessage(listing));
    }
}

void ListingPrinter::Write(RunOutput& out) {
    using Kind = RunOutput::Kind;
    m_anyFailed = m_anyFailed || out.failed;
    m_anyFinding = m_anyFinding || out.finding;
    std::size_t at = 0, listing = 0;
    for (const RunOutput::Piece& piece : out.pieces) {
        // The pieces lie end to end in one string. Sizes 3 and 2 give the ranges 0 to 2 and 3 to
        // 4; a listing piece has size 0 and leaves `at` where it was.
        const std::string_view text = std::string_view(out.text).substr(at, piece.size);
        at += piece.size;
        switch (piece.kind) {
            case Kind::kOut:
                Out(text);
                break;
            case Kind::kErr:
                Err(text);
                break;
            case Kind::kJsonItem:
                // The comma goes before an item, not after it, so two objects A and B print as "
                // A,\n  B" and End needs to add only the line break and bracket.
                Out(m_firstJson ? "  " : ",\n  ");
                m_firstJson = false;
                Out(text);
                break;
            case Kind::kListing:
                Print(out.listings[listing++]);
                break;
        }
    }
}

// Reached only through a listing piece, which Render adds only for the census.
void ListingPrinter::Print(const FileListing& listing) {
    const bool opened = listing.table.opened;
    m_anyFailed = m_anyFailed || !opened;
    std::vector<codecs::CodecInfo> infos;
    if (m_options.longFields) infos = Describe(listing);
    const std::vector<codecs::CodecInfo>* codecs = m_options.longFields ? &infos : nullptr;
    if (m_options.summary) m_summary.Add(listing, codecs);
    if (m_options.csv) {
        Out(FormatCsvRows(listing, codecs));
    } else if (m_options.check) {
        const std::vector<Finding> findings = Findings(listing, codecs);
        if (m_options.summary) m_summary.AddFindings(findings);
        m_anyFinding = m_anyFinding || !findings.empty();
        if (!m_options.summaryOnly) Out(FormatFindings(listing.shown, findings));
    } else if (m_options.json) {
        // Leaves before the separator, so m_firstJson stays true and the census can still be the
        // array's first item.
        if (m_options.summaryOnly) return;
        Out(m_firstJson ? "  " : ",\n  ");
        m_firstJson = false;
        Out(JsonObject(listing, codecs));
    } else if (opened) {
        if (!m_options.summaryOnly)
            Out(m_device != nullptr ? DeviceLine(listing, *m_device)
                                    : FormatLines(listing, codecs));
    } else {
        // A refusal is reported even when only the census is wanted.
        Err(FailureMessage(listing));
    }
}

// The file's object, with the device's verdict as its last member under --device.
std::string ListingPrinter::JsonObject(const FileListing& listing,
                                       const std::vector<codecs::CodecInfo>* codecs) const {
    std::string object = FormatJsonObject(listing, codecs);
    if (m_device == nullptr) return object;
    // Takes off the closing brace to append one more member, so {"a": 1} becomes {"a": 1, member}.
    // This relies on the object ending in its brace, with no newline, and having a member already.
    object.pop_back();
    return object + ", " + DeviceJsonMember(listing, *m_device) + "}";
}

void ListingPrinter::End() {
    if (m_options.json) {
        if (m_options.summary) {
            Out(m_firstJson ? "  " : ",\n  ");
            m_firstJson = false;
            Out(m_summary.Json());
        }
        // An empty array closes as "[\n]\n"; after an item its line must be ended first.
        Out(m_firstJson ? "]\n" : "\n]\n");
    } else if (m_options.summary) {
        Out(m_summary.Text());
    }
    // Buffered output may fail only when flushed, so Written() is final only after this.
    if (m_written) Check(std::fflush(stdout) == 0);
}

}  // namespace fennix::lister
