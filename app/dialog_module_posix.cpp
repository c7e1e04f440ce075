#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/dialog_module.h"

namespace fennix {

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
