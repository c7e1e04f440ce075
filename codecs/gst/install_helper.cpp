/*
 * Finds the desktop's plugin installer, runs it on a detached thread and brings the result back to
 * GLib's default main context. StartInstallHelper claims the one install slot, g_installing, and
 * starts the thread; the thread calls RunInstallHelper and queues DeliverOutcome, which frees the
 * slot and calls the caller's function. That last step needs the default main context to be
 * running.
 */
#include "codecs/gst/install_helper.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace fennix::codecs {

namespace {

// Debian builds GStreamer with this helper (upstream's default is
// /usr/libexec/gst-install-plugins-helper).
constexpr const char* kDefaultHelpers[] = {"/usr/bin/gstreamer-codec-install",
                                           "/usr/libexec/gst-install-plugins-helper"};

// The helper's exit statuses, which GStreamer's install API passes on.
enum : int {
    kSuccess = 0,
    kNotFound = 1,
    kPartialSuccess = 3,
    kUserAbort = 4,
};

bool IsExecutableFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

std::atomic<bool> g_installing{false};

struct Finished {
    InstallOutcome outcome;
    std::function<void(InstallOutcome)> done;
};

gboolean DeliverOutcome(gpointer data) {
    const std::unique_ptr<Finished> finished(static_cast<Finished*>(data));
    // Freed before the callback runs, so that the callback can itself start another install.
    g_installing.store(false);
    finished->done(finished->outcome);
    return G_SOURCE_REMOVE;
}

}  // namespace

std::string InstallHelperPath() {
    // A path set here is final: when it is not an executable file the answer is "", and the
    // defaults are not tried.
    if (const char* chosen = std::getenv("GST_INSTALL_PLUGINS_HELPER");
        chosen != nullptr && *chosen != '\0')
        return IsExecutableFile(chosen) ? chosen : "";
    for (const char* helper : kDefaultHelpers)
        if (IsExecutableFile(helper)) return helper;
    return {};
}

InstallOutcome RunInstallHelper(const std::string& helper, const std::vector<std::string>& details,
                                const HelperLimits& limits) {
    std::vector<std::string> argv{helper};
    argv.insert(argv.end(), details.begin(), details.end());
    int status = -1;
    const HelperEnd end = RunHelper(argv, limits, [](std::string_view) {},
                                    {.plainLocale = false, .exitStatus = &status});
    // Done means status 0; any other exit fails the run but still says why.
    if (end != HelperEnd::kDone && end != HelperEnd::kFailed) return InstallOutcome::kFailed;
    // The status is still -1 when the helper did not start or was killed by a signal, and so falls
    // to the default.
    switch (status) {
        case kSuccess:
        case kPartialSuccess:
            return InstallOutcome::kInstalled;
        case kNotFound:
            return InstallOutcome::kNotFound;
        case kUserAbort:
            return InstallOutcome::kDeclined;
        default:
            return InstallOutcome::kFailed;
    }
}

bool StartInstallHelper(std::vector<std::string> details,
                        std::function<void(InstallOutcome)> done) {
    std::string helper = InstallHelperPath();
    // The path is tested first because the exchange claims the slot: a missing helper must not
    // leave it taken.
    if (helper.empty() || g_installing.exchange(true)) return false;
    std::thread([helper = std::move(helper), details = std::move(details),
                 done = std::move(done)]() mutable {
        const InstallOutcome outcome = RunInstallHelper(helper, details, kInstallHelperLimits);
        g_idle_add(DeliverOutcome, new Finished{outcome, std::move(done)});
    }).detach();
    return true;
}

}  // namespace fennix::codecs
