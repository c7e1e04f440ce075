#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dirclip/buffered_writer.h"
#include "dirclip/checkpoint.h"
#include "dirclip/fd_output_posix.h"
#include "dirclip/file_attributes_posix.h"
#include "dirclip/file_content_posix.h"
#include "dirclip/file_location_posix.h"
#include "dirclip/reason_posix.h"
#include "dirclip/target_file.h"

namespace dirclip {

namespace {

// ".NAME.dirclip-XXXXXX", NAME shortened (at a character's start) so that the
// whole stays within the 255 bytes a name may have.
std::string TemporaryName(const std::string& name, unsigned attempt) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t kMaxName = 255 - std::char_traits<char>::length("..dirclip-XXXXXX");
    std::size_t keep = std::min(name.size(), kMaxName);
    while (keep > 0 && keep < name.size() && (std::uint8_t(name[keep]) & 0xC0) == 0x80) --keep;
    timespec now{};
    (void)::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t bits = std::uint64_t(now.tv_nsec) * 6364136223846793005u +
                         std::uint64_t(::getpid()) * 1442695040888963407u + attempt * 2654435761u;
    std::string out(1, '.');
    out.append(name, 0, keep);
    out += ".dirclip-";
    for (int i = 0; i < 6; ++i, bits /= 62) out += kLetters[bits % 62];
    return out;
}

constexpr const char* kChangedMeanwhile =
    ": the file was replaced or changed meanwhile; it is left as it is now";

// Where a step that did not fail leaves the replacement: done, or to be
// done in place instead.
enum class Route { kDone, kInPlace };
using Step = fennix::Result<Route, Fault>;

}  // namespace

struct TargetFile::State {
    std::string shown;  // the path as given, for messages
    FileLocation where;
    struct stat st {};  // of the file as read
    FileContent content;
    int readFd = -1;
    int fd = -1;  // the file, opened for writing
    int tempFd = -1;
    std::string tempName;  // in the file's folder
    std::vector<std::string> notices;
    bool blocked = false;
    sigset_t savedMask{};

    ~State() {
        (void)RemoveTemp();
        if (fd >= 0) (void)::close(fd);
        if (readFd >= 0) (void)::close(readFd);
        if (blocked) (void)::sigprocmask(SIG_SETMASK, &savedMask, nullptr);
    }

    FileResult Load();
    void HoldSignals();
    int CreateTemp();
    std::string RemoveTemp();
    Step Abandon(const std::string& reason, bool inPlace = false);
    Step ReplaceThroughTemp(const Rewriter& rewrite, RewriteResult& result);
    Step PutInPlace();
    FileResult RewriteInPlace(const Rewriter& rewrite, RewriteResult& result);
    FileResult Restored(const std::string& reason, std::uint64_t upTo);
};

TargetFile::TargetFile() : m_state(std::make_unique<State>()) {}
TargetFile::~TargetFile() = default;

std::span<const std::uint8_t> TargetFile::Content() const {
    return m_state->content.Bytes();
}

const std::vector<std::string>& TargetFile::Notices() const {
    return m_state->notices;
}

