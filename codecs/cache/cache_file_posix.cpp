/*
 * Stores records as text files in the user's cache folder and seals single records with a
 * checksum. Reading and writing both start at OpenCacheFolder and then name files relative to the
 * descriptor it returns, so the folder that was checked is the one used. A file is the kMagic
 * line, the escaped key, one record a line and a closing "." line. Records are written as they
 * come, so they must hold no raw newline; those from SealedRecord hold none, as EscapeField
 * rewrites it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "codecs/cache/cache_file.h"
#include "codecs/cache/xdg_paths.h"

namespace fennix::codecs {

namespace {

constexpr char kMagic[] = "fennix cache 1";

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number was given to
    // another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::string ProgramName() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "fennix" : program.filename().string();
}

// The user's own (or root's), and no one else may change it. A group of
// the user's own may write: where each user has a group of their own, that
// is the usual mode of a cache folder.
bool OwnAndClosed(const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    if ((st.st_mode & S_IWOTH) != 0) return false;
    // Mode 0775 passes when the group is the process's effective one; 0777 has already failed
    // above, whoever the owner is.
    return (st.st_mode & S_IWGRP) == 0 || st.st_gid == ::getegid();
}

void NoteUntrusted(const std::string& what) {
    static std::atomic<bool> noted{false};
    // exchange returns the old value, so one caller alone gets past this line even when threads
    // race.
    if (noted.exchange(true)) return;
    std::fprintf(stderr,
                 "%s: the codec cache is not used: %s is not the user's own, or others may "
                 "write to it\n",
                 ProgramName().c_str(), what.c_str());
}

std::string CacheHome() {
    return UserCacheHome();
}

bool MakeFolders(const std::string& path) {
    // Starts at 1 to step over the leading slash: "/home/u/.cache" makes "/home", "/home/u" and
    // then the whole path. EEXIST also comes back for a plain file of that name; OpenCacheFolder
    // finds that out when it opens the folder.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The cache folder, opened, when it and the folder that holds it are the
// user's own; -1 otherwise (with a note when someone else's they are).
int OpenCacheFolder(bool make) {
    const std::string home = CacheHome();
    if (home.empty()) return -1;
    const std::string folder = home + "/fennix";
    if (make && !MakeFolders(folder)) return -1;
    struct stat st {};
    // The user may have made their cache folder a link; our folder in it
    // is ours to make, and a link there is not followed.
    if (::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    if (!OwnAndClosed(st)) {
        NoteUntrusted(home);
        return -1;
    }
    // The checks below use fstat on this descriptor, not the path, so a folder swapped in under
    // the same name later has no effect. The caller owns the descriptor returned.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    const bool read = ::fstat(fd, &st) == 0;
    if (!read || !OwnAndClosed(st)) {
        // A failed fstat tells nothing of the owner, so it gives no note.
        if (read) NoteUntrusted(folder);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The whole of a regular file of the user's own, at most kMaxCacheFileBytes;
// nothing for a FIFO, a device, a folder, a link or anything larger.
std::optional<std::string> ReadOwnFile(int folder, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the S_ISREG
    // test then turns it down.
    const Fd fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (!OwnAndClosed(st)) {
        NoteUntrusted(CacheFolder() + "/" + name);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxCacheFileBytes) return std::nullopt;
    // The extra byte shows growth: for a 100-byte file the buffer holds 101, and filling it means
    // the file is longer than fstat said.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // The file may also have shrunk and end early; ReadCacheFile then looks for the end mark.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Grown while we read: someone is writing it; no answer this time.
    if (done > static_cast<std::size_t>(st.st_size)) return std::nullopt;
    text.resize(done);
    return text;
}

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // Without the cast, a byte above 0x7f would be sign-extended where char is signed and
        // change the upper bits, giving another hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::string CacheFolder() {
    const std::string home = CacheHome();
    return home.empty() ? home : home + "/fennix";
}

std::optional<std::vector<std::string>> ReadCacheFile(const std::string& name,
                                                      const std::string& key) {
    const Fd folder(OpenCacheFolder(false));
    if (folder.get() < 0) return std::nullopt;
    const std::optional<std::string> text = ReadOwnFile(folder.get(), name);
    if (!text) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A file cut short by a full disk ends without its end mark and is no answer.
    bool ended = false;
    while (start < text->size()) {
        const std::size_t end = text->find('\n', start);
        // A last line without its newline is dropped, and ended stays false.
        if (end == std::string::npos) break;
        std::string line = text->substr(start, end - start);
        start = end + 1;
        // The first two lines are the magic and the key, so a key that is itself "." is not taken
        // for the end mark. The mark counts only when nothing follows it.
        if (lines.size() >= 2 && line == ".") {
            ended = start == text->size();
            break;
        }
        lines.push_back(std::move(line));
    }
    // ended must be tested first: it is true only when two lines were read, which makes lines[0]
    // and lines[1] valid.
    if (!ended || lines[0] != kMagic || lines[1] != EscapeField(key)) return std::nullopt;
    lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

bool WriteCacheFile(const std::string& name, const std::string& key,
                    const std::vector<std::string>& records) {
    const Fd folder(OpenCacheFolder(true));
    if (folder.get() < 0) return false;
    std::string text = std::string(kMagic) + "\n" + EscapeField(key) + "\n";
    for (const std::string& record : records) text += record + "\n";
    text += ".\n";
    static std::atomic<unsigned> made{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // The process id keeps processes apart and the counter keeps threads of one process apart.
        // O_EXCL refuses a name already there, and only that error leads to another attempt.
        temporary = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(made++) +
                    "." + std::to_string(std::time(nullptr));
        fd = ::openat(folder.get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts before the
    // rename. On any failure the temporary file is removed and the old file stays in place.
    const bool closed = ::close(fd) == 0;
    if (done != text.size() || !closed ||
        ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

std::string FileStamp(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return path + " -;";
    // The nanoseconds are not padded: 5 ns is written ".5". The stamp is for comparing, not for
    // reading as a decimal number.
    return path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ";";
}

std::string EscapeField(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The backslash is escaped too; otherwise a field holding a real backslash and "t" would
        // come back as a tab.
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
        // A lone backslash at the end is kept. Before a character other than "t" or "n" the
        // backslash is dropped, which also turns a doubled one into one.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

// Splits before unescaping, so an escaped tab stays inside its field. The result has at least one
// field, and two tabs in a row give an empty one.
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

std::string Digest(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::uint64_t hash = Fnv1a(text);
    std::string out(16, '0');
    // Fills from the last digit backwards, so a small hash keeps its leading zeros and the length
    // is always 16.
    for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
    return out;
}

std::string SealedRecord(const std::vector<std::string>& fields) {
    std::string out;
    // Each field, the last too, is followed by a tab, and the checksum covers that tab: "a" and
    // "b" give a, tab, b, tab, then 16 digits.
    for (const std::string& field : fields) out += EscapeField(field) + "\t";
    return out + Digest(out);
}

std::optional<std::vector<std::string>> OpenSealedRecord(const std::string& record) {
    // The digits hold no tab, so the last tab is the one before the checksum. It is part of the
    // digest but is left out of the split, which would otherwise add an empty field.
    const std::size_t tab = record.rfind('\t');
    if (tab == std::string::npos || record.substr(tab + 1) != Digest(record.substr(0, tab + 1)))
        return std::nullopt;
    return SplitFields(record.substr(0, tab));
}

}  // namespace fennix::codecs
