/*
 * Resolves a path to an open descriptor of its deepest folder plus the last name, checking each
 * step against the caller's Rules. resolve makes the path absolute and, where links are refused or
 * followed only when trusted and no per-step checks are asked, first tries withoutLinks, which has
 * openat2 refuse every link in one call. Otherwise, or where that hands over, a Walk opens "/" and
 * each part relative to the folder before it, checks owner, mode and mount of each step, splices
 * link targets into the parts still to go and keeps a stack of open folders that ".." pops.
 */
#include "platform/PathResolver.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <numeric>
#include <string_view>
#include <vector>

#include "platform/LogText.h"

namespace fs = std::filesystem;

namespace {

// As the kernel, give up after this many links.
constexpr int kMaxLinks = 40;
// Folders of "/" whose entries differ from one process to the next.
constexpr std::string_view kKernelFolders[] = {"proc", "dev", "sys"};
// O_PATH opens a step without read rights and O_NOFOLLOW opens a link as itself, so fstat shows
// the link and the walk decides whether to follow it.
constexpr int kStepFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Drops the root, empty and "." parts and keeps ".." for the walk: "/a/./b/" gives "a", "b".
std::deque<std::string> partsOf(const fs::path& path) {
    std::deque<std::string> parts;
    for (const auto& part : path.relative_path()) {
        if (!part.empty() && part != ".") {
            parts.push_back(part.string());
        }
    }
    return parts;
}

// Where the link open on `fd` leads, as it was written.
bool readLink(int fd, std::string& target) {
    std::array<char, 4096> buffer{};
    // An empty name reads the link that the O_PATH descriptor itself stands for.
    const ssize_t length = ::readlinkat(fd, "", buffer.data(), buffer.size());
    // An error, an empty link or a target that fills the whole buffer, and so may be cut short,
    // gives false.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return false;
    }
    target.assign(buffer.data(), static_cast<size_t>(length));
    return true;
}

bool isKernelFolder(int fd, const fs::path& current, std::string_view part) {
    // Below "/", proc, dev and sys count by name; anywhere else a folder counts when it lies on a
    // procfs mount.
    if (current == "/" && std::find(std::begin(kKernelFolders), std::end(kKernelFolders), part) !=
                              std::end(kKernelFolders)) {
        return true;
    }
    struct statfs system {};
    return ::fstatfs(fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// A user's media carries nosuid and nodev: root loads nothing from there.
bool onUsersMount(int fd) {
    struct statvfs system {};
    // A failed fstatvfs counts as such a mount too, so the step is refused.
    return ::fstatvfs(fd, &system) != 0 || (system.f_flag & (ST_NOSUID | ST_NODEV)) != 0;
}

// `folder` opened by the kernel without following any link, or -1 with
// errno: ENOSYS or EPERM where openat2 is missing or filtered.
int openFolderWithoutLinks(const fs::path& folder) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // Called through syscall directly; O_DIRECTORY makes a last step that is not a folder fail
    // with ENOTDIR, and RESOLVE_NO_MAGICLINKS also stops /proc's magic links.
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how));
}

// Who owns a step and its mode, as a refusal shows them.
std::string ownerAndMode(const struct stat& info) {
    std::string owner = std::to_string(info.st_uid);
    // A fixed buffer: an entry too large for it leaves the uid number alone.
    std::array<char, 16384> text{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(info.st_uid, &entry, text.data(), text.size(), &found) == 0 &&
        found != nullptr) {
        owner = LogText::escaped(found->pw_name) + " (uid " + owner + ")";
    }
    std::array<char, 8> mode{};
    // The low twelve bits as four octal digits, with setuid, setgid and sticky: /tmp shows as
    // 1777.
    std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "owner " + owner + ", mode " + mode.data();
}

