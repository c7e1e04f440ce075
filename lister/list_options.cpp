/*
 * Reads the command line into ListOptions and writes the help, both from one table, kOptions.
 * ParseOptions goes through the arguments from left to right, finds each option's entry with
 * FindOption, settles where its value comes from and calls the entry's `apply`, which sets fields
 * or returns an error text. The first error ends the parse; rules between options are checked
 * after the last argument, so the order they were given in does not matter. A new entry in the
 * table is parsed and shown in the help without changes to either function.
 */
#include "lister/list_options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "rows/list_format.h"
#include "translation/translate.h"

namespace fennix::lister {

using translation::Tr;
using translation::TrFormat;
using translation::TrNoop;

namespace {

constexpr unsigned kMaxJobs = 256;

// Sets an option from its value ("" for a flag); returns an error text, or "" when accepted.
using ApplyOption = std::string (*)(ListOptions&, std::string_view value);

struct OptionSpec {
    std::string_view longName;
    char shortName;              // '\0' when there is none
    // Also decides the parsing: when it is not empty, the option must have a value.
    std::string_view valueName;  // "" for a flag
    // Kept untranslated, marked by TrNoop; HelpText translates it when it is shown.
    std::string_view help;
    ApplyOption apply;
};

// The field is a template argument, so each flag gets a plain function of its own that fits
// ApplyOption.
template <bool ListOptions::*Field>
std::string SetFlag(ListOptions& options, std::string_view) {
    options.*Field = true;
    return "";
}

// Sets `summary` too, so code that asks whether a census is wanted can test that field alone.
std::string SetSummaryOnly(ListOptions& options, std::string_view) {
    options.summary = options.summaryOnly = true;
    return "";
}

// Both need the codec answers: CSV has their fields, --check says what does not play.
template <bool ListOptions::*Field>
std::string SetWithCodecs(ListOptions& options, std::string_view) {
    options.*Field = options.longFields = true;
    return "";
}

std::string SetJobs(ListOptions& options, std::string_view value) {
    unsigned jobs = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, jobs);
    // Only a whole decimal number in range passes: "8" does, while "0", "257", "8x", "+8" and ""
    // are refused. A number too large for unsigned fails through `ec`.
    if (value.empty() || ec != std::errc() || ptr != end || jobs == 0 || jobs > kMaxJobs) {
        return TrFormat("the number of jobs must be 1 to {1}, not '{2}'",
                        {std::to_string(kMaxJobs), EscapeFileName(value)});
    }
    options.jobs = jobs;
    return "";
}

std::string SetDevice(ListOptions& options, std::string_view value) {
    // Reached by "--device=", whose value is there but empty. Whether the name is a known device
    // is not checked here.
    if (value.empty()) return TrFormat("option '{1}' needs a device's name", {"--device"});
    options.device = std::string(value);
    return "";
}

// Every option fennix-list knows, in the order --help shows them.
constexpr OptionSpec kOptions[] = {
    {"--json", '\0', "", TrNoop("print one JSON array of file objects instead of lines"),
     SetFlag<&ListOptions::json>},
    {"--csv", '\0', "",
     TrNoop("print CSV: one row per stream, fixed columns with codec and health (implies --long)"),
     SetWithCodecs<&ListOptions::csv>},
    {"--check", '\0', "",
     TrNoop("print only findings (cut short, no index, refused, not playable...); exit 1 on any"),
     SetWithCodecs<&ListOptions::check>},
    {"--recursive", 'r', "",
     TrNoop("walk each FILE that is a folder and list its media files (*.avi, *.mp4, *.mkv...)"),
     SetFlag<&ListOptions::recursive>},
    {"--all", '\0', "", TrNoop("with -r, list every regular file, not only media files"),
     SetFlag<&ListOptions::all>},
    {"--long", 'l', "",
     TrNoop("add each stream's format code, codec name and decoder (loads the codecs)"),
     SetFlag<&ListOptions::longFields>},
    {"--summary", '\0', "", TrNoop("after the listing, a census of the files and their formats"),
     SetFlag<&ListOptions::summary>},
    {"--summary-only", '\0', "", TrNoop("the census alone, without the listing"), SetSummaryOnly},
    {"--jobs", 'j', "N",
     TrNoop(
         "read files with N workers (default: 4, one per core on fewer, up to 64 on a slow disk)"),
     SetJobs},
    {"--device", '\0', "NAME",
     TrNoop(
         "say per file whether it plays directly on device NAME, and why not (list: the devices)"),
     SetDevice},
    {"--verbose", 'v', "", TrNoop("say why a file was refused, after its message"),
     SetFlag<&ListOptions::verbose>},
    {"--help", 'h', "", TrNoop("print this help"), SetFlag<&ListOptions::help>},
};

// The option that `arg` names ("--name", "--name=VALUE", "-x", "-xVALUE"), with
// the value written inside the argument when there is one.
const OptionSpec* FindOption(std::string_view arg, std::optional<std::string_view>& inlineValue) {
    // The order of the entries does not decide between --summary and --summary-only: a long name
    // must match whole or be followed by '='.
    for (const OptionSpec& spec : kOptions) {
        if (arg == spec.longName) return &spec;
        // "--jobs=8" gives the value "8". A flag skips this, so "--long=1" matches nothing and
        // ends as an unknown option.
        if (!spec.valueName.empty() && arg.size() > spec.longName.size() &&
            arg.substr(0, spec.longName.size()) == spec.longName &&
            arg[spec.longName.size()] == '=') {
            inlineValue = arg.substr(spec.longName.size() + 1);
            return &spec;
        }
        if (spec.shortName == '\0' || arg.size() < 2 || arg[0] != '-' || arg[1] != spec.shortName)
            continue;
        if (arg.size() == 2) return &spec;
        // "-j8" gives "8", but "-j=8" gives "=8", which SetJobs refuses. Flags cannot be joined:
        // "-lr" matches no entry.
        if (!spec.valueName.empty()) {
            inlineValue = arg.substr(2);
            return &spec;
        }
    }
    return nullptr;
}

}  // namespace

