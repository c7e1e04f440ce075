// The floor for a parallel lister: walks each folder named and reads the
// first 64 KiB of every regular file in it, on N threads, and nothing else.
// Workers claim folders and runs of 64 files from one queue, so a single
// large folder is read by all of them; files and folders are opened relative
// to their folder, as fennix-list does.
//
// usage: parallel_floor [-j N] FOLDER...   (default N: 4)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kWindow = 64 * 1024;
constexpr std::size_t kRun = 64;

struct Folder {
    int fd = -1;
    ~Folder() {
        if (fd >= 0) close(fd);
    }
};

struct Task {
    std::shared_ptr<Folder> parent;  // null for a folder named on the command line
    std::string name;                // a folder to walk, when `files` is empty
    std::vector<std::string> files;  // a run of files in `parent`
};

class Queue {
public:
    void Push(Task task) {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_ready.notify_one();
    }
    // False once every task is done and none can come.
    bool Pop(Task& task) {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_tasks.empty() || m_busy == 0; });
        if (m_tasks.empty()) return false;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_busy;
        return true;
    }
    void Done() {
        std::lock_guard lock(m_mutex);
        if (--m_busy == 0 && m_tasks.empty()) m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Task> m_tasks;
    int m_busy = 0;
};

void ReadFile(int folder, const char* name, char* buffer) {
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    (void)pread(fd, buffer, kWindow, 0);
    close(fd);
}

void Walk(Queue& queue, const Task& task) {
    auto folder = std::make_shared<Folder>();
    const int at = task.parent ? task.parent->fd : AT_FDCWD;
    folder->fd = openat(at, task.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder->fd < 0) return;
    const int listing = dup(folder->fd);
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return;
    }
    Task run{folder, "", {}};
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(folder->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            queue.Push(Task{folder, name, {}});
        } else if (type == DT_REG) {
            run.files.emplace_back(name);
            if (run.files.size() == kRun) {
                queue.Push(std::move(run));
                run = Task{folder, "", {}};
            }
        }
    }
    closedir(dir);
    if (!run.files.empty()) queue.Push(std::move(run));
}

}  // namespace

int main(int argc, char** argv) {
    unsigned jobs = 4;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-j") == 0) {
        jobs = static_cast<unsigned>(std::atoi(argv[2]));
        first = 3;
    }
    if (jobs == 0 || first >= argc) {
        std::fprintf(stderr, "usage: parallel_floor [-j N] FOLDER...\n");
        return 2;
    }
    Queue queue;
    for (int i = first; i < argc; ++i) queue.Push(Task{nullptr, argv[i], {}});
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < jobs; ++i) {
        workers.emplace_back([&] {
            std::unique_ptr<char[]> buffer(new char[kWindow]);
            Task task;
            while (queue.Pop(task)) {
                if (task.files.empty()) {
                    Walk(queue, task);
                } else {
                    for (const std::string& name : task.files)
                        ReadFile(task.parent->fd, name.c_str(), buffer.get());
                }
                task = Task{};
                queue.Done();
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    return 0;
}
