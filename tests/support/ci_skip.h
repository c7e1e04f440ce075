// A test whose precondition is missing skips, except in CI: its machine gets
// every tool of the test set (scripts/install-deps.sh) and filled apt lists,
// so a missing one there is a fault of the set-up, not a reason to pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace fennix::testing {

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false";
}

}  // namespace fennix::testing

// Returns from the test: a failure in CI, a skip elsewhere.
#define FENNIX_SKIP_OUTSIDE_CI(why)                                       \
    do {                                                                  \
        if (::fennix::testing::InCi()) {                                  \
            GTEST_FAIL() << (why) << " (CI's machine should provide it)"; \
        } else {                                                          \
            GTEST_SKIP() << (why);                                        \
        }                                                                 \
    } while (0)
