#include "repair/repairable.h"

namespace fennix::repair {

bool Mendable(const FileHealth& health) {
    // Containers the reader knows beside these three are not mended.
    if (health.container == Container::kAvi)
        return health.cutShort || (!health.hasIdx1 && !health.hasOdmlIndex);
    if (health.container == Container::kMatroska)
        return health.cutShort || health.unknownSize || health.cues == CuesState::kAbsent;
    if (health.container == Container::kMp4) return health.cutShort && !health.movieHeaderMissing;
    return false;
}

}  // namespace fennix::repair