// Anyone but root may create entries in it.
bool othersMayWrite(const struct stat& info) {
    // The owner's write bit does not count: a 0755 folder gives false, a 1777 one true.
    return S_ISDIR(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// One walk from "/" down the path, one step at a time, each by the
// descriptor of the folder before it.
class Walk {
  public:
    Walk(const PathResolver::Rules& rules, std::string& problem)
        : rules_(rules), problem_(problem), mustTrust_(rules.trustedSteps) {}

    int run(const fs::path& path, PathResolver::Result& out) {
        // The stack begins with "/", its stat kept so that the first part's check sees whether "/"
        // is open to others.
        folders_.push_back({UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), {}});
        if (!folders_.back().fd.valid() || ::fstat(folders_.back().fd.get(), &info_) != 0) {
            return refuse(std::strerror(errno), errno);
        }
        folders_.back().info = info_;
        // "/" is checked with an empty part, so it never counts as an entry of an open folder.
        if (const int error = step(folders_.back().fd.get(), "")) {
            return error;
        }
        std::deque<std::string> pending = partsOf(path);
        while (!pending.empty()) {
            std::string part = std::move(pending.front());
            pending.pop_front();
            if (part == "..") {
                // At "/", ".." stays at "/" as the kernel does; elsewhere it goes back to the
                // folder opened before, not to a fresh lookup of "..".
                if (folders_.size() > 1) {
                    folders_.pop_back();
                    current_ = current_.parent_path();
                }
                continue;
            }
            const bool last = pending.empty();
            UniqueFd fd(::openat(folders_.back().fd.get(), part.c_str(), kStepFlags));
            if (!fd.valid()) {
                // Any failed open goes to missing, which accepts only an absent name allowed by
                // the rules.
                return missing(part, pending, out);
            }
            if (::fstat(fd.get(), &info_) != 0) {
                return refuse(std::strerror(errno), errno);
            }
            if (const int error = step(fd.get(), part)) {
                return error;
            }
            // A link with parts still to go is always handed to follow; a link as the last part
            // only when lastLink is set, else it is returned as the file.
            if (S_ISLNK(info_.st_mode) && (!last || rules_.lastLink)) {
                if (const int error = follow(fd.get(), pending)) {
                    return error;
                }
                continue;
            }
            if (last) {
                return finish(std::move(part), std::move(fd), out);
            }
            if (!S_ISDIR(info_.st_mode)) {
                return refuse("a file stands where a folder should be", ENOTDIR);
            }
            folders_.push_back({std::move(fd), info_});
            current_ /= part;
        }
        // Reached when no name is left at the end, as for "/" or "/a/..".
        return refuse("names a folder, not a file", EISDIR);
    }

    int refuse(std::string_view reason, int error) {
        problem_ = reason;
        return error;
    }

  private:
    struct Folder {
        UniqueFd fd;
        struct stat info;
    };

    // A step that is not root's alone, worded only when it is told: most
    // walks of root's files pass /tmp, which root alone does not own.
    struct Doubt {
        std::string_view what;  // empty: none
        fs::path where;         // empty: `what` says all
        struct stat info {};
        bool trustedOwner = true;

        bool found() const { return !what.empty(); }
        // What is wrong with the step, named, and what would help.
        std::string text() const {
            if (where.empty()) {
                return std::string(what);
            }
            return std::string(what) + ": " + LogText::escaped(where.string()) + " (" +
                   ownerAndMode(info) +
                   "); root's processes use only what root alone can change: keep it below "
                   "folders only root can write" +
                   (trustedOwner ? "" : ", or run as its owner instead of root");
        }
    };

    // alsoTrusted lets one uid besides root own steps.
    bool trustedOwner() const { return info_.st_uid == 0 || info_.st_uid == rules_.alsoTrusted; }

    Doubt doubtAbout(std::string_view what, std::string_view part) const {
        return Doubt{what, current_ / part, info_, trustedOwner()};
    }

    // Whether root alone may change this step; once a link was followed
    // every later step must be so. Root's entry of root's sticky folder is
    // root's alone: nobody else may remove or rename it.
    int step(int fd, std::string_view part) {
        Doubt doubt;
        const bool folderIsOpen = !part.empty() && othersMayWrite(folders_.back().info);
        // With stickyEntries, a sticky folder of a trusted owner, such as /tmp, passes the mode
        // check though others may write it.
        const bool stickyOfRoots =
            rules_.stickyEntries && S_ISDIR(info_.st_mode) && (info_.st_mode & S_ISVTX) != 0;
        if (!trustedOwner()) {
            doubt = doubtAbout(folderIsOpen ? "an entry of another user than root in a folder "
                                              "others may write"
                                            : "a step of the path is not owned by root",
                               part);
        } else if (!S_ISLNK(info_.st_mode) && (info_.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
                   !stickyOfRoots) {
            doubt = doubtAbout("a step of the path is writable by group or others", part);
        } else if (S_ISDIR(info_.st_mode) && isKernelFolder(fd, current_, part)) {
            // This doubt has no `where`: its words alone are shown.
            doubt.what = "passes through /proc, /dev or /sys";
        }
        // With trustedSteps, or after a link followed under FollowTrusted, the first doubt refuses
        // with EPERM; otherwise only the first doubt is kept, for a later link to report.
        if (doubt.found() && mustTrust_) {
            return refuse(doubt.text(), EPERM);
        }
        if (!doubt_.found()) {
            doubt_ = std::move(doubt);
        }
        // suidMounts checks every step but links, folders included, so a nosuid or nodev mount
        // anywhere on the way refuses.
        if (rules_.suidMounts && !S_ISLNK(info_.st_mode) && onUsersMount(fd)) {
            return refuse("lies on a file system mounted nosuid or nodev", EPERM);
        }
        return 0;
    }

    int follow(int fd, std::deque<std::string>& pending) {
        if (rules_.links == PathResolver::Links::Refuse) {
            return refuse("a step of the path is a symbolic link", ELOOP);
        }
        // FollowTrusted follows a link only when every step before it was root's alone, and from
        // then on every step must be.
        if (rules_.links == PathResolver::Links::FollowTrusted) {
            if (doubt_.found()) {
                return refuse("a symbolic link that root does not follow: " + doubt_.text(), EPERM);
            }
            mustTrust_ = true;
        }
        std::string target;
        // Counts every link followed in this walk: the 41st is refused.
        if (++followed_ > kMaxLinks || !readLink(fd, target)) {
            return refuse("a link on the way leads nowhere that can be checked", ELOOP);
        }
        std::deque<std::string> targetParts = partsOf(target);
        // The target's parts go before those still to go: "/a/l/b" with l leading to "x/y" goes on
        // with x, y, b from a's folder.
        pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
        if (fs::path(target).is_absolute()) {
            // An absolute target starts again from "/", the first entry of the stack, and drops
            // the folders below it.
            folders_.resize(1);
            current_ = "/";
        }
        return 0;
    }

    int missing(std::string& part, const std::deque<std::string>& pending,
                PathResolver::Result& out) {
        // Kept before any later call can change errno.
        const int error = errno;
        // Below a missing folder, ".." would be where no kernel goes.
        if (error != ENOENT || !rules_.mayBeMissing ||
            (!pending.empty() && !rules_.missingFolders) ||
            std::find(pending.begin(), pending.end(), "..") != pending.end()) {
            return refuse(std::strerror(error), error);
        }
        // Under trust rules a name missing from a folder others may write is refused, as another
        // user could make it there first.
        if (mustTrust_ && othersMayWrite(folders_.back().info)) {
            return refuse("missing in " + LogText::escaped(current_.string()) +
                              ", a folder others may write: anyone could make it there",
                          EPERM);
        }
        info_ = {};
        // The missing part and every part after it: missing "a" with "b", "c" pending gives
        // "a/b/c", so the name is "c" while the folder is the deepest one that exists.
        const fs::path below = std::accumulate(
            pending.begin(), pending.end(), fs::path(part),
            [](const fs::path& path, const std::string& next) { return path / next; });
        finish(below.filename().string(), UniqueFd(), out);
        // Replaces the path finish set from the name alone with the whole normalised path.
        out.path = (current_ / below).lexically_normal();
        return 0;
    }

    int finish(std::string name, UniqueFd file, PathResolver::Result& out) {
        // The result takes the stack's last folder; `file` is the O_PATH descriptor of the last
        // step, a link itself when lastLink is not set.
        out.folder = std::move(folders_.back().fd);
        out.file = std::move(file);
        out.path = current_ / name;
        out.name = std::move(name);
        out.info = info_;
        return 0;
    }

    const PathResolver::Rules& rules_;
    std::string& problem_;
    bool mustTrust_;
    Doubt doubt_;  // why the way so far is not root's alone
    std::vector<Folder> folders_;
    fs::path current_ = "/";
    struct stat info_ {};
    int followed_ = 0;
};

// Without per-step checks a path with no link at all needs no walk: the
// kernel opens its folder, refusing any link on the way.
enum class Quick { Done, Walk, Refused };

Quick withoutLinks(const fs::path& path, const PathResolver::Rules& rules,
                   PathResolver::Result& out, int& error, std::string& problem) {
    // ".." after a link means where the link leads: only the walk knows.
    const std::deque<std::string> parts = partsOf(path);
    const fs::path normal = path.lexically_normal();
    // A path ending in a slash has no file name after normalising and, like one with "..", goes to
    // the walk.
    if (!normal.has_filename() || std::find(parts.begin(), parts.end(), "..") != parts.end()) {
        return Quick::Walk;
    }
    UniqueFd folder(openFolderWithoutLinks(normal.parent_path()));
    if (!folder.valid()) {
        error = errno;
        // ENOSYS or EPERM: openat2 cannot be used here. ELOOP under FollowTrusted: a link that may
        // still be followed once its steps are checked.
        if (error == ENOSYS || error == EPERM ||
            (error == ELOOP && rules.links == PathResolver::Links::FollowTrusted)) {
            return Quick::Walk;
        }
        // Links are refused here, so ELOOP is final.
        problem = error == ELOOP ? "a step of the path is a symbolic link" : std::strerror(error);
        return Quick::Refused;
    }
    struct stat info {};
    const std::string name = normal.filename().string();
    // O_NOFOLLOW: a link as the last name is opened as itself.
    UniqueFd file(::openat(folder.get(), name.c_str(), kStepFlags));
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        error = errno;
        file.reset();
        if (error != ENOENT || !rules.mayBeMissing) {
            problem = std::strerror(error);
            return Quick::Refused;
        }
        info = {};
    } else if (S_ISLNK(info.st_mode) && rules.lastLink) {
        return Quick::Walk;
    }
    out.folder = std::move(folder);
    out.file = std::move(file);
    out.name = name;
    out.path = normal;
    out.info = info;
    return Quick::Done;
}

}  // namespace

PathResolver::Links PathResolver::forThisProcess() {
    // Root follows only links reached through steps root alone can change; any other user follows
    // every link.
    return ::geteuid() == 0 ? Links::FollowTrusted : Links::Follow;
}

int PathResolver::resolve(const fs::path& path, const Rules& rules, Result& out,
                          std::string& problem) {
    // Cleared first, so a failure leaves nothing from an earlier result.
    out = Result();
    std::error_code failed;
    const fs::path absolute = fs::absolute(path, failed);
    if (failed || path.empty()) {
        problem = "not a path";
        return EINVAL;
    }
    // The quick path serves only Refuse and FollowTrusted without per-step checks: Follow has
    // links to follow.
    if (rules.links != Links::Follow && !rules.trustedSteps && !rules.suidMounts) {
        int error = 0;
        switch (withoutLinks(absolute, rules, out, error, problem)) {
            case Quick::Done:
                return 0;
            case Quick::Refused:
                return error;
            case Quick::Walk:
                break;
        }
        // Cleared of whatever withoutLinks set before it handed over.
        out = Result();
    }
    Walk walk(rules, problem);
    return walk.run(absolute, out);
}
