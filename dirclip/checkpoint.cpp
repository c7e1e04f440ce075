/*
 * Gives both hooks empty bodies, so calling them has no effect.
 */
#include "dirclip/checkpoint.h"

namespace dirclip {

void BeforeLastCheck() {}

void BeforeReplace() {}

}  // namespace dirclip
