#include "repair/repair_file.h"

#include "repair/input.h"
#include "repair/report.h"
#include "repair/safe_output.h"
#include "streams/read_only_file.h"

namespace fennix::repair {

std::string Shown(const std::filesystem::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

std::filesystem::path DefaultCopyName(const std::filesystem::path& file) {
    std::filesystem::path copy = file;
    copy.replace_extension();
    copy += ".repaired.avi";
    return copy;
}

FileRepair RepairFile(const std::filesystem::path& file, const std::filesystem::path& copy,
                      bool replace, const Progress& progress) {
    FileRepair r;
    ReadOnlyFile in;
    if (!in.Open(file)) return {Outcome::kRefused, in.OpenFailure(), {}};
    FileInput input(in);
    Plan plan;
    const Result examined = Examine(input, plan, progress);
    if (examined.outcome != Outcome::kWritten) return {examined.outcome, examined.reason, {}};
    if (!plan.needed) return {Outcome::kNotNeeded, "it is whole and indexed", {}};
    if (SafeOutputFile::SameFile(file, copy) || file.lexically_normal() == copy.lexically_normal())
        return {
            Outcome::kCannotWrite, Shown(copy) + " is the file itself, which is never written", {}};
    SafeOutputFile out;
    if (const std::string why = out.Create(copy, replace); !why.empty())
        return {Outcome::kCannotWrite, why, {}};
    const Result written = WriteRepaired(input, plan, out, r.findings, progress);
    if (written.outcome != Outcome::kWritten) return {written.outcome, written.reason, {}};
    if (const std::string why = out.Commit(); !why.empty()) return {Outcome::kCannotWrite, why, {}};
    r.message = plan.why;
    return r;
}

std::string ResultText(const std::filesystem::path& file, const std::filesystem::path& copy,
                       const FileRepair& repair) {
    return Shown(file) + ": " + repair.message + "\n" + SummaryLine(repair.findings) + "\nwrote " +
           Shown(copy) + "\n";
}

}  // namespace fennix::repair
