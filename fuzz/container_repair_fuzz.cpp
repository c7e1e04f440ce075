// Feeds any bytes to the Matroska and MP4 repairs (by the first bytes, as the
// program picks them): their examination, and the copy where one is needed.
// Besides the sanitizers' findings, a broken promise aborts: a copy opens in
// the reader and is not cut short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "repair/mkv_repair.h"
#include "repair/mp4_repair.h"
#include "streams/media_file.h"
#include "streams/mkv_header.h"

namespace {

void Require(bool promise) {
    if (!promise) std::abort();
}

template <typename Plan, typename Examine, typename Write>
void Mend(std::span<const std::uint8_t> bytes, Examine examine, Write write) {
    using namespace fennix::repair;
    MemoryInput input(bytes);
    Plan plan;
    if (examine(input, plan).Kind() != Outcome::kWritten || !plan.needed) return;
    MemoryOutput out(std::uint64_t(bytes.size()) * 2 + (std::uint64_t(1) << 20));
    Findings findings;
    const RepairResult written = write(input, plan, out, findings);
    if (written.Kind() != Outcome::kWritten) {
        Require(written.Kind() == Outcome::kCannotRepair ||
                written.Kind() == Outcome::kCannotWrite);
        return;
    }
    Require(findings.outputBytes == out.Size());
    fennix::MediaFile copy;
    if (copy.OpenBytes(out.Bytes()) == fennix::ReadStatus::kOk) Require(!copy.Health().cutShort);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fennix::repair;
    const std::span<const std::uint8_t> bytes(data, size);
    if (fennix::LooksLikeMatroska(bytes))
        Mend<MatroskaPlan>(
            bytes, [](Input& i, MatroskaPlan& p) { return ExamineMatroska(i, p); },
            [](Input& i, const MatroskaPlan& p, OutputSink& o, Findings& f) {
                return WriteMatroska(i, p, o, f);
            });
    else
        Mend<Mp4Plan>(
            bytes, [size](Input& i, Mp4Plan& p) { return ExamineMp4(i, p, size % 2 == 1); },
            [](Input& i, const Mp4Plan& p, OutputSink& o, Findings& f) {
                return WriteMp4(i, p, o, f);
            });
    return 0;
}
