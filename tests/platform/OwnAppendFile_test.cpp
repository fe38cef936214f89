// Root's log files follow no link at any step, through openat2 and through
// the walk that stands in where a filter or an old kernel answers ENOSYS
// or EPERM; a user's follow a link to a folder, as the kernel would. For
// both, an existing file others may read is not appended to, nor a link, a
// FIFO or a second name in its place; a line the file takes only part of
// leaves it as it was. Another writer's lock costs a line, never a wait;
// a file kept open stops being written once it is not what open takes.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/syscall.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fstream>

#include "platform/OwnAppendFile.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/TrustedTestFolder.h"

namespace fs = std::filesystem;

namespace {

void withoutOpenat2(int error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::_Exit(99);
    }
}

int wrongAnswers(const fs::path& root) {
    const bool asRoot = geteuid() == 0;
    // As root and as a user, who follows a link to a folder as the kernel
    // does; another user's file only where root can give one away.
    const struct {
        const char* path;
        bool asRoot;
        bool asUser;
        bool needsRoot;
    } cases[] = {
        {"real/new", true, true, false},         {"real/old", true, true, false},
        {"real/../real/new", true, true, false}, {"linked/new", false, true, false},
        {"real/link", false, false, false},      {"real/second-name", false, false, false},
        {"real/fifo", false, false, false},      {"real/readable", false, false, false},
        {"real/foreign", false, false, true},
    };
    // A magic link of /proc is a link too.
    int wrong =
        OwnAppendFile::open("/proc/self/root" / root.relative_path() / "real/new").valid() ==
        asRoot;
    for (const auto& c : cases) {
        if (c.needsRoot && !asRoot) {
            continue;
        }
        if (OwnAppendFile::open(root / c.path).valid() != (asRoot ? c.asRoot : c.asUser)) {
            std::fprintf(stderr, "wrong answer for %s\n", c.path);
            ++wrong;
        }
    }
    return wrong;
}

TEST(OwnAppendFile, OpensOnlyAPrivateFileAndRootFollowsNoLink) {
    TrustedTestFolder root;
    const fs::path real = root.path() / "real";
    fs::create_directories(real);
    fs::create_directory_symlink("real", root.path() / "linked");
    for (const char* name : {"old", "foreign", "two", "readable"}) {
        std::ofstream(real / name).put('x');
        chmod((real / name).c_str(), 0600);
    }
    chmod((real / "readable").c_str(), 0644);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((real / "foreign").c_str(), 65534, 65534), 0);
    }
    fs::create_symlink("old", real / "link");
    fs::create_hard_link(real / "two", real / "second-name");
    ASSERT_EQ(mkfifo((real / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(wrongAnswers(root.path()), 0);
    for (const int error : {ENOSYS, EPERM}) {
        EXPECT_EXIT((withoutOpenat2(error), std::_Exit(wrongAnswers(root.path()))),
                    testing::ExitedWithCode(0), "")
            << error;
    }
}

// Each way a log is written, under a file size limit that lets through only
// part of the line (as a full disk would): the file keeps what it held and
// the next line that fits starts on a line of its own. In a child, as the
// limit holds for the whole process.
TEST(OwnAppendFile, ALineTheFileTakesOnlyPartOfIsTakenBack) {
    using Append = bool (*)(const fs::path&, std::string_view);
    const std::pair<const char*, Append> ways[] = {
        {"line", [](const fs::path& path,
                    std::string_view line) { return OwnAppendFile::appendLine(path, line); }},
        {"bounded",
         [](const fs::path& path, std::string_view line) {
             return OwnAppendFile::appendBounded(path, line, 1 << 20);
         }},
        {"open file",
         [](const fs::path& path, std::string_view line) {
             const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND));
             return OwnAppendFile::appendWhole(fd.get(), line);
         }},
    };
    for (const auto& [name, append] : ways) {
        OdbcSandbox sandbox;
        const fs::path path = sandbox.root() / "log";
        ASSERT_TRUE(OwnAppendFile::appendLine(path, "first\n"));
        const auto run = [&, append = append] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{10, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || append(path, "second line\n") ||
                OdbcSandbox::readFile(path) != "first\n" || !append(path, "3rd\n") ||
                OdbcSandbox::readFile(path) != "first\n3rd\n") {
                std::_Exit(1);
            }
            std::_Exit(0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "") << name;
    }
}

// Another writer holds the log's lock (through an open file of its own, as
// another process would): each way of writing returns at once, drops its
// line and counts it; the count comes before the next line written.
TEST(OwnAppendFile, ALineAnotherWriterHoldsUpIsDroppedAndCounted) {
    OdbcSandbox sandbox;
    const fs::path path = sandbox.root() / "log";
    ASSERT_TRUE(OwnAppendFile::appendLine(path, "first\n"));
    const UniqueFd holder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
    const UniqueFd kept = OwnAppendFile::open(path);
    EXPECT_FALSE(OwnAppendFile::appendLine(path, "second\n"));
    EXPECT_FALSE(OwnAppendFile::appendBounded(path, "third\n", 1 << 20));
    EXPECT_EQ(OwnAppendFile::appendKept(kept.get(), path, "fourth\n"),
              OwnAppendFile::Kept::Dropped);
    EXPECT_EQ(OdbcSandbox::readFile(path), "first\n");
    ASSERT_EQ(flock(holder.get(), LOCK_UN), 0);
    EXPECT_EQ(OwnAppendFile::appendKept(kept.get(), path, "fifth\n"), OwnAppendFile::Kept::Written);
    EXPECT_TRUE(OwnAppendFile::appendLine(path, "sixth\n"));
    EXPECT_EQ(OdbcSandbox::readFile(path),
              "first\n// 3 lines dropped: another writer held the file locked\nfifth\nsixth\n");
}

// A file kept open is written while it is what open would take, and never
// again after any of these.
TEST(OwnAppendFile, AKeptFileIsNoLongerWrittenOnceNotOurOwn) {
    const std::pair<const char*, void (*)(const fs::path&)> changes[] = {
        {"readable", [](const fs::path& path) { chmod(path.c_str(), 0644); }},
        {"second name",
         [](const fs::path& path) { fs::create_hard_link(path, path.string() + "2"); }},
        {"renamed", [](const fs::path& path) { fs::rename(path, path.string() + "2"); }},
        {"removed", [](const fs::path& path) { fs::remove(path); }},
        {"replaced",
         [](const fs::path& path) {
             fs::rename(path, path.string() + "2");
             std::ofstream(path).put('x');
         }},
    };
    for (const auto& [name, change] : changes) {
        OdbcSandbox sandbox;
        const fs::path path = sandbox.root() / "trace";
        const UniqueFd kept = OwnAppendFile::open(path);
        ASSERT_EQ(OwnAppendFile::appendKept(kept.get(), path, "one\n"),
                  OwnAppendFile::Kept::Written);
        change(path);
        EXPECT_EQ(OwnAppendFile::appendKept(kept.get(), path, "two\n"),
                  OwnAppendFile::Kept::Disowned)
            << name;
        struct stat info {};
        ASSERT_EQ(fstat(kept.get(), &info), 0);
        EXPECT_EQ(info.st_size, 4) << name;
    }
}

}  // namespace
