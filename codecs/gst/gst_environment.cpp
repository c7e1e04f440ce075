#include "codecs/gst/gst_environment.h"

#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "codecs/cache/xdg_paths.h"

namespace fennix::codecs {

namespace {

// The program's own file name, for the start of a note: the real one, not
// the name of a link it was started through.
std::string ProgramName() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "fennix" : program.filename().string();
}

// A path from the environment, its control bytes as \xHH.
std::string Shown(const char* path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char* p = path; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += *p;
        }
    }
    return out;
}

bool RegularOrAbsent(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// ~/.cache/fennix/gstreamer-registry.bin, made ready for GStreamer; where
// that cannot be, one in a new folder of the temporary folder.
std::string PrivateRegistry() {
    const std::string home = UserCacheHome();
    const std::string folder = home + "/fennix";
    const std::string path = folder + "/gstreamer-registry.bin";
    if (!home.empty() && g_mkdir_with_parents(folder.c_str(), 0700) == 0) {
        if (!RegularOrAbsent(path)) (void)::unlink(path.c_str());
        if (RegularOrAbsent(path)) return path;
    }
    std::string temporary = std::string(g_get_tmp_dir()) + "/fennix-registry-XXXXXX";
    if (::mkdtemp(temporary.data()) == nullptr) return "/nonexistent/fennix-registry.bin";
    return temporary + "/gstreamer-registry.bin";
}

bool Executable(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

// GStreamer's own registry in the cache folder, registry.CPU.bin, when it
// is no regular file: a private one instead, named by a new variable.
std::string SafeDefaultRegistry() {
    const std::string home = UserCacheHome();
    // GLib keeps the first answer it gave: one read before a relative
    // XDG_CACHE_HOME was dropped would put the registry under the current folder.
    if (home.empty()) return {};
    if (g_get_user_cache_dir()[0] != '/') {
        const std::string own = home + "/gstreamer-1.0/registry." FENNIX_GST_CPU ".bin";
        (void)::setenv("GST_REGISTRY_1_0", own.c_str(), 1);
    }
    const std::filesystem::path folder = std::filesystem::path(home) / "gstreamer-1.0";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("registry.", 0) != 0 || !name.ends_with(".bin")) continue;
        if (RegularOrAbsent(it->path().string())) continue;
        const std::string own = PrivateRegistry();
        (void)::setenv("GST_REGISTRY_1_0", own.c_str(), 1);
        return ProgramName() + ": GStreamer's registry " + Shown(it->path().c_str()) +
               " is not a regular file; using " + Shown(own.c_str()) + " instead\n";
    }
    return {};
}

// Each change overwrites a variable that is already there where it can:
// other threads may read the environment meanwhile, and only adding a
// variable moves the array they read.
std::string SafeRegistry() {
    const char* name = std::getenv("GST_REGISTRY_1_0") != nullptr ? "GST_REGISTRY_1_0"
                       : std::getenv("GST_REGISTRY") != nullptr   ? "GST_REGISTRY"
                                                                  : nullptr;
    if (name == nullptr) return SafeDefaultRegistry();
    const std::string path = std::getenv(name);
    // A relative one would be made under whatever folder the user stands in.
    const bool relative = path.empty() || path[0] != '/';
    if (!relative && RegularOrAbsent(path)) return {};
    const std::string own = PrivateRegistry();
    (void)::setenv(name, own.c_str(), 1);
    return ProgramName() + ": " + name + " names " + Shown(path.c_str()) + ", which is " +
           (relative ? "a relative path" : "not a regular file") + "; using " + Shown(own.c_str()) +
           " instead\n";
}

std::string ScanOutOfProcess() {
    const char* fork = std::getenv("GST_REGISTRY_FORK");
    if (fork != nullptr && std::strcmp(fork, "yes") != 0)
        (void)::setenv("GST_REGISTRY_FORK", "yes", 1);
    gst_registry_fork_set_enabled(TRUE);
    // Where the scanner fails to start, GStreamer loads each plugin itself.
    (void)::unsetenv("GST_PLUGIN_SCANNER_1_0");
    (void)::unsetenv("GST_PLUGIN_SCANNER");
    if (Executable(FENNIX_GST_PLUGIN_SCANNER)) return {};
    (void)::setenv("GST_REGISTRY_UPDATE", "no", 1);
    return ProgramName() + ": GStreamer's plugin scanner " FENNIX_GST_PLUGIN_SCANNER
                           " is missing; new plugins are not looked at\n";
}

}  // namespace

std::string PrepareGstEnvironment() {
    if (g_strcmp0(g_get_prgname(), kGstProgramName) != 0) g_set_prgname(kGstProgramName);
    // A crash is ours to report, not GStreamer's to turn into a message on
    // standard output and exit status 255.
    gst_segtrap_set_enabled(FALSE);
    DropRelativeXdgVariables();
    return SafeRegistry() + ScanOutOfProcess();
}

}  // namespace fennix::codecs
