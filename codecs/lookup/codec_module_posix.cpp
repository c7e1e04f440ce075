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

Result<std::filesystem::path> ModulePath() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Failure("cannot find the program's own folder: " + ec.message());
    return program.parent_path().parent_path() / "lib" / "fennix" / "codecs" /
           FENNIX_CODECS_MODULE_NAME;
}

Result<std::unique_ptr<CodecRegistry>> OpenModule(const std::filesystem::path& module) {
    // Never closed: the libraries it brings keep threads and state until exit.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return Failure(why != nullptr ? why : "cannot open " + module.string());
    }
    using Create = CodecRegistry* (*)();
    auto create = reinterpret_cast<Create>(dlsym(handle, FENNIX_CODECS_ENTRY));
    if (create == nullptr) return Failure(module.string() + " has no " FENNIX_CODECS_ENTRY);
    std::unique_ptr<CodecRegistry> registry(create());
    if (!registry) return Failure("the codec registry did not start");
    return registry;
}

}  // namespace

Result<std::unique_ptr<CodecRegistry>> CreateSystemCodecRegistry() {
    const Result<std::filesystem::path> found = ModulePath();
    const std::filesystem::path module = found ? *found : std::filesystem::path();
    auto open = [found]() -> Result<std::unique_ptr<CodecRegistry>> {
        if (!found) return found.Error();
        return OpenModule(*found);
    };
    auto identity = [module] { return CodecRegistryKey(module.string()); };
    return std::unique_ptr<CodecRegistry>(
        std::make_unique<CachedCodecRegistry>(open, identity, kAnswersCache));
}

}  // namespace fennix::codecs
