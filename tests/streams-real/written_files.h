// Test helper: files written by other programs at test time, once for all
// the cases of a suite, in a temporary folder. A writer that fails fails
// every case (the writers come from scripts/install-deps.sh); one still
// running after its time limit is killed and every case skips, saying so.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sample/avi_builder.h"
#include "tests/support/child_process.h"

namespace fennix::testing {

// gst-launch-1.0's arguments for `pipeline`, its last element writing the file.
inline std::vector<std::string> GstCommand(const std::string& pipeline) {
    std::vector<std::string> args = {"gst-launch-1.0", "-q"};
    std::string word;
    for (const char c : pipeline + " ! filesink location=OUT") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            args.push_back(word);
            word.clear();
        }
    }
    args.push_back(word);
    return args;
}

// `Writer` has `file` and `command` ("OUT" stands for the file's path);
// `MakeWriters` lists them.
template <typename Writer, std::vector<Writer> (*MakeWriters)()>
class WrittenFiles : public ::testing::Test {
protected:
    static constexpr std::chrono::seconds kWriterLimit{60};

    static void SetUpTestSuite() {
        s_dir = new fixtures::TempDir;
        s_logs = new fixtures::TempDir;  // apart, so that a walk of s_dir finds only the files
        s_writers = new std::vector<Writer>(MakeWriters());
        s_failures = new std::string;
        s_hung = new std::string;
        for (const Writer& w : *s_writers) {
            std::vector<std::string> command = w.command;
            for (std::string& arg : command) {
                if (arg == "OUT") arg = (*s_dir / w.file).string();
                if (arg == "location=OUT") arg = "location=" + (*s_dir / w.file).string();
            }
            const auto out = *s_logs / (w.file + ".out"), err = *s_logs / (w.file + ".err");
            const ProcessResult result =
                WaitProcess(StartProcess(command, out, err, s_dir->path()), out, err, kWriterLimit);
            if (result.signal != 0) {
                *s_hung += w.file + ": " + command[0] + " still ran after " +
                           std::to_string(kWriterLimit.count()) + " s and was stopped\n";
            } else if (result.status != 0 && !(command[0] == "mkvmerge" && result.status == 1)) {
                // mkvmerge's status 1 is a warning.
                *s_failures += w.file + ": " + command[0] + " failed (" +
                               std::to_string(result.status) + "): " + result.err + "\n";
            }
        }
    }
    static void TearDownTestSuite() {
        delete s_writers;
        delete s_failures;
        delete s_hung;
        delete s_logs;
        delete s_dir;
    }
    void SetUp() override {
        if (!s_hung->empty()) GTEST_SKIP() << "a writer misbehaves here:\n" << *s_hung;
        ASSERT_EQ(*s_failures, "") << "the writers come from scripts/install-deps.sh";
    }

    static inline fixtures::TempDir* s_dir = nullptr;
    static inline fixtures::TempDir* s_logs = nullptr;
    static inline std::vector<Writer>* s_writers = nullptr;
    static inline std::string* s_failures = nullptr;
    static inline std::string* s_hung = nullptr;
};

}  // namespace fennix::testing
