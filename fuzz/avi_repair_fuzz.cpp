// Feeds any bytes to the repair: its examination, and the copy where one is
// needed. Besides the sanitizers' findings, a broken promise aborts: a copy
// opens whole in the reader, and needs no repair itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "repair/avi_repair.h"
#include "streams/media_file.h"

namespace {

void Require(bool promise) {
    if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fennix::repair;
    MemoryInput input(std::span(data, size));
    Plan plan;
    const RepairResult examined = Examine(input, plan);
    if (examined.Kind() != Outcome::kWritten || !plan.needed) return 0;
    MemoryOutput out(std::uint64_t(size) + (std::uint64_t(1) << 20));
    Findings findings;
    const RepairResult written = WriteRepaired(input, plan, out, findings);
    if (written.Kind() != Outcome::kWritten) {
        Require(written.Kind() == Outcome::kCannotRepair ||
                written.Kind() == Outcome::kCannotWrite);
        return 0;
    }
    Require(findings.outputBytes == out.Size());

    fennix::MediaFile copy;
    Require(copy.OpenBytes(out.Bytes()) == fennix::ReadStatus::kOk);
    Require(!copy.Health().cutShort);

    MemoryInput again(out.Bytes());
    Plan second;
    Require(Examine(again, second).Kind() == Outcome::kWritten);
    Require(!second.needed);
    return 0;
}
