#include "platform/OwnAppendFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "platform/DescriptorIo.h"
#include "platform/PathResolver.h"
#include "platform/TrustedPath.h"

namespace {

// O_NONBLOCK: a FIFO planted at the name must not hang us.
constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr mode_t kMode = 0600;

// Where the file lies; false when it may not be written there. Root's
// programs write their files by the helper's rule (TrustedPath), whatever
// user's configuration named them.
bool placeFile(const std::filesystem::path& path, PathResolver::Result& place) {
    std::string problem;
    if (TrustedPath::keepsRootRules()) {
        return TrustedPath::placeLogFile(path, TrustedPath::kRootLogFolder, place, problem) == 0;
    }
    PathResolver::Rules rules;
    rules.links = ::geteuid() == 0 ? PathResolver::Links::Refuse : PathResolver::Links::Follow;
    rules.lastLink = false;  // O_NOFOLLOW answers a link there
    rules.mayBeMissing = true;
    return PathResolver::resolve(path, rules, place, problem) == 0;
}

// How long a writer waits for another to finish its line: far longer than
// any line takes, far shorter than a call may be held up.
constexpr auto kLockWait = std::chrono::milliseconds(20);

// Holds the file's lock for its life, when it could be taken within
// kLockWait: every writer of our logs takes it, so that no line lands
// between another's size check and its write. A process that keeps it
// (stopped, or holding it on purpose) costs our lines, never our calls.
class FileLock {
  public:
    explicit FileLock(int fd) : fd_(fd) {
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                return;
            }
            const timespec pause{0, 200'000};
            ::nanosleep(&pause, nullptr);
        }
        held_ = true;
    }
    ~FileLock() {
        if (held_) {
            ::flock(fd_, LOCK_UN);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

// Lines dropped for a lock another writer kept, by the file they were for.
class DroppedLines {
  public:
    void add(const std::filesystem::path& path, std::uint64_t count) {
        const std::lock_guard lock(mutex_);
        counts_[path.native()] += count;
        any_.store(true, std::memory_order_relaxed);
    }
    std::uint64_t take(const std::filesystem::path& path) {
        if (!any_.load(std::memory_order_relaxed)) {
            return 0;
        }
        const std::lock_guard lock(mutex_);
        const auto found = counts_.find(path.native());
        if (found == counts_.end()) {
            return 0;
        }
        const std::uint64_t count = found->second;
        counts_.erase(found);
        any_.store(!counts_.empty(), std::memory_order_relaxed);
        return count;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::uint64_t> counts_;
    std::atomic<bool> any_{false};
};

// A plain static: a module that links this code may be unloaded, and
// nothing of it may stay behind. Its map is read only after a drop.
DroppedLines& droppedLines() {
    static DroppedLines dropped;
    return dropped;
}

std::string droppedNote(std::uint64_t count) {
    return "// " + std::to_string(count) + (count == 1 ? " line" : " lines") +
           " dropped: another writer held the file locked\n";
}

// `bytes` at the end of the file, whose lock is held: whole or not at all.
bool writeWhole(int fd, std::string_view bytes) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        return false;
    }
    if (descriptor_io::writeToFile(fd, bytes)) {
        return true;
    }
    if (S_ISREG(before.st_mode)) {
        while (::ftruncate(fd, before.st_size) != 0 && errno == EINTR) {
        }
    }
    return false;
}

// The line, after the note of those dropped before it, lock held.
bool writeCounted(int fd, const std::filesystem::path& path, std::string_view line) {
    const std::uint64_t earlier = droppedLines().take(path);
    if (earlier == 0) {
        return writeWhole(fd, line);
    }
    if (writeWhole(fd, droppedNote(earlier).append(line))) {
        return true;
    }
    droppedLines().add(path, earlier);
    return false;
}

bool appendCounted(int fd, const std::filesystem::path& path, std::string_view line) {
    const FileLock lock(fd);
    if (!lock.held()) {
        droppedLines().add(path, 1);
        return false;
    }
    return writeCounted(fd, path, line);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool OwnAppendFile::isPrivate(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 &&
           ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0;
}

UniqueFd OwnAppendFile::open(const std::filesystem::path& path) {
    PathResolver::Result place;
    if (!placeFile(path, place)) {
        return UniqueFd();
    }
    const char* name = place.name.c_str();
    UniqueFd fd(::openat(place.folder.get(), name, kFlags | O_CREAT | O_EXCL, kMode));
    if (!fd.valid() && errno == EEXIST) {
        fd.reset(::openat(place.folder.get(), name, kFlags));
        if (fd.valid() && !isPrivate(fd.get())) {
            return UniqueFd();
        }
    }
    struct stat info {};
    if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid() || info.st_nlink != 1) {
        return UniqueFd();
    }
    return fd;
}

bool OwnAppendFile::appendWhole(int fd, std::string_view bytes) {
    const FileLock lock(fd);
    return lock.held() && writeWhole(fd, bytes);
}

bool OwnAppendFile::appendLine(const std::filesystem::path& path, std::string_view line) {
    const UniqueFd file = open(path);
    return file.valid() && appendCounted(file.get(), path, line);
}

OwnAppendFile::Kept OwnAppendFile::appendKept(int fd, const std::filesystem::path& path,
                                              std::string_view line) {
    const FileLock lock(fd);
    if (!lock.held()) {
        droppedLines().add(path, 1);
        return Kept::Dropped;
    }
    // What open checks, at each line for the cost of two stats: a mode
    // opened to others (an ACL shows there too), a second name, a rename
    // or a removal ends the writing.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1 ||
        opened.st_uid != ::geteuid() || (opened.st_mode & (S_IRWXG | S_IRWXO)) != 0 ||
        ::lstat(path.c_str(), &named) != 0 || !sameFile(opened, named)) {
        return Kept::Disowned;
    }
    return writeCounted(fd, path, line) ? Kept::Written : Kept::Dropped;
}

bool OwnAppendFile::appendBounded(const std::filesystem::path& path, std::string_view line,
                                  std::uint64_t limit) {
    UniqueFd file = open(path);
    if (!file.valid()) {
        return false;
    }
    {
        const FileLock lock(file.get());
        if (!lock.held()) {
            droppedLines().add(path, 1);
            return false;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(file.get(), &opened) != 0 || opened.st_size == 0 ||
            static_cast<std::uint64_t>(opened.st_size) + line.size() <= limit) {
            return writeCounted(file.get(), path, line);
        }
        // Another writer may have moved it aside already: only the file the
        // name still leads to is moved.
        if (::lstat(path.c_str(), &named) == 0 && sameFile(opened, named)) {
            std::filesystem::path older = path;
            older += ".1";
            ::rename(path.c_str(), older.c_str());
        }
    }
    return appendLine(path, line);
}
