// The one check of files only root may change, on real folders, files and
// links of the build tree (ours counting as root's when not run as root).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/TrustedPath.h"
#include "tests/fixtures/sevrin/SevrinLibrary.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TrustedTestFolder.h"

namespace fs = std::filesystem;

namespace {

// A file or folder of `mode` in `root`.
fs::path make(const TrustedTestFolder& root, const std::string& relative, mode_t mode,
              bool folder = false) {
    // Parents are made only for a folder, so a file's folder must be made first; chmod runs after
    // creation so the mode is exact whatever the umask, and for a folder only the last component
    // gets it.
    const fs::path path = root.path() / relative;
    if (folder) {
        fs::create_directories(path);
    } else {
        std::ofstream(path) << "x";
    }
    chmod(path.c_str(), mode);
    return path;
}

// The target is stored as given, so a relative target resolves from the link's own folder, not
// from the working directory.
fs::path link(const TrustedTestFolder& root, const std::string& relative, const fs::path& target) {
    fs::create_symlink(target, root.path() / relative);
    return root.path() / relative;
}

TEST(TrustedPath, FoldersFilesAndLinks) {
    TrustedTestFolder root;
    const fs::path good = make(root, "good.so", 0644);
    make(root, "open", 0777, true);
    make(root, "sticky", 01777, true);
    make(root, "sticky-group", 01770, true);
    make(root, "sticky/open", 0777, true);
    make(root, "group", 0775, true);
    const fs::path inSticky = make(root, "sticky/driver.so", 0644);
    const fs::path inStickyGroup = make(root, "sticky-group/driver.so", 0644);
    const fs::path inOpen = make(root, "open/driver.so", 0644);
    const fs::path inGroup = make(root, "group/driver.so", 0644);
    make(root, "sub", 0755, true);
    // Marks a case whose Now answer is the same as its Kept one; -1 is never an errno.
    constexpr int kSame = -1;
    struct Case {
        const char* name;
        fs::path path;
        int expected;         // for a path kept for later
        int now = kSame;      // for a path used at once, when it differs
        fs::path resolved{};  // when it passes; `good` if empty
    };
    // Kept and Now differ only for sticky folders: root's file there (ours when not run as root)
    // passes when used at once and resolves to itself, but is refused when kept; a file missing
    // from one gives ENOENT at once but EPERM when kept.
    const Case cases[] = {
        {"protected file", good, 0},
        {"world-writable file", make(root, "open.so", 0646), EPERM},
        {"group-writable file", make(root, "group.so", 0664), EPERM},
        {"root's file in a sticky world-writable folder", inSticky, EPERM, 0, inSticky},
        {"root's file in a sticky group-writable folder", inStickyGroup, EPERM, 0, inStickyGroup},
        {"world-writable folder in a sticky folder", make(root, "sticky/open/x.so", 0644), EPERM},
        {"world-writable folder", inOpen, EPERM},
        {"group-writable folder", inGroup, EPERM},
        {"link to a protected file", link(root, "good-link", "good.so"), 0},
        {"absolute link to a protected file", link(root, "good-abs", good), 0},
        {"link to a file in a sticky folder", link(root, "sticky-link", inSticky), EPERM, 0,
         inSticky},
        {"link through a linked sticky folder", link(root, "via", "sticky") / "driver.so", EPERM, 0,
         inSticky},
        {"link to a link into a sticky folder", link(root, "twice", "sticky-link"), EPERM, 0,
         inSticky},
        {"root's link in a sticky folder", link(root, "sticky/good", good), EPERM, 0},
        {"link to a world-writable folder", link(root, "open-link", "open") / "driver.so", EPERM},
        {"dot-dot back up", root.path() / "sub" / ".." / "good.so", 0},
        {"link loop", link(root, "loop", "loop"), ELOOP},
        {"folder", root.path() / "sub", EINVAL},
        {"missing", root.path() / "absent.so", ENOENT},
        {"missing in a sticky folder", root.path() / "sticky/absent.so", EPERM, ENOENT},
        {"file as folder", good / "x", ENOTDIR},
        {"relative", "good.so", EINVAL},
        {"link into /proc", link(root, "cwd", "/proc/self/cwd") / "usr/bin/env", EPERM},
        {"/proc itself", "/proc/self/root/usr/bin/env", EPERM},
        {"link to a folder of /sys", link(root, "sys", "/sys/kernel") / "notes", EPERM},
    };
    for (const Case& c : cases) {
        for (const auto use : {TrustedPath::Use::Kept, TrustedPath::Use::Now}) {
            // Now uses the case's own answer where it has one, otherwise the Kept answer.
            const int expected =
                use == TrustedPath::Use::Now && c.now != kSame ? c.now : c.expected;
            std::string problem;
            fs::path resolved;
            EXPECT_EQ(TrustedPath::resolve(c.path, resolved, problem, TrustedPath::Need::Library,
                                           getuid(), use),
                      expected)
                << c.name << ": " << problem;
            // A problem is written exactly when the call fails, and on failure resolved is left
            // empty.
            EXPECT_EQ(problem.empty(), expected == 0) << c.name << ": " << problem;
            // What passes is written as every process finds it.
            const fs::path shown = c.resolved.empty() ? good : c.resolved;
            // A passing path comes back with links and dot-dot resolved: sub/../good.so and both
            // links to good.so give good, while the sticky-folder links give the file inside the
            // sticky folder.
            EXPECT_EQ(resolved, expected == 0 ? shown : fs::path()) << c.name;
        }
    }
}

// A refusal names the step, escaped as a log shows untrusted text, with its
// owner and mode and what would help.
TEST(TrustedPath, RefusalNamesTheStep) {
    TrustedTestFolder root;
    // The folder's name holds a newline, which the message must show as \x0a so the refusal stays
    // on one log line.
    const fs::path open = make(root, "line\nbreak", 0777, true);
    make(root, "line\nbreak/driver.so", 0644);
    std::string problem;
    ASSERT_EQ(TrustedPath::check(open / "driver.so", problem, TrustedPath::Need::Library, getuid()),
              EPERM);
    // The refusal names the writable folder, not the file inside it, followed by its owner.
    const std::string named = root.path().string() + "/line\\x0abreak (owner ";
    EXPECT_NE(problem.find("writable by group or others: " + named), std::string::npos) << problem;
    EXPECT_NE(problem.find("mode 0777)"), std::string::npos) << problem;
    EXPECT_NE(problem.find("keep it below folders only root can write"), std::string::npos)
        << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
}

// What is loaded is what was checked: a file moved over the checked one
// before the load (the test build's seam) is not the one loaded.
TEST(TrustedPath, LibrarySwappedAfterTheCheckIsNotLoaded) {
    TrustedTestFolder root;
    const fs::path driver = root.path() / "driver.so";
    const fs::path other = root.path() / "other.so";
    fs::copy_file(SevrinLibrary::path(), driver);
    fs::copy_file(SevrinLibrary::path("noconnect"), other);
    // The variable turns on a test-build seam in loadTrustedLibrary that moves other.so over
    // driver.so between the check and the load; other.so being gone afterwards shows the seam ran.
    const ScopedEnv swap("MORVANEX_TEST_SWAP_BEFORE_LOAD", other.c_str());
    void* handle = nullptr;
    std::string problem;
    ASSERT_EQ(
        TrustedPath::loadTrustedLibrary(driver, RTLD_NOW | RTLD_LOCAL, handle, problem, getuid()),
        0)
        << problem;
    EXPECT_FALSE(fs::exists(other)) << "the seam did not swap the file";
    // The handle exports SQLConnect, so the checked library was loaded, not the noconnect copy now
    // lying at driver.so.
    EXPECT_NE(dlsym(handle, "SQLConnect"), nullptr);
    // Loaded again by name, the file now there is another one.
    void* again = nullptr;
    ASSERT_EQ(
        TrustedPath::loadTrustedLibrary(driver, RTLD_NOW | RTLD_LOCAL, again, problem, getuid()), 0)
        << problem;
    // A second load by name checks and loads the file now at the path, giving a different handle
    // without SQLConnect.
    EXPECT_NE(again, handle);
    EXPECT_EQ(dlsym(again, "SQLConnect"), nullptr);
    dlclose(again);
    dlclose(handle);
}

// A host closes the descriptor a library was loaded by and opens another
// library under its number: that library is loaded, not the one the
// loader holds under the number's name.
TEST(TrustedPath, ADescriptorNumberTheHostReusedIsNotTakenForTheLibrary) {
    TrustedTestFolder root;
    const fs::path first = root.path() / "first.so";
    const fs::path second = root.path() / "second.so";
    fs::copy_file(SevrinLibrary::path(), first);
    fs::copy_file(SevrinLibrary::path("noconnect"), second);
    void* handle = nullptr;
    std::string problem;
    ASSERT_EQ(TrustedPath::loadTrustedLibrary(first, RTLD_NOW, handle, problem, getuid()), 0);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
    // The loaded object's name is a /proc/self/fd path, so the library was loaded through a
    // descriptor; its number is read from just after that prefix.
    const int number = std::atoi(map->l_name + std::strlen("/proc/self/fd/"));
    // dup2 closes the descriptor the first load used and puts second.so under the same number, as
    // a host reusing it would.
    ASSERT_EQ(dup2(open(second.c_str(), O_PATH | O_CLOEXEC), number), number);
    void* other = nullptr;
    ASSERT_EQ(TrustedPath::loadTrustedLibrary(second, RTLD_NOW, other, problem, getuid()), 0)
        << problem;
    // The second load must give a new handle for second.so, not the one the loader already holds
    // under that /proc/self/fd name.
    EXPECT_NE(other, handle);
    EXPECT_EQ(dlsym(other, "SQLConnect"), nullptr);
}

TEST(TrustedPath, LogFilesReachedWithoutLinks) {
    TrustedTestFolder root;
    // make gives 0755 only to sub, the last component, so logs gets its mode set here.
    const fs::path logs = make(root, "logs/sub", 0755, true).parent_path();
    chmod(logs.c_str(), 0755);
    make(root, "logs/open", 0777, true);
    make(root, "logs/sub/old", 0600);
    make(root, "logs/sub/readable", 0640);
    link(root, "logs/via", "sub");
    link(root, "logs/sub/old-link", "old");
    // Any link on the way is refused with ELOOP, even one to a folder or file under logs; logs
    // itself or a path outside it gives EPERM, a relative path EINVAL, and an existing file the
    // group may read EPERM.
    const std::pair<fs::path, int> cases[] = {
        {logs / "sub/new", 0},
        {logs / "./sub/../sub/new", 0},
        {logs / "sub/old", 0},
        {logs / "via/new", ELOOP},
        {logs / "sub/old-link", ELOOP},
        {logs / "open/new", EPERM},
        {logs / "missing/new", ENOENT},
        {logs / "sub", EINVAL},
        {logs, EPERM},
        {logs / "../elsewhere", EPERM},
        {"logs/sub/new", EINVAL},
        {logs / "sub/readable", EPERM},
    };
    for (const auto& [path, expected] : cases) {
        std::string problem;
        fs::path resolved;
        EXPECT_EQ(TrustedPath::resolveLogFile(path, logs, resolved, problem, getuid()), expected)
            << path << ": " << problem;
        // An accepted path is returned lexically normal, so ./sub/../sub/new comes back as sub/new
        // under logs.
        EXPECT_EQ(resolved, expected == 0 ? path.lexically_normal() : fs::path()) << path;
    }
}

TEST(TrustedPath, ProgramsMustBeExecutable) {
    TrustedTestFolder root;
    std::string problem;
    // Need::Program adds an execute check: 0755 passes, while 0644 gives EACCES.
    EXPECT_EQ(
        TrustedPath::check(make(root, "tool", 0755), problem, TrustedPath::Need::Program, getuid()),
        0)
        << problem;
    EXPECT_EQ(
        TrustedPath::check(make(root, "data", 0644), problem, TrustedPath::Need::Program, getuid()),
        EACCES);
}

// Settings may be missing only where root alone could make them.
TEST(TrustedPath, SettingsMayBeMissingInRootsFolders) {
    // A missing settings file passes only in a folder that only root can write; in the sticky
    // folder it is refused, and a file present there passes only when read at once.
    TrustedTestFolder root;
    make(root, "open", 01777, true);
    make(root, "open/present.ini", 0644);
    struct Case {
        fs::path path;
        int kept;
        int now;  // read at once
    };
    // With a folder on the way missing, a kept path gives ENOENT and one read at once passes,
    // unless dot-dot must climb out of the missing folder (ENOENT both ways) or a sticky folder
    // comes first (EPERM both ways).
    const Case cases[] = {
        {make(root, "odbcinst.ini", 0644), 0, 0},
        {root.path() / "absent.ini", 0, 0},
        {root.path() / "open/absent.ini", EPERM, EPERM},
        {root.path() / "open/present.ini", EPERM, 0},
        {root.path() / "none/absent.ini", ENOENT, 0},
        {root.path() / "open/none/absent.ini", EPERM, EPERM},
        {root.path() / "none/../odbcinst.ini", ENOENT, ENOENT},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(TrustedPath::check(c.path, problem, TrustedPath::Need::Setting, getuid()), c.kept)
            << c.path << ": " << problem;
        EXPECT_EQ(TrustedPath::check(c.path, problem, TrustedPath::Need::Setting, getuid(),
                                     TrustedPath::Use::Now),
                  c.now)
            << c.path << ": " << problem;
    }
}

TEST(TrustedPath, OthersFilesAndLinksAreRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files away";
    }
    TrustedTestFolder root;
    make(root, "sticky", 01777, true);
    const fs::path good = make(root, "good.so", 0644);
    const fs::path foreign = make(root, "foreign.so", 0644);
    const fs::path foreignLink = link(root, "foreign-link", "good.so");
    const fs::path inSticky = make(root, "sticky/foreign.so", 0644);
    const fs::path linkInSticky = link(root, "sticky/foreign-link", good);
    const fs::path folderInSticky = make(root, "sticky/foreign", 0755, true);
    make(root, "sticky/foreign/x.so", 0644);
    const fs::path othersSticky = make(root, "others-sticky", 01777, true);
    const fs::path inOthersSticky = make(root, "others-sticky/mine.so", 0644);
    // lchown changes the links themselves, not their targets, so both links become another user's
    // while good.so stays root's.
    for (const fs::path& path :
         {foreign, foreignLink, inSticky, linkInSticky, folderInSticky, othersSticky}) {
        ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0) << path;
    }
    // Checked as uid 0, each must be refused: a file or link another user owns, a file inside
    // another user's folder in a sticky folder, and root's own file in a sticky folder another
    // user owns.
    for (const fs::path& path :
         {foreign, foreignLink, inSticky, linkInSticky, folderInSticky / "x.so", inOthersSticky}) {
        std::string problem;
        EXPECT_EQ(
            TrustedPath::check(path, problem, TrustedPath::Need::Library, 0, TrustedPath::Use::Now),
            EPERM)
            << path;
        // The refusal gives the owner's name and uid and suggests running as that owner.
        EXPECT_NE(problem.find("(owner nobody (uid 65534)"), std::string::npos) << problem;
        EXPECT_NE(problem.find("or run as its owner instead of root"), std::string::npos)
            << problem;
    }
}

}  // namespace
