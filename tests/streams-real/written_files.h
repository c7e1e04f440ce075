// Test helper: files written by other programs at test time, once for all
// the cases of a suite, in a temporary folder. A writer that fails fails
// every case (the writers come from scripts/install-deps.sh); one still
// running after its time limit is killed and every case skips, saying so.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>
#include <type_traits>
#include <utility>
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

// ffmpeg writing `seconds` of 64x48 frames at 25 a second and of a 48 kHz
// tone (the rate Opus always decodes at, which ffprobe reports whatever the
// container says), coded with `codecs`, into OUT.
inline std::vector<std::string> FfmpegClip(const std::string& seconds,
                                           const std::vector<std::string>& codecs,
                                           bool video = true, bool audio = true) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    if (video) args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25"});
    if (audio)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=" + seconds});
    args.insert(args.end(), {"-t", seconds});
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back("OUT");
    return args;
}

// How a suite's writers run.
struct WriterRuns {
    int limitSeconds = 60;       // a writer still running then is stopped
    std::size_t sideBySide = 1;  // writers run at once (two-pass encoders share the folder)
    // A writer that fails or hangs leaves its file out and is named in
    // `s_skipped`; otherwise a failure fails every case and a hang skips them.
    bool failureSkipsItsFile = false;
};

// `Writer` has `file` and `command` ("OUT" stands for the file's path);
// `MakeWriters()` lists them, or `MakeWriters(skipped)`, noting in `skipped`
// what it leaves out. `s_writers` holds those that ran.
template <typename Writer, auto MakeWriters, WriterRuns kRuns = WriterRuns{}>
class WrittenFiles : public ::testing::Test {
protected:
    static constexpr std::chrono::seconds kWriterLimit{kRuns.limitSeconds};

    static void SetUpTestSuite() {
        s_dir = new fixtures::TempDir;
        s_logs = new fixtures::TempDir;  // apart, so that a walk of s_dir finds only the files
        s_skipped = new std::string;
        s_failures = new std::string;
        s_hung = new std::string;
        std::vector<Writer> all;
        if constexpr (std::is_invocable_v<decltype(MakeWriters), std::string&>)
            all = MakeWriters(*s_skipped);
        else
            all = MakeWriters();
        s_writers = new std::vector<Writer>;
        for (std::size_t first = 0; first < all.size(); first += kRuns.sideBySide) {
            std::vector<std::pair<const Writer*, pid_t>> running;
            for (std::size_t i = first; i < all.size() && i < first + kRuns.sideBySide; ++i)
                running.emplace_back(&all[i], Start(all[i]));
            for (const auto& [w, pid] : running) Wait(*w, pid);
        }
    }
    static void TearDownTestSuite() {
        delete s_writers;
        delete s_skipped;
        delete s_failures;
        delete s_hung;
        delete s_logs;
        delete s_dir;
    }
    void SetUp() override {
        if (!s_hung->empty()) GTEST_SKIP() << "a writer misbehaves here:\n" << *s_hung;
        ASSERT_EQ(*s_failures, "") << "the writers come from scripts/install-deps.sh";
        if (!s_skipped->empty()) std::cout << "[ skipped writers ] " << *s_skipped << "\n";
        if (s_writers->empty()) GTEST_SKIP() << "no writer ran: " << *s_skipped;
    }

    static inline fixtures::TempDir* s_dir = nullptr;
    static inline fixtures::TempDir* s_logs = nullptr;
    static inline std::vector<Writer>* s_writers = nullptr;
    static inline std::string* s_skipped = nullptr;
    static inline std::string* s_failures = nullptr;
    static inline std::string* s_hung = nullptr;

private:
    static std::vector<std::string> CommandOf(const Writer& w) {
        std::vector<std::string> command = w.command;
        for (std::string& arg : command) {
            if (arg == "OUT") arg = (*s_dir / w.file).string();
            if (arg == "location=OUT") arg = "location=" + (*s_dir / w.file).string();
        }
        return command;
    }
    static pid_t Start(const Writer& w) {
        return StartProcess(CommandOf(w), *s_logs / (w.file + ".out"), *s_logs / (w.file + ".err"),
                            s_dir->path());
    }
    static void Wait(const Writer& w, pid_t pid) {
        const std::string& program = w.command[0];
        const ProcessResult result = WaitProcess(pid, *s_logs / (w.file + ".out"),
                                                 *s_logs / (w.file + ".err"), kWriterLimit);
        if (result.signal != 0) {
            const std::string hung = w.file + ": " + program + " still ran after " +
                                     std::to_string(kWriterLimit.count()) + " s and was stopped";
            if (kRuns.failureSkipsItsFile)
                *s_skipped += hung + "; ";
            else
                *s_hung += hung + "\n";
        } else if (result.status != 0 && !(program == "mkvmerge" && result.status == 1)) {
            // mkvmerge's status 1 is a warning.
            const std::string failure =
                w.file + ": " + program + " failed (" + std::to_string(result.status) + ")";
            if (kRuns.failureSkipsItsFile)
                *s_skipped += failure + "; ";
            else
                *s_failures += failure + ": " + result.err + "\n";
        } else {
            s_writers->push_back(w);
        }
    }
};

}  // namespace fennix::testing
