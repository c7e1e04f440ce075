#include "lister/standard_descriptors.h"

namespace fennix::lister {

// Windows gives a closed standard stream no number a file could take.
void OpenClosedStandardDescriptors() {}

}  // namespace fennix::lister
