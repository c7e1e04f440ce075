/*
 * Leads from a MIME type to a desktop-file id, from that id to an Exec line, and from there to a
 * command holding %1 or to separate arguments. The functions share no state and return copies, so
 * nothing borrowed from GIO outlives its call.
 */
#include "links/desktop_entry.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace links::xdg {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

}  // namespace

std::string DefaultEntryFor(const std::string& mimeType) {
    const GObjectPtr<GAppInfo> info(g_app_info_get_default_for_type(mimeType.c_str(), FALSE));
    if (!info) return {};
    // The id belongs to info, so it is copied into the result before info is released.
    const char* id = g_app_info_get_id(info.get());
    return id != nullptr ? id : "";
}

std::optional<std::string> ExecOf(const std::string& id) {
    // An id names a file of the database, never a path of its own.
    if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
    const GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
    if (!info) return std::nullopt;
    const char* exec = g_app_info_get_commandline(G_APP_INFO(info.get()));
    if (exec == nullptr) return std::nullopt;
    return std::string(exec);
}

std::string ExecToOpenCommand(const std::string& exec) {
    std::string command;
    bool placed = false;
    for (std::string::size_type i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            command += exec[i];
            continue;
        }
        const char code = exec[++i];
        if (code == '%') {
            command += '%';
        } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
            // Later file or URL codes vanish: "app %u --x %F" becomes "app %1 --x ".
            if (!placed) command += "%1";
            placed = true;
        }
        // Every other field code expands to nothing here.
    }
    return command;
}

std::optional<std::vector<std::string>> SplitCommandLine(const std::string& commandLine) {
    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(commandLine.c_str(), &argc, &argv, nullptr)) return std::nullopt;
    // The strings are copied first, because g_strfreev then frees the array and each string in it.
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    return args;
}

}  // namespace links::xdg
