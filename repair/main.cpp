// fennix-repair FILE [-o OUT] [-f] [--json]: writes a copy of a cut or
// index-less AVI or Matroska file that players can play and seek. FILE is
// only read.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "repair/avi_repair.h"
#include "repair/repair_file.h"
#include "repair/report.h"
#include "rows/list_format.h"
#include "translation/console_catalogs.h"
#include "translation/translate.h"

#if defined(_WIN32)
#include "console/command_arguments.h"
#else
#include "console/standard_streams.h"
#endif

#if defined(__MINGW32__)
// Names are taken as given, wildcards and all.
int _dowildcard = 0;
#endif  // defined(__MINGW32__)

namespace {

using fennix::repair::Outcome;
namespace fs = std::filesystem;
using fennix::translation::Tr;
using fennix::translation::TrFormat;

// A run that finds nothing to repair also ends as kDone. kUsage is returned only when Parse turns
// the arguments down.
enum { kDone = 0, kFailed = 1, kUsage = 2 };

constexpr const char* kUsageText = fennix::translation::TrNoop(
    "usage: fennix-repair FILE [-o OUT] [-f] [--json] [--faststart] [--reference GOOD]\n");

// Parse fills this once and Run only reads it. An empty `reference` means that none was given,
// while `out` gets a default name when there was no -o.
struct Options {
    fs::path file;
    fs::path out;
    fs::path reference;
    bool force = false;
    bool json = false;
    bool faststart = false;
    bool help = false;
};

using fennix::repair::Shown;

// A name as a terminal line shows it, escaped as fennix-list escapes it.
std::string Escaped(const fs::path& path) {
    return fennix::lister::EscapeFileName(Shown(path));
}

// Reads the arguments left to right and returns false where the usage text should be the answer.
// Options and FILE may come in any order. After "--" each argument is taken as a name, so `--
// -x.avi` repairs a file called "-x.avi".
bool Parse(const std::vector<fs::path>& args, Options& o) {
    bool haveFile = false, haveOut = false, endOfOptions = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string a = Shown(args[i]);
        if (!endOfOptions && a == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && (a == "-h" || a == "--help")) {
            o.help = true;
        } else if (!endOfOptions && a == "-f") {
            o.force = true;
        } else if (!endOfOptions && a == "--json") {
            o.json = true;
        } else if (!endOfOptions && a == "--faststart") {
            o.faststart = true;
        } else if (!endOfOptions && a == "--reference") {
            // There is no flag for a reference already seen: a path that is not empty serves as
            // one. An empty value therefore has to be refused here, or a second --reference would
            // pass as the first.
            if (!o.reference.empty() || i + 1 == args.size() || args[i + 1].empty()) return false;
            o.reference = args[++i];
        } else if (!endOfOptions && a == "-o") {
            if (haveOut || i + 1 == args.size()) return false;
            o.out = args[++i];
            haveOut = true;
        } else if (!endOfOptions && a.size() > 1 && a[0] == '-') {
            // A lone "-" does not come here, as the test asks for more than one character. It is
            // taken as a file name.
            return false;
        } else {
            if (haveFile) return false;
            o.file = args[i];
            haveFile = true;
        }
    }
    // Help needs no FILE, so this comes before the check for one. An argument refused in the loop
    // still wins: two file names with -h give the usage error.
    if (o.help) return true;
    // An explicit but empty -o is refused rather than replaced by the default name, which is why
    // haveOut is kept apart from the path itself.
    if (!haveFile || o.file.empty() || (haveOut && o.out.empty())) return false;
    if (!haveOut) o.out = fennix::repair::DefaultCopyName(o.file);
    return true;
}

// A message that may quote a name: its control bytes escaped as the name's are.
std::string Clean(const std::string& message) {
    return fennix::lister::EscapeFileName(message);
}

// Holds the options by reference, so they must outlive it. Go does the repair and keeps its
// findings, then Finish prints them and picks the exit status.
class Run {
public:
    explicit Run(const Options& o) : m_o(o) {}

