#include "platform/TrustedPath.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/OwnAppendFile.h"
#include "platform/PathResolver.h"

namespace fs = std::filesystem;

namespace {

int refuse(std::string& problem, const char* reason, int error) {
    problem = reason;
    return error;
}

int loaded(void*& handle, const char* name, int flags, std::string& problem) {
    handle = ::dlopen(name, flags);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        problem = why != nullptr ? why : "the library could not be loaded";
        return ELIBBAD;
    }
    return 0;
}

constexpr std::string_view kDescriptorFolder = "/proc/self/fd/";

std::string descriptorName(int fd) {
    return std::string(kDescriptorFolder) + std::to_string(fd);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether descriptor `fd` is open on the file `info` describes.
bool leadsTo(int fd, const struct stat& info) {
    struct stat open {};
    return ::fstat(fd, &open) == 0 && sameFile(open, info);
}

// The file mapped at `address`, as the process's map names it (device and
// inode): the loader's mappings and ours of the same file read the same
// there, whatever a stacked file system answers to stat.
std::optional<std::string> mappedFileAt(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto wanted = reinterpret_cast<unsigned long>(address);
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char device[32] = {};
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %31s %lu", &start, &end, device, &inode) ==
                4 &&
            start <= wanted && wanted < end) {
            return inode == 0 ? std::nullopt
                              : std::optional(std::string(device) + " " + std::to_string(inode));
        }
    }
    return std::nullopt;
}

// The file open on `fd` (a path descriptor, as the loader's own open of its
// name reads it) as a mapping of it reads in the process's map.
std::optional<std::string> mappedFileOf(int fd) {
    const UniqueFd readable(::open(descriptorName(fd).c_str(), O_RDONLY | O_CLOEXEC));
    void* const page = readable.valid()
                           ? ::mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, readable.get(), 0)
                           : MAP_FAILED;
    if (page == MAP_FAILED) {
        return std::nullopt;
    }
    std::optional<std::string> file = mappedFileAt(page);
    ::munmap(page, 1);
    return file;
}

// Whether the library whose dynamic section lies at `dynamic` is mapped
// from the file open on `fd`.
bool sectionMappedFrom(const void* dynamic, int fd) {
    const std::optional<std::string> loaded = mappedFileAt(dynamic);
    return dynamic != nullptr && loaded && loaded == mappedFileOf(fd);
}

bool isMappedFrom(void* handle, int fd) {
    link_map* map = nullptr;
    return ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
           sectionMappedFrom(map->l_ld, fd);
}

// Descriptors handed to the loader, by the file they are open on, with the
// library found mapped from it. Never closed, by this copy of the code or
// any other (each module that links it has its own table, and may be
// unloaded): the loader knows each library by its descriptor's name for
// good, and were the number reused for another file, it would answer with
// the library it holds under that name.
struct Held {
    int fd = -1;
    void* checked = nullptr;  // the handle found mapped from the file
};
std::mutex heldGuard;
std::map<std::pair<dev_t, ino_t>, Held>& held() {
    static std::map<std::pair<dev_t, ino_t>, Held> table;
    return table;
}

// The descriptor the loader already knows the file `info` describes by:
// one of ours, or one another copy of this code left with a library still
// loaded (then kept in our table too); null when there is none.
Held* knownDescriptor(const struct stat& info) {
    const std::pair key{info.st_dev, info.st_ino};
    if (const auto found = held().find(key);
        found != held().end() && leadsTo(found->second.fd, info)) {
        return &found->second;
    }
    // A library loaded by a descriptor's name that now leads to this file;
    // its number may have been closed and reused since, so it counts only
    // when the library is mapped from this file.
    struct Search {
        const struct stat* wanted;
        int fd = -1;
        const void* dynamic = nullptr;
    } search{&info};
    const auto look = [](dl_phdr_info* loaded, size_t, void* data) {
        auto& found = *static_cast<Search*>(data);
        const std::string_view name = loaded->dlpi_name;
        if (name.substr(0, kDescriptorFolder.size()) != kDescriptorFolder) {
            return 0;
        }
        found.fd = std::atoi(loaded->dlpi_name + kDescriptorFolder.size());
        if (found.fd < 0 || !leadsTo(found.fd, *found.wanted)) {
            return 0;
        }
        for (int i = 0; i < loaded->dlpi_phnum; ++i) {
            if (loaded->dlpi_phdr[i].p_type == PT_DYNAMIC) {
                found.dynamic =
                    reinterpret_cast<const void*>(loaded->dlpi_addr + loaded->dlpi_phdr[i].p_vaddr);
            }
        }
        return 1;
    };
    if (::dl_iterate_phdr(look, &search) == 0 || !sectionMappedFrom(search.dynamic, search.fd)) {
        return nullptr;
    }
    Held& kept = held()[key];
    kept = Held{search.fd, nullptr};
    return &kept;
}

