#include "platform/OwnAppendFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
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

// Holds the file's lock for its life: every writer of our logs takes it, so
// that no line lands between another's size check and its write.
class FileLock {
  public:
    explicit FileLock(int fd) : fd_(fd) {
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { ::flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_;
};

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

bool OwnAppendFile::appendLine(const std::filesystem::path& path, std::string_view line) {
    const UniqueFd file = open(path);
    return file.valid() && appendWhole(file.get(), line);
}

bool OwnAppendFile::appendBounded(const std::filesystem::path& path, std::string_view line,
                                  std::uint64_t limit) {
    UniqueFd file = open(path);
    if (!file.valid()) {
        return false;
    }
    {
        const FileLock lock(file.get());
        struct stat opened {};
        struct stat named {};
        if (::fstat(file.get(), &opened) != 0 || opened.st_size == 0 ||
            static_cast<std::uint64_t>(opened.st_size) + line.size() <= limit) {
            return appendWhole(file.get(), line);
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