    int Go();

private:
    // Says how the run ended and returns its status.
    int Finish(Outcome outcome, const std::string& message) {
        // In JSON mode success and failure alike go to standard output as one report. The copy's
        // name and the findings are added only for kWritten, since after other outcomes there is
        // no finished copy to describe.
        if (m_o.json) {
            fennix::repair::ReportFields fields{
                .file = Shown(m_o.file), .outcome = outcome, .message = message};
            if (outcome == Outcome::kWritten) {
                fields.output = Shown(m_o.out);
                fields.findings = &m_findings;
            }
            std::printf("%s\n", fennix::repair::JsonReport(fields).c_str());
        } else if (outcome == Outcome::kWritten) {
            const fennix::repair::FileRepair r{outcome, message, m_findings};
            std::fputs(fennix::repair::ResultText(Escaped(m_o.file), Escaped(m_o.out), r).c_str(),
                       stdout);
        } else if (outcome == Outcome::kNotNeeded) {
            std::fputs(
                (TrFormat("{1} needs no repair: {2}", {Escaped(m_o.file), message}) + "\n").c_str(),
                stdout);
        } else if (outcome == Outcome::kCannotOpen) {
            // Two lines are printed here: first the general failure line for the file, then the
            // particular reason with its control bytes escaped.
            std::fputs(("fennix-repair: " + fennix::lister::FailureLine(Shown(m_o.file))).c_str(),
                       stderr);
            std::fputs(("fennix-repair: " + Clean(message) + "\n").c_str(), stderr);
        } else if (outcome == Outcome::kRefused) {
            std::fprintf(stderr, "fennix-repair: %s %s\n", Escaped(m_o.file).c_str(),
                         message.c_str());
        } else {
            // The reason may hold the copy's name.
            std::fputs(
                ("fennix-repair: " +
                 TrFormat("cannot repair {1}: {2}", {Escaped(m_o.file), Clean(message)}) + "\n")
                    .c_str(),
                stderr);
        }
        const bool ok = outcome == Outcome::kWritten || outcome == Outcome::kNotNeeded;
        // Output may sit in the buffer until now, so a full disk or closed pipe can first show in
        // this flush. A report that was not delivered turns even a good repair into kFailed.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::perror("fennix-repair: standard output");
            return kFailed;
        }
        return ok ? kDone : kFailed;
    }

    const Options& m_o;
    fennix::repair::Findings m_findings;
};

int Run::Go() {
    const fennix::repair::FileRepair r = fennix::repair::RepairFile(
        m_o.file, m_o.out, m_o.force, {}, {.faststart = m_o.faststart, .reference = m_o.reference});
    // Must be set before Finish, which takes the findings from the member for both the JSON and
    // the plain report.
    m_findings = r.findings;
    return Finish(r.outcome, r.message);
}

int Main(const std::vector<fs::path>& args) {
    Options options;
    if (!Parse(args, options)) {
        std::fputs(Tr(kUsageText).c_str(), stderr);
        return kUsage;
    }
    // Help that was asked for goes to standard output with status 0, whereas the same usage line
    // after a bad argument goes to standard error with status 2.
    if (options.help) {
        std::fputs(Tr(kUsageText).c_str(), stdout);
        std::fputs(
            Tr("Writes a copy of a cut or index-less AVI, Matroska or MP4 file that players can\n"
               "play and seek: the media data up to the first torn chunk, block or sample, with\n"
               "a new index. FILE is only read.\n"
               "  -o OUT   the copy (default: NAME.repaired.avi, .mkv... beside FILE)\n"
               "  -f       replace OUT if it exists\n"
               "  --json   say what was done in JSON\n"
               "  --faststart  of a whole MP4 file, a copy with its movie header first\n"
               "  --reference GOOD  of an MP4 file without its movie header, a copy with one\n"
               "           rebuilt from GOOD, a complete file of the same camera and settings\n")
                .c_str(),
            stdout);
        return std::fflush(stdout) == 0 ? kDone : kFailed;
    }
    Run run(options);
    return run.Go();
}

}  // namespace

#if defined(_WIN32)
// The arguments from the command line itself, its wildcards expanded.
int wmain(int, wchar_t**) {
    fennix::translation::UseConsoleCatalogs();
    std::vector<fs::path> args;
    for (std::wstring& arg : fennix::console::ExpandedArguments())
        args.emplace_back(std::move(arg));
    return Main(args);
}
#else
int main(int argc, char** argv) {
    // Before any file is opened, so no file takes a closed stream's number.
    if (!fennix::console::GuardStandardStreams().guarded) return kFailed;
    fennix::translation::UseConsoleCatalogs();
    std::vector<fs::path> args;
    // Starts at 1 because argv[0] is the program's own name, which Parse would otherwise take as
    // FILE.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return Main(args);
}
#endif
