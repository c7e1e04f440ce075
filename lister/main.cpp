// fennix-list: prints the stream table of each media file named, or of every
// media file in the folders named, for people who check many files or script
// the check.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/console_text.h"
#include "console/standard_streams.h"
#include "lister/command_line.h"
#include "lister/folder_walk.h"
#include "lister/list_options.h"
#include "lister/listing_printer.h"
#include "lister/ordered_lister.h"
#include "rows/list_format.h"
#include "translation/console_catalogs.h"
#include "translation/translate.h"

namespace {

using namespace fennix::lister;
namespace console = fennix::console;
using fennix::translation::Tr;
using fennix::translation::TrFormat;

// The middle status covers more than refused files: findings under --check, closed standard output
// and failed writes end with it too.
enum ExitStatus { kListed = 0, kNotListed = 1, kUsageError = 2 };

// The error_code overload does not throw. A path that is missing or cannot be examined counts as
// no folder and goes on to be listed as a file, where its failure is reported.
bool IsFolder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// Lists every file, and with -r every folder's files; 0, or the errno of the
// write that failed.
int ListAll(const ListOptions& options, const fennix::devices::DeviceProfile* device,
            bool& anyFailed) {
    // Declared before the lister, whose callbacks hold a reference to it until the workers are
    // joined.
    ListingPrinter printer(options);
    printer.SetDevice(device);
    printer.Begin();
    {
        // The inner scope ends the lister, and with it the worker threads, before End closes the
        // output. The first callback may run on several threads at once; the second runs only on
        // this one, which is what Write requires.
        OrderedLister lister(
            options.jobs,
            [&](const ListEntry& entry, RunOutput& out) {
                // An entry without names is a single file or a problem. One with names stands for
                // many files of a folder, all rendered into the same output.
                if (!entry.slice.names) {
                    // A problem has no file to read; Render returns before it looks at the empty
                    // listing.
                    printer.Render(entry, entry.isProblem ? FileListing() : ListFile(entry.file),
                                   out);
                    return;
                }
                ForEachFileOf(entry.slice, [&](FileToList& file) {
                    printer.Render(entry, ListFile(file), out);
                    return true;
                });
            },
            [&](RunOutput& out) { printer.Write(out); });
        // The callbacks that add files return false once standard output has failed, since nothing
        // read after that could be printed.
        WalkVisitor visit{[&](FileToList& file) {
                              lister.AddFile(std::move(file));
                              return printer.Written();
                          },
                          [&](const std::string& message) { lister.AddProblem(message); }};
        visit.slice = [&](FolderSlice& slice) {
            lister.AddSlice(std::move(slice));
            return printer.Written();
        };
        // Queues a partly filled run, so that workers can start on the files found so far.
        visit.reading = [&] { lister.Flush(); };
        visit.drain = [&] { lister.Drain(); };
        for (const FileArgument& file : options.files) {
            // The same stop for the named arguments: a broken pipe ends the run without reading
            // the rest.
            if (!printer.Written()) break;
            // Without -r a folder is handed over like a file.
            if (options.recursive && IsFolder(file.path)) {
                WalkFolder(file, options.all, visit);
            } else {
                lister.AddFile(FileToList{nullptr, file});
            }
        }
        // Needed before the scope ends: the lister's destructor lets the workers finish but writes
        // none of their output.
        lister.Drain();
    }
    printer.End();
    // Read after the last run is written, because the flags are gathered in Write and Print.
    anyFailed = printer.AnyFailed() || printer.AnyFinding();
    return printer.Written() ? 0 : printer.WriteError();
}

}  // namespace

int main(int argc, char** argv) {
    // Every file we open is read-only: a write that lands on one where the
    // null device could not be had fails instead of changing it.
    const bool outputWasClosed = fennix::console::GuardStandardStreams().outputWasClosed;
    // Comes before the first Tr, so that even the earliest message can be translated.
    fennix::translation::UseConsoleCatalogs();
    if (outputWasClosed) {
        (void)console::Write(
            stderr,
            "fennix-list: " + Tr("cannot write the listing: standard output is closed") + "\n");
        return kNotListed;
    }
    const ParsedOptions parsed = ParseOptions(CommandLineArguments(argc, argv));
    if (!parsed.options) {
        (void)console::Write(stderr, "fennix-list: " + parsed.error + "\n" + UsageLine());
        return kUsageError;
    }
    // Refers into `parsed`, which lives until main returns; the printer keeps a reference to these
    // options as well.
    const ListOptions& options = *parsed.options;
    if (options.help) {
        const std::string help = HelpText();
        const bool written = console::Write(stdout, help);
        // The flush is part of the test, since a full disk may show only when the buffer is
        // emptied.
        return written && std::fflush(stdout) == 0 ? kListed : kNotListed;
    }
    // --device: the shipped profiles and the user's; a file that does not parse is said and
    // skipped.
    fennix::devices::DeviceCatalog catalog;
    // Stays null without --device, and the printer then judges no file. The catalog is loaded only
    // when the option is given.
    const fennix::devices::DeviceProfile* device = nullptr;
    if (!options.device.empty()) {
        catalog = fennix::devices::LoadDeviceCatalog(fennix::devices::UserDeviceFolder());
        for (const fennix::devices::ProfileError& e : catalog.errors)
            (void)console::Write(
                stderr, "fennix-list: " +
                            TrFormat("device profile skipped: {1}", {EscapeFileName(e.Text())}) +
                            "\n");
        // Tested before the lookup, so "list" always shows the profiles and never selects one by
        // that name.
        if (options.device == "list") {
            const bool written = console::Write(stdout, DeviceListText(catalog));
            return written && std::fflush(stdout) == 0 ? kListed : kNotListed;
        }
        device = catalog.Find(options.device);
        if (device == nullptr) {
            (void)console::Write(stderr,
                                 "fennix-list: " +
                                     TrFormat("no device profile '{1}' ({2} shows them)",
                                              {EscapeFileName(options.device), "--device list"}) +
                                     "\n");
            return kUsageError;
        }
    }
    // Checked this late so that --help and --device list work without any file named.
    if (options.files.empty()) {
        (void)console::Write(stderr, UsageLine());
        return kUsageError;
    }

    bool anyFailed = false;
    // A failed write outranks refused files: its reason is printed and `anyFailed` is not
    // consulted.
    if (const int error = ListAll(options, device, anyFailed); error != 0) {
        (void)console::Write(stderr, "fennix-list: " +
                                         TrFormat("cannot write the listing: {1}",
                                                  {std::generic_category().message(error)}) +
                                         "\n");
        return kNotListed;
    }
    return anyFailed ? kNotListed : kListed;
}