// An error comes back with default options, so nothing parsed before it is kept; on success the
// text is "". An empty file list is not an error here, so the caller has to look for it.
ParsedOptions ParseOptions(const std::vector<FileArgument>& args) {
    ListOptions options;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i].shown;
        // A lone "-" is a file too, being shorter than two characters. Options may also follow
        // files, until "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(args[i]);
            continue;
        }
        // Only the first "--" is swallowed; a later one is taken as a file.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string_view> value;
        const OptionSpec* spec = FindOption(arg, value);
        if (spec == nullptr) return {{}, TrFormat("unknown option '{1}'", {EscapeFileName(arg)})};
        // "--jobs=" has a value, an empty one, so it does not take the next argument; only an
        // option with nothing attached does.
        if (!spec->valueName.empty() && !value) {
            if (i + 1 == args.size()) {
                return {{}, TrFormat("option '{1}' needs a value", {spec->longName})};
            }
            // The next argument is taken whatever it looks like: "--device --json" names a device
            // "--json". Raising `i` keeps it from being read again as an option or file.
            value = args[++i].shown;
        }
        // Options apply as they come, so of two --jobs the last one counts.
        if (std::string error = spec->apply(options, value.value_or("")); !error.empty()) {
            return {{}, error};
        }
    }
    // Each of these prints a form of its own; with --check, --summary counts the findings.
    const int forms = int(options.json) + int(options.csv) + int(options.check);
    if (forms > 1)
        return {{},
                TrFormat("{1}, {2} and {3} exclude each other", {"--json", "--csv", "--check"})};
    // --summary-only is refused here too, since it sets `summary`.
    if (options.csv && options.summary)
        return {{}, TrFormat("{1} takes no {2}", {"--csv", "--summary"})};
    return {options, ""};
}

std::string UsageLine() {
    return Tr("usage: fennix-list [OPTION]... FILE...\n");
}

std::string HelpText() {
    std::string text = UsageLine();
    text +=
        Tr("Lists the streams of each media file, one line per stream:\n"
           "FILE<TAB>type<TAB>handler<TAB>rate<TAB>scale<TAB>length\n\n");
    for (const OptionSpec& spec : kOptions) {
        const size_t start = text.size();
        // With the letter and its comma, both forms are five characters wide, so the long names
        // line up.
        text.append(spec.shortName != '\0' ? "  -" : "     ");
        if (spec.shortName != '\0') text.append(1, spec.shortName).append(",");
        text.append(" ").append(spec.longName);
        if (!spec.valueName.empty()) text.append(" ").append(spec.valueName);
        // Pads the option to 24 columns, with at least two spaces: "  -j, --jobs N" is 14 long and
        // gets 10, while one of 23 would get 2.
        text.append(std::max<size_t>(start + 24, text.size() + 2) - text.size(), ' ');
        // Each help is a literal, so its view ends in a NUL.
        text.append(Tr(spec.help.data())).append("\n");
    }
    // Where a backslash separates folders, FILE's backslashes show as they are.
    const bool backslashIsSeparator = std::filesystem::path::preferred_separator == '\\';
    text += backslashIsSeparator
                ? Tr("\nIn the lines, control bytes of FILE (C1 controls too) and code bytes\n"
                     "outside 0x20..0x7E show as \\xHH, and a backslash in a code as \\x5c, so\n"
                     "each line reads back to one name; FILE's backslashes separate its folders.\n")
                : Tr("\nIn the lines, control bytes of FILE (C1 controls too), code bytes outside\n"
                     "0x20..0x7E and every backslash show as \\xHH (a backslash as \\x5c), so "
                     "each\nline reads back to one name.\n");
    text +=
        Tr("In JSON, each byte B of a name that is not\n"
           "UTF-8 is the lone surrogate \\udcB (0xff as \\udcff), which no UTF-8 name holds.\n"
           "In CSV (RFC 4180, CRLF rows, a header row) a name holds its own bytes: read\n"
           "as UTF-8 with surrogateescape, it is the JSON name. --check prints\n"
           "FILE<TAB>code<TAB>words for each finding.\n"
           "Exit status: 0 all listed, 1 some file or folder could not be read\n"
           "(with --check: or some file has a finding), 2 usage error.\n");
    return text;
}

}  // namespace fennix::lister
