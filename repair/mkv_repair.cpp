#include "repair/mkv_repair.h"

namespace fennix::repair {

Result ExamineMatroska(Input&, MatroskaPlan&, const Progress&) {
    return {Outcome::kCannotRepair, "not yet"};
}

Result WriteMatroska(Input&, const MatroskaPlan&, OutputSink&, Findings&, const Progress&) {
    return {Outcome::kCannotRepair, "not yet"};
}

}  // namespace fennix::repair
