#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/dialog_module.h"

namespace fennix {
namespace {

// GLib's settings go through dconf, which without a session bus tries to
// start one at every access and prints a warning each time (some twenty per
// Open dialog). Without a bus nothing could be stored anyway.
void KeepSettingsInMemoryWithoutASessionBus() {
    if (std::getenv("GSETTINGS_BACKEND") != nullptr) return;
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime != nullptr && runtime[0] == '/' &&
        ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        return;
    ::setenv("GSETTINGS_BACKEND", "memory", 0);
}

}  // namespace

int RunDialogModule(const char* program, const std::optional<std::string>& file) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "fennix: cannot find the program's own folder: %s\n",
                     ec.message().c_str());
        return 1;
    }
    const std::filesystem::path module =
        self.parent_path().parent_path() / "lib" / "fennix" / "gui" / "fennix-gui.so";
    KeepSettingsInMemoryWithoutASessionBus();
    // Never closed: the window libraries keep state until the process ends.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto run = handle != nullptr
                         ? reinterpret_cast<FennixRunDialog>(dlsym(handle, FENNIX_DIALOG_ENTRY))
                         : nullptr;
    if (run == nullptr) {
        const char* why = dlerror();
        std::fprintf(stderr, "fennix: cannot load the dialog: %s\n",
                     why != nullptr ? why : module.c_str());
        return 1;
    }
    return run(program, file ? file->c_str() : nullptr);
}

}  // namespace fennix