// A descriptor of `file` whose name the loader knows for no other library
// (one whose descriptor someone closed may hold it): `file` itself, or a
// copy under another number.
bool freshDescriptor(UniqueFd& file) {
    for (int tries = 0; tries < 16; ++tries) {
        void* const known = ::dlopen(descriptorName(file.get()).c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (known == nullptr) {
            return true;
        }
        const bool ours = isMappedFrom(known, file.get());
        ::dlclose(known);
        if (ours) {
            return true;
        }
        UniqueFd other(::fcntl(file.get(), F_DUPFD_CLOEXEC, file.get() + 1));
        if (!other.valid()) {
            return false;
        }
        file = std::move(other);
    }
    return false;
}

#ifdef MORVANEX_TEST_HOOKS
// Tests: a file moved over the checked one before it is loaded (only over
// the one MORVANEX_TEST_SWAP_TARGET names, when it is set).
void swapBeforeLoading(const fs::path& path) {
    const char* target = ::secure_getenv("MORVANEX_TEST_SWAP_TARGET");
    if (target != nullptr && path != target) {
        return;
    }
    if (const char* replacement = ::secure_getenv("MORVANEX_TEST_SWAP_BEFORE_LOAD")) {
        std::error_code ignored;
        fs::rename(replacement, path, ignored);
    }
}
#else
void swapBeforeLoading(const fs::path&) {}
#endif

}  // namespace

bool TrustedPath::keepsRootRules() {
#ifdef MORVANEX_TEST_HOOKS
    if (::secure_getenv("MORVANEX_TEST_ROOT_ANYWHERE") != nullptr) {
        return false;
    }
#endif
    return ::geteuid() == 0;
}

int TrustedPath::check(const fs::path& path, std::string& problem, Need need, uid_t alsoTrusted,
                       Use use) {
    fs::path resolved;
    return resolve(path, resolved, problem, need, alsoTrusted, use);
}

int TrustedPath::makeFoldersFor(const fs::path& file, std::string& problem) {
    std::error_code error;
    fs::path existing = file.parent_path();
    while (!fs::exists(existing, error) && existing.has_relative_path()) {
        existing = existing.parent_path();
    }
    if (const int refused = check(existing / file.filename(), problem, Need::Setting)) {
        return refused;
    }
    fs::path partial = existing;
    for (const fs::path& part : file.parent_path().lexically_relative(existing)) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            const int failed = errno;
            return refuse(problem, "a folder on the way could not be made", failed);
        }
    }
    return check(file, problem, Need::Setting);
}

int TrustedPath::resolve(const fs::path& path, fs::path& resolved, std::string& problem, Need need,
                         uid_t alsoTrusted, Use use) {
    PathResolver::Result place;
    if (const int error = resolveFile(path, place, problem, need, alsoTrusted, use)) {
        return error;
    }
    resolved = place.path;
    return 0;
}

