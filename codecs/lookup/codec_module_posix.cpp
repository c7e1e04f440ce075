// Opens the codec module beside the program: <bin>/../lib/fennix/codecs/,
// which is both the build tree's and the installed layout (a folder of its
// own, which the system's library cache never looks at). The module is
// opened only for an answer the cache lacks.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "codecs/cache/cached_codec_registry.h"
#include "codecs/cache/system_identity.h"
#include "codecs/registry/codec_module.h"
#include "codecs/registry/codec_registry.h"

namespace fennix::codecs {

namespace {

constexpr char kAnswersCache[] = "codec-answers";

std::filesystem::path ModulePath(std::string& error) {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        error = "cannot find the program's own folder: " + ec.message();
        return {};
    }
    return program.parent_path().parent_path() / "lib" / "fennix" / "codecs" /
           FENNIX_CODECS_MODULE_NAME;
}

std::unique_ptr<CodecRegistry> OpenModule(const std::filesystem::path& module, std::string& error) {
    if (module.empty()) return nullptr;
    // Never closed: the libraries it brings keep threads and state until exit.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "cannot open " + module.string();
        return nullptr;
    }
    using Create = CodecRegistry* (*)();
    auto create = reinterpret_cast<Create>(dlsym(handle, FENNIX_CODECS_ENTRY));
    if (create == nullptr) {
        error = module.string() + " has no " FENNIX_CODECS_ENTRY;
        return nullptr;
    }
    std::unique_ptr<CodecRegistry> registry(create());
    if (!registry) error = "the codec registry did not start";
    return registry;
}

}  // namespace

std::unique_ptr<CodecRegistry> CreateSystemCodecRegistry(std::string& error) {
    error.clear();
    std::string where;
    const std::filesystem::path module = ModulePath(where);
    auto open = [module, where](std::string& why) {
        if (module.empty()) {
            why = where;
            return std::unique_ptr<CodecRegistry>();
        }
        return OpenModule(module, why);
    };
    auto identity = [module] { return CodecRegistryKey(module.string()); };
    return std::make_unique<CachedCodecRegistry>(open, identity, kAnswersCache);
}

}  // namespace fennix::codecs