// Reads the content.
// - kCannotOpen: missing, unreadable, a folder, a device, a FIFO or a socket;
// - kCannotRead: too large for memory, a failed or short read;
// - kCannotCreate: not writable, or replaced between the two opens.
FileResult TargetFile::Open(const std::filesystem::path& path) {
    State& s = *m_state;
    s.shown = path.string();
    if (const int error = s.where.Find(path.c_str()))
        return {Fault::kCannotOpen, Reason(s.shown, error)};
    // Looking first keeps devices from being opened at all; O_NONBLOCK keeps a
    // FIFO swapped in meanwhile from waiting, and fstat refuses it.
    struct stat st {};
    if (::fstatat(s.where.Folder(), s.where.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {Fault::kCannotOpen, Reason(s.shown, errno)};
    if (S_ISDIR(st.st_mode)) return {Fault::kCannotOpen, Reason(s.shown, EISDIR)};
    if (!S_ISREG(st.st_mode)) return {Fault::kCannotOpen, s.shown + ": not a regular file"};
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    s.readFd = ::openat(s.where.Folder(), s.where.Name().c_str(), O_RDONLY | kFlags);
    if (s.readFd < 0) return {Fault::kCannotOpen, Reason(s.shown, errno)};
    if (FileResult loaded = s.Load(); !loaded) return loaded;

    s.fd = ::openat(s.where.Folder(), s.where.Name().c_str(), O_WRONLY | kFlags);
    if (s.fd < 0) return {Fault::kCannotCreate, Reason(s.shown, errno)};
    if (::fstat(s.fd, &st) != 0 || st.st_dev != s.st.st_dev || st.st_ino != s.st.st_ino)
        return {Fault::kCannotCreate, s.shown + ": the file was replaced meanwhile"};
    return {};
}

FileResult TargetFile::State::Load() {
    if (::fstat(readFd, &st) != 0) return {Fault::kCannotOpen, Reason(shown, errno)};
    if (!S_ISREG(st.st_mode)) return {Fault::kCannotOpen, shown + ": not a regular file"};
    if (std::uint64_t(st.st_size) > SIZE_MAX)
        return {Fault::kCannotRead, Reason(shown + ": too large to hold in memory", EFBIG)};
    const std::string why = content.Load(readFd, std::size_t(st.st_size));
    if (!why.empty()) return {Fault::kCannotRead, shown + ": " + why};
    return {};
}

// A file-size limit must fail the write, not kill us midway; and an
// interruption waits until the file is whole again, either way.
void TargetFile::State::HoldSignals() {
    (void)::signal(SIGXFSZ, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, sig);
    blocked = ::sigprocmask(SIG_BLOCK, &block, &savedMask) == 0;
}

FileResult TargetFile::Replace(const Rewriter& rewrite, RewriteResult& result) {
    State& s = *m_state;
    s.HoldSignals();
    // An append-only or immutable folder would let a temporary file be made
    // but neither renamed nor removed.
    if (s.where.FolderReadable() && FolderKeepsItsEntries(s.where.Folder()))
        return s.RewriteInPlace(rewrite, result);
    const Step step = s.ReplaceThroughTemp(rewrite, result);
    if (!step) return step.Error();
    if (*step == Route::kDone) return {};
    return s.RewriteInPlace(rewrite, result);
}

// Replaces the file through a temporary file.
// - done: the file is the result, the folder synced;
// - kNotSynced: the file is the result, the folder's sync failed;
// - kCannotWrite: the file is as it was (or as someone else made it meanwhile);
// - in place: no temporary file could be made, the owner or an attribute
//   could not be carried over, or the file may not be replaced (a sticky or
//   append-only folder, a mount point). The temporary file is gone, or the
//   reason names it.
Step TargetFile::State::ReplaceThroughTemp(const Rewriter& rewrite, RewriteResult& result) {
    if (const int error = CreateTemp()) {
        // A folder that admits no new file: in place, as the user expects.
        if (error == EACCES || error == EPERM || error == EROFS) return Route::kInPlace;
        return {Fault::kCannotWrite, Reason(shown + ": cannot create a temporary file", error)};
    }
    const std::string temp = where.Beside(tempName);
    FdOutput out(tempFd);
    BufferedWriter writer(out, true);
    if (!writer.Start()) return Abandon(Reason(shown + ": no memory for the output", ENOMEM));
    result = rewrite(content.Bytes(), writer);
    if (!result.complete || !writer.Flush())
        return Abandon(Reason(temp + ": write failed", out.Error()));
    if (::ftruncate(tempFd, off_t(writer.Done())) != 0)
        return Abandon(Reason(temp + ": cannot set its length", errno));
    // Owner, attributes and mode after the last write, which would clear set-ID bits.
    const std::string lost = CopyOwnerAndAttributes(readFd, st, tempFd);
    if (!lost.empty())
        return Abandon(shown + ": " + lost + "; rewriting it in place instead", true);
    const std::string mode = KeepMode(tempFd, st);
    if (!mode.empty()) return Abandon(temp + ": " + mode);
    if (::fsync(tempFd) != 0) return Abandon(Reason(temp + ": sync failed", errno));
    const int fdToClose = std::exchange(tempFd, -1);
    if (::close(fdToClose) != 0) return Abandon(Reason(temp + ": close failed", errno));

    BeforeLastCheck();
    if (!where.StillNames(st)) return Abandon(shown + kChangedMeanwhile);
    BeforeReplace();
    if (const Step step = PutInPlace(); !step || *step == Route::kInPlace) return step;

    const int dir = ::openat(where.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {Fault::kNotSynced, Reason(shown + ": cannot open its folder", errno)};
    const bool synced = ::fsync(dir) == 0;
    const int error = errno;
    if (::close(dir) != 0 || !synced)
        return {Fault::kNotSynced, Reason(shown + ": folder sync failed", synced ? errno : error)};
    return Route::kDone;
}

// Gives the temporary file the file's name. Where the file system can swap
// two names in one step, the file that comes out is checked to be the one
// that was read, and a newer version saved since the last check gets its
// name back; elsewhere the last check is all there is.
// - done: the file is the result (an old file that could not be removed is
//   among the notices);
// - kCannotWrite: the file is as it was (or as someone else made it);
// - in place: the file may not be replaced.
Step TargetFile::State::PutInPlace() {
    int error = where.ExchangeWith(tempName);
    if (error == 0) {
        if (!where.Holds(tempName, st)) {
            if (where.ExchangeWith(tempName) != 0) {
                // The newer version sits under the temporary name: never remove it.
                ForgetTemporary();
                const std::string newer = where.Beside(std::exchange(tempName, {}));
                return {Fault::kCannotWrite,
                        Reason(shown +
                                   ": the file was replaced or changed meanwhile, and its "
                                   "newer version could not be given its name back; it is " +
                                   newer,
                               errno)};
            }
            return Abandon(shown + kChangedMeanwhile);
        }
        // The old file now has the temporary name.
        if (const std::string left = RemoveTemp(); !left.empty())
            notices.push_back(shown + ": replaced" + left);
        return Route::kDone;
    }
    if (error == FileLocation::kNoExchange) {
        error =
            ::renameat(where.Folder(), tempName.c_str(), where.Folder(), where.Name().c_str()) == 0
                ? 0
                : errno;
    }
    if (error == EPERM || error == EBUSY)
        return Abandon(
            Reason(shown + ": cannot be replaced", error) + "; rewriting it in place instead",
            true);
    if (error != 0) return Abandon(Reason(shown + ": rename failed", error));
    ForgetTemporary();
    tempName.clear();
    return Route::kDone;
}

// 0, or the errno that kept a temporary file from being made.
int TargetFile::State::CreateTemp() {
    int error = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        tempName = TemporaryName(where.Name(), attempt);
        tempFd = ::openat(where.Folder(), tempName.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = tempFd < 0 ? errno : 0;
    }
    if (error != 0) {
        tempName.clear();
        return error;
    }
    NoteTemporary(where.Folder(), tempName);
    return 0;
}

// Removes the temporary file; empty, or a sentence that names it for the user.
std::string TargetFile::State::RemoveTemp() {
    if (tempFd >= 0) (void)::close(std::exchange(tempFd, -1));
    if (tempName.empty()) return {};
    ForgetTemporary();
    std::string left;
    if (::unlinkat(where.Folder(), tempName.c_str(), 0) != 0 && errno != ENOENT)
        left = Reason("; the temporary file " + where.Beside(tempName) +
                          " could not be removed, remove it by hand",
                      errno);
    tempName.clear();
    return left;
}

// Removes the temporary file; a fallback to the rewrite in place tells the
// user why.
Step TargetFile::State::Abandon(const std::string& reason, bool inPlace) {
    const std::string left = RemoveTemp();
    if (!inPlace) return {Fault::kCannotWrite, reason + left};
    notices.push_back(reason + left);
    return Route::kInPlace;
}

// Rewrites the file in place.
// - done: the file is the result;
// - kNotSynced: the file is the result, synced, but its close failed;
// - kCannotWrite, the file untouched: a set-ID bit would be lost, no memory
//   for a copy of the content, or the file was replaced or changed meanwhile;
// - kCannotWrite after a failed write, truncation, mode or sync: the bytes
//   already overwritten are written back, or the reason says that the file
//   is damaged.
FileResult TargetFile::State::RewriteInPlace(const Rewriter& rewrite, RewriteResult& result) {
    if (InPlaceWouldLoseSetId(st))
        return {Fault::kCannotWrite,
                shown +
                    ": it cannot be replaced, and rewriting it in place would clear its "
                    "set-user-ID or set-group-ID bit, which only its owner may set again"};
    // Our own writes would show through a mapping, and the original must stay
    // at hand to be written back.
    const std::string why = content.Detach(readFd);
    if (!why.empty()) return {Fault::kCannotWrite, shown + ": " + why};
    BeforeLastCheck();
    if (!where.StillNames(st))
        return {Fault::kCannotWrite,
                shown + ": the file was replaced or changed meanwhile; it is left as it is now"};
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return {Fault::kCannotWrite, Reason(shown + ": cannot seek", errno)};

    FdOutput out(fd);
    BufferedWriter writer(out, false);  // a skipped block would keep the old bytes
    if (!writer.Start())
        return {Fault::kCannotWrite, Reason(shown + ": no memory for the output", ENOMEM)};
    result = rewrite(content.Bytes(), writer);
    if (!result.complete || !writer.Flush())
        return Restored(Reason(shown + ": write failed", out.Error()), writer.Touched());
    if (::ftruncate(fd, off_t(writer.Done())) != 0)
        return Restored(Reason(shown + ": truncate failed", errno), std::uint64_t(st.st_size));
    const std::string mode = KeepMode(fd, st);
    if (!mode.empty()) return Restored(shown + ": " + mode, std::uint64_t(st.st_size));
    if (::fsync(fd) != 0)
        return Restored(Reason(shown + ": sync failed", errno), std::uint64_t(st.st_size));
    if (::close(std::exchange(fd, -1)) != 0)
        return {Fault::kNotSynced, Reason(shown + ": close failed", errno)};
    return {};
}

// Writes back the first `upTo` bytes of the original (all of it, and its
// length, when upTo reaches its size) and its mode.
FileResult TargetFile::State::Restored(const std::string& reason, std::uint64_t upTo) {
    const std::span<const std::uint8_t> original = content.Bytes();
    const std::size_t n = std::size_t(std::min<std::uint64_t>(upTo, original.size()));
    FdOutput out(fd);
    std::string failed;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !out.Write(original.first(n)))
        failed = SystemText(out.Error() != 0 ? out.Error() : errno);
    else if (upTo >= original.size() && ::ftruncate(fd, off_t(original.size())) != 0)
        failed = SystemText(errno);
    else if (const std::string mode = KeepMode(fd, st); !mode.empty())
        failed = mode;
    else if (::fsync(fd) != 0)
        failed = SystemText(errno);
    if (failed.empty()) return {Fault::kCannotWrite, reason};
    return {Fault::kCannotWrite,
            reason + "; writing the original back failed too, the file is damaged: " + failed};
}

}  // namespace dirclip
