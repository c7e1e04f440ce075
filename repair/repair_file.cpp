/*
 * Opens the input, lets the parsed header choose the container, and runs that container's examine
 * and write steps. Mend is the common path: examine fills a plan, and only if the plan asks for a
 * repair is the output created, given the original's attributes, written and committed. Rebuild
 * takes the same output steps for an MP4 without its movie header, with a second file as the
 * pattern. A return before Commit drops the unfinished copy together with its SafeOutputFile, so a
 * copy gets its name only after a complete write.
 */
#include "repair/repair_file.h"

#include <algorithm>
#include <array>

#include "repair/avi_layout.h"
#include "repair/file_kind.h"
#include "repair/input.h"
#include "repair/mkv_repair.h"
#include "repair/mp4_rebuild.h"
#include "repair/mp4_reference.h"
#include "repair/mp4_repair.h"
#include "repair/report.h"
#include "repair/safe_output.h"
#include "streams/container_header.h"
#include "streams/read_only_file.h"

namespace fennix::repair {
namespace {

// The message of a file that no repair here reads: what it is, by its first bytes.
FileRepair NotMended(Input& input) {
    std::array<std::uint8_t, 400> head{};
    // A file shorter than the buffer is read just to its end, so a 12-byte file offers 12 bytes to
    // the test. A failed read gives an empty kind and with it the general message.
    const std::size_t n = std::size_t(std::min<std::uint64_t>(head.size(), input.Size()));
    const std::string kind =
        input.ReadAt(0, std::span(head).first(n)) ? KindByFirstBytes(std::span(head).first(n)) : "";
    if (!kind.empty())
        return {Outcome::kRefused, "is " + kind + ": fennix-repair mends " + kMendedContainers, {}};
    return {
        Outcome::kRefused,
        std::string("is not a media file that fennix-repair knows: it mends ") + kMendedContainers,
        {}};
}

// The copy of `file` into `copy` by one container's repair: `examine` decides
// whether it is needed, `write` makes it.
template <typename Plan, typename ExamineFn, typename WriteFn>
FileRepair Mend(Input& input, const std::filesystem::path& file, const std::filesystem::path& copy,
                bool replace, const Progress& progress, ExamineFn examine, WriteFn write) {
    FileRepair r;
    Plan plan;
    // Examining comes before any output exists, so a file that fails here or needs no repair
    // leaves nothing to clean up.
    const RepairResult examined = examine(input, plan, progress);
    if (!examined) return {examined.Kind(), examined.Message(), {}};
    if (!plan.needed) return {Outcome::kNotNeeded, "it is whole and indexed", {}};
    // SameFile can only match files that exist; comparing the normalised paths also catches one
    // name written two ways, such as a/../x.avi and x.avi. The test must precede Create, because a
    // commit with replace would rename the copy over the original.
    if (SafeOutputFile::SameFile(file, copy) || file.lexically_normal() == copy.lexically_normal())
        return {
            Outcome::kCannotWrite, Shown(copy) + " is the file itself, which is never written", {}};
    SafeOutputFile out;
    if (const std::string why = out.Create(copy, replace); !why.empty())
        return {Outcome::kCannotWrite, why, {}};
    // Set before any data is written, so the contents do not spend the whole write under the
    // default mode of a new file.
    if (const std::string why = out.KeepAttributesOf(file); !why.empty())
        return {Outcome::kCannotWrite, why, {}};
    // The findings are filled in place in r, which is returned only on success; the failures build
    // a FileRepair of their own with empty findings.
    const RepairResult written = write(input, plan, out, r.findings, progress);
    if (!written) return {written.Kind(), written.Message(), {}};
    if (const std::string why = out.Commit(); !why.empty()) return {Outcome::kCannotWrite, why, {}};
    r.message = plan.why;
    return r;
}

// The copy of an MP4 recording without its movie header, with one rebuilt
// from `reference`'s tracks.
FileRepair Rebuild(Input& input, const Mp4Plan& plan, const std::filesystem::path& file,
                   const std::filesystem::path& copy, bool replace, const Progress& progress,
                   const std::filesystem::path& reference) {
    const std::string name = Shown(reference);
    // The reference needs the same guard as the input, or a commit with replace would put the copy
    // in its place.
    if (SafeOutputFile::SameFile(reference, copy) ||
        reference.lexically_normal() == copy.lexically_normal())
        return {
            Outcome::kCannotWrite, Shown(copy) + " is the reference, which is never written", {}};
    ReadOnlyFile in;
    if (const Result<void> opened = in.Open(reference); !opened)
        return {Outcome::kCannotRepair, "the reference " + name + ": " + opened.Message(), {}};
    FileInput referenceInput(in);
    Reference r;
    if (const RepairResult read = ReadReference(referenceInput, name, r); !read)
        return {read.Kind(), read.Message(), {}};
    const MediaSpan span = FindMediaData(input, plan);
    // The media data is held against the reference before the output is created, so a reference
    // that does not fit costs no writing.
    if (const RepairResult fits = CheckFitsReference(input, span, r, name); !fits)
        return {fits.Kind(), fits.Message(), {}};
    if (SafeOutputFile::SameFile(file, copy) || file.lexically_normal() == copy.lexically_normal())
        return {
            Outcome::kCannotWrite, Shown(copy) + " is the file itself, which is never written", {}};
    FileRepair result;
    SafeOutputFile out;
    if (const std::string why = out.Create(copy, replace); !why.empty())
        return {Outcome::kCannotWrite, why, {}};
    if (const std::string why = out.KeepAttributesOf(file); !why.empty())
        return {Outcome::kCannotWrite, why, {}};
    const RepairResult written = WriteRebuilt(input, span, r, out, result.findings, progress);
    if (!written) return {written.Kind(), written.Message(), {}};
    if (const std::string why = out.Commit(); !why.empty()) return {Outcome::kCannotWrite, why, {}};
    result.message = "its movie header ('moov') is missing";
    return result;
}

}  // namespace

// u8string yields char8_t units, which do not convert to a std::string by themselves, so they are
// copied one by one.
std::string Shown(const std::filesystem::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

// Works on the extension alone, so the copy lands beside the original: clip.mkv becomes
// clip.repaired.mkv, while clip.divx and a bare clip both become clip.repaired.avi.
std::filesystem::path DefaultCopyName(const std::filesystem::path& file) {
    std::filesystem::path copy = file;
    const std::filesystem::path extension = file.extension();
    copy.replace_extension();
    // The copy keeps the container's extension; an AVI's copy is always .avi.
    std::string keep = Shown(extension);
    // The lower-case form serves the comparison only: clip.MKV matches .mkv, yet its copy is
    // clip.repaired.MKV. Folding just A to Z keeps the result independent of the locale.
    std::transform(keep.begin(), keep.end(), keep.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    static const char* const kKept[] = {".mkv", ".webm", ".mka", ".mk3d", ".mp4",
                                        ".m4v", ".m4a",  ".mov", ".3gp"};
    const bool kept = std::find(std::begin(kKept), std::end(kKept), keep) != std::end(kKept);
    copy += ".repaired";
    copy += kept ? extension : std::filesystem::path(".avi");
    return copy;
}

FileRepair RepairFile(const std::filesystem::path& file, const std::filesystem::path& copy,
                      bool replace, const Progress& progress, const RepairOptions& options) {
    ReadOnlyFile in;
    if (const Result<void> opened = in.Open(file); !opened)
        return {Outcome::kCannotOpen, opened.Message(), {}};
    FileInput input(in);
    InputSource source(input);
    MediaHeader header;
    const ReadStatus status = ParseMediaHeader(source, header);
    const Container container = header.health.container;
    // A refused header does not end the repair: it falls through to the AVI steps at the bottom,
    // which examine the file themselves.
    const bool recognised = status != ReadStatus::kRefused;
    if (recognised && container == Container::kMatroska)
        return Mend<MatroskaPlan>(input, file, copy, replace, progress, ExamineMatroska,
                                  WriteMatroska);
    if (recognised && container == Container::kMp4) {
        if (!options.reference.empty()) {
            // This examination only asks whether the movie header is missing. Its result can be
            // dropped because Mend examines the file again and reports a failure there.
            Mp4Plan plan;
            (void)ExamineMp4(input, plan, options.faststart);
            if (plan.movieMissing)
                return Rebuild(input, plan, file, copy, replace, progress, options.reference);
        }
        return Mend<Mp4Plan>(
            input, file, copy, replace, progress,
            [&](Input& i, Mp4Plan& p, const Progress&) {
                return ExamineMp4(i, p, options.faststart);
            },
            WriteMp4);
    }
    // MP4 files have returned by now, so an option meant for them is answered with an error
    // instead of being silently ignored.
    if (!options.reference.empty())
        return {
            Outcome::kCannotRepair, "--reference is for MP4 files without their movie header", {}};
    if (options.faststart) return {Outcome::kCannotRepair, "--faststart is for MP4 files", {}};
    if (recognised && container != Container::kAvi) return NotMended(input);
    const FileRepair r = Mend<Plan>(
        input, file, copy, replace, progress,
        [](Input& i, Plan& p, const Progress& g) { return Examine(i, p, g); },
        [](Input& i, const Plan& p, OutputSink& o, Findings& f, const Progress& g) {
            return WriteRepaired(i, p, o, f, g);
        });
    // A refusal from the AVI steps is replaced by the message that names the kind of file its
    // first bytes show.
    if (r.outcome == Outcome::kRefused) return NotMended(input);
    return r;
}

std::string ResultText(std::string_view file, std::string_view copy, const FileRepair& repair) {
    return std::string(file) + ": " + repair.message + "\n" + SummaryLine(repair.findings) +
           "\nwrote " + std::string(copy) + "\n";
}

}  // namespace fennix::repair
