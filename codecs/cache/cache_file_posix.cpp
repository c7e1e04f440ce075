#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "codecs/cache/cache_file.h"

namespace fennix::codecs {

namespace {

constexpr char kMagic[] = "fennix cache 1";

bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::string CacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/fennix";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/fennix";
    return {};
}

std::optional<std::vector<std::string>> ReadCacheFile(const std::string& name,
                                                      const std::string& key) {
    const std::string folder = CacheFolder();
    if (folder.empty()) return std::nullopt;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return std::nullopt;
    if (!std::getline(in, line) || line != EscapeField(key)) return std::nullopt;
    std::vector<std::string> records;
    bool ended = false;
    while (std::getline(in, line)) {
        if (line == ".") {
            ended = true;
            break;
        }
        records.push_back(line);
    }
    // A file cut short by a full disk is no answer.
    if (!ended) return std::nullopt;
    return records;
}

bool WriteCacheFile(const std::string& name, const std::string& key,
                    const std::vector<std::string>& records) {
    const std::string folder = CacheFolder();
    if (folder.empty() || !MakeFolders(folder)) return false;
    std::string text = std::string(kMagic) + "\n" + EscapeField(key) + "\n";
    for (const std::string& record : records) text += record + "\n";
    text += ".\n";
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size() && close(fd) == 0;
    if (!written || std::rename(temporary.c_str(), (folder + "/" + name).c_str()) != 0) {
        if (done != text.size()) close(fd);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string FileStamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return path + " -;";
    return path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ";";
}

std::string EscapeField(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string UnescapeField(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

std::vector<std::string> SplitFields(const std::string& record) {
    std::vector<std::string> out(1);
    for (const char c : record) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    for (std::string& field : out) field = UnescapeField(field);
    return out;
}

}  // namespace fennix::codecs
