#include "dirclip/checkpoint.h"

namespace dirclip {

void BeforeLastCheck() {}

}  // namespace dirclip