int TrustedPath::resolveFile(const fs::path& path, PathResolver::Result& place,
                             std::string& problem, Need need, uid_t alsoTrusted, Use use) {
    if (!path.is_absolute()) {
        return refuse(problem, "not an absolute path", EINVAL);
    }
    PathResolver::Rules rules;
    rules.links = PathResolver::Links::Follow;
    rules.trustedSteps = true;
    rules.suidMounts = true;
    rules.mayBeMissing = need == Need::Setting;
    rules.stickyEntries = use == Use::Now;
    rules.missingFolders = use == Use::Now;
    rules.alsoTrusted = alsoTrusted;
    if (const int error = PathResolver::resolve(path, rules, place, problem)) {
        return error;
    }
    const bool missing = place.info.st_nlink == 0;
    if (!S_ISREG(place.info.st_mode) && !(missing && need == Need::Setting)) {
        return refuse(problem, "not a regular file", EINVAL);
    }
    if (need == Need::Program && (place.info.st_mode & S_IXUSR) == 0) {
        return refuse(problem, "not an executable file", EACCES);
    }
    return 0;
}

int TrustedPath::loadLibrary(const fs::path& path, int flags, void*& handle, std::string& problem) {
    handle = nullptr;
    if (keepsRootRules()) {
        return loadTrustedLibrary(path, flags, handle, problem);
    }
    return loaded(handle, path.c_str(), flags, problem);
}

int TrustedPath::loadTrustedLibrary(const fs::path& path, int flags, void*& handle,
                                    std::string& problem, uid_t alsoTrusted) {
    handle = nullptr;
    PathResolver::Result place;
    if (const int error = resolveFile(path, place, problem, Need::Library, alsoTrusted, Use::Now)) {
        return error;
    }
    swapBeforeLoading(place.path);
    // The loader opens the name again: without /proc it leads nowhere.
    struct stat named {};
    if (::stat(descriptorName(place.file.get()).c_str(), &named) != 0 ||
        !sameFile(named, place.info)) {
        return refuse(problem,
                      "libraries are loaded through /proc/self/fd, which this process cannot "
                      "reach (is /proc mounted?)",
                      ENOSYS);
    }
    const std::lock_guard lock(heldGuard);
    Held* known = knownDescriptor(place.info);
    if (known == nullptr && !freshDescriptor(place.file)) {
        return refuse(problem, "no free file descriptor to load the library through", EMFILE);
    }
    const int fd = known != nullptr ? known->fd : place.file.get();
    if (const int error = loaded(handle, descriptorName(fd).c_str(), flags, problem)) {
        return error;
    }
    // Read from the map once per library loaded.
    if ((known == nullptr || known->checked != handle) && !isMappedFrom(handle, fd)) {
        ::dlclose(handle);
        handle = nullptr;
        return refuse(problem, "the loader answered with another library than the file checked",
                      ELIBBAD);
    }
    if (known == nullptr) {
        known = &held()[{place.info.st_dev, place.info.st_ino}];
        known->fd = place.file.release();
    }
    known->checked = handle;
    return 0;
}

int TrustedPath::placeLogFile(const fs::path& path, const fs::path& folder,
                              PathResolver::Result& place, std::string& problem,
                              uid_t alsoTrusted) {
    if (!path.is_absolute()) {
        return refuse(problem, "not an absolute path", EINVAL);
    }
    PathResolver::Rules rules;
    rules.links = PathResolver::Links::Refuse;
    rules.mayBeMissing = true;
    rules.trustedSteps = true;
    rules.alsoTrusted = alsoTrusted;
    if (const int error = PathResolver::resolve(path, rules, place, problem)) {
        return error;
    }
    const fs::path below = place.path.lexically_relative(folder);
    if (below.empty() || below == "." || *below.begin() == "..") {
        problem = "not below " + folder.string();
        return EPERM;
    }
    return 0;
}

int TrustedPath::resolveLogFile(const fs::path& path, const fs::path& folder, fs::path& resolved,
                                std::string& problem, uid_t alsoTrusted) {
    PathResolver::Result place;
    if (const int error = placeLogFile(path, folder, place, problem, alsoTrusted)) {
        return error;
    }
    if (place.info.st_nlink != 0) {
        if (!S_ISREG(place.info.st_mode)) {
            return refuse(problem, "not a regular file", EINVAL);
        }
        const UniqueFd file(::openat(place.folder.get(), place.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.valid() || !OwnAppendFile::isPrivate(file.get())) {
            return refuse(problem, "an existing file others may read", EPERM);
        }
    }
    resolved = place.path;
    return 0;
}
