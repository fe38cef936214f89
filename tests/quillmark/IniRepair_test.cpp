// The repair of a legacy per-user odbc.ini, with the legacy and the target
// paths injected: the target is the sandbox's user odbc.ini, which iODBC
// reads as the user's file.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <future>

#include "admin/IniAccess.h"
#include "admin/IniRepair.h"
#include "platform/IniFile.h"
#include "platform/InstallerFacade.h"
#include "platform/LockedIniFile.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

// Two listed DSNs, a Shared section that kEarlier also holds with other keys, and a section that
// [ODBC Data Sources] does not name.
const std::string kLegacy =
    "[ODBC Data Sources]\nShared = Recorder\nHidden = Recorder\n\n"
    "[Shared]\nServer = hidden\nPort = 1\n\n[Hidden]\nDatabase = h\n\n[Unlisted]\nKey = u\n";
// The user's file before a repair: Shared's Server differs from the legacy one, User and Mine
// exist only here.
const std::string kEarlier =
    "[ODBC Data Sources]\nShared = Recorder\nMine = Recorder\n\n"
    "[Shared]\nServer = earlier\nUser = me\n\n[Mine]\nDatabase = m\n";

// Holds the result with the title of each question asked and the message of each warning, in
// order.
struct Repaired {
    IniRepair::Result result;
    std::vector<std::string> asked;
    std::vector<std::string> warnings;
};

class IniRepairTest : public ::testing::Test {
  protected:
    // fix answers every question; both callbacks append to out, which is returned once run has
    // finished.
    Repaired run(bool fix) const {
        Repaired out{};
        IniRepair::Ui ui{[&](const std::string& title, const std::string&) {
                             out.asked.push_back(title);
                             return fix;
                         },
                         [&](const std::string&, const std::string& message) {
                             out.warnings.push_back(message);
                         }};
        out.result = IniRepair(legacy, target, ui).run();
        return out;
    }
    std::string read(const fs::path& path) const { return OdbcSandbox::readFile(path); }

    OdbcSandbox sandbox;
    ScopedEnv lang{"LANG", "C.UTF-8"};
    // The legacy file is ~/.odbc.ini in the sandbox home; the target is the sandbox's user
    // odbc.ini.
    fs::path legacy = sandbox.home() / ".odbc.ini";
    fs::path target = sandbox.odbcIni(OdbcSandbox::Scope::User);
};

TEST_F(IniRepairTest, NothingToDoAndCancel) {
    EXPECT_EQ(run(true).result, IniRepair::Result::NothingToDo);  // no legacy file
    // A legacy path that links to the target is the same file: nothing to merge and no question
    // asked.
    fs::create_symlink(target, legacy);
    const Repaired linked = run(true);
    EXPECT_EQ(linked.result, IniRepair::Result::NothingToDo);
    EXPECT_TRUE(linked.asked.empty());
    fs::remove(legacy);
    OdbcSandbox::writeFile(legacy, kLegacy);
    // Declining the one question leaves the legacy text as it was.
    const Repaired cancelled = run(false);
    EXPECT_EQ(cancelled.result, IniRepair::Result::Cancelled);
    EXPECT_EQ(cancelled.asked, std::vector<std::string>{"Invisible ~/.odbc.ini file detected"});
    EXPECT_EQ(read(legacy), kLegacy);
}

TEST_F(IniRepairTest, MovesIntoAMissingFolderOrFile) {
    for (const bool folderMissing : {true, false}) {
        SCOPED_TRACE(folderMissing);
        // The target file is missing in both cases; only whether its folder exists differs.
        fs::remove_all(target.parent_path());
        if (!folderMissing) {
            fs::create_directories(target.parent_path());
        }
        OdbcSandbox::writeFile(legacy, kLegacy);
        // With no target to merge into, the legacy text is moved over byte for byte.
        EXPECT_EQ(run(true).result, IniRepair::Result::Moved);
        EXPECT_EQ(read(target), kLegacy);
        EXPECT_FALSE(fs::exists(legacy));
    }
}

TEST_F(IniRepairTest, MergesEverySectionAndKey) {
    OdbcSandbox::writeFile(legacy, kLegacy);
    OdbcSandbox::writeFile(target, kEarlier);
    const Repaired merged = run(true);
    ASSERT_EQ(merged.result, IniRepair::Result::Merged)
        << ::testing::PrintToString(merged.warnings);
    EXPECT_FALSE(fs::exists(legacy));
    const IniAccess user(IniAccess::User);
    // Every key of both files survives; for Shared/Server, set in both, the legacy value wins.
    const std::vector<std::array<std::string, 3>> expected = {
        {"ODBC Data Sources", "Shared", "Recorder"},
        {"ODBC Data Sources", "Hidden", "Recorder"},
        {"ODBC Data Sources", "Mine", "Recorder"},
        {"Shared", "Server", "hidden"},
        {"Shared", "Port", "1"},
        {"Shared", "User", "me"},
        {"Hidden", "Database", "h"},
        {"Unlisted", "Key", "u"},
        {"Mine", "Database", "m"}};
    for (const auto& [section, key, value] : expected) {
        EXPECT_EQ(user.valueOr(section, key, "odbc.ini"), value) << section << "/" << key;
    }
    // No file whose name holds odbc2 or odbc3 is left beside the target.
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find("odbc2"), std::string::npos);
        EXPECT_EQ(entry.path().filename().string().find("odbc3"), std::string::npos);
    }
}

// Another program adding DSNs while repairs run loses none, nor do they.
TEST_F(IniRepairTest, AWriterAtTheSameTimeLosesNothing) {
    sandbox.addDriver("Drv A", {{"Driver", "/a.so"}}, OdbcSandbox::Scope::User);
    OdbcSandbox::writeFile(target, kEarlier);
    const std::string tool = std::string(MORVANEX_BINARY_DIR) + "/tests/tools/ini_write_client";
    const pid_t writer = fork();
    if (writer == 0) {
        // The child writes 300 DSNs, w0 to w299, for "Drv A" into the user's file; 127 marks a
        // failed exec.
        execl(tool.c_str(), tool.c_str(), "user", "--dsns", "w", "300", "Drv A", nullptr);
        _exit(127);
    }
    // Enough sections that reading the legacy file takes a while.
    std::string legacyText = kLegacy;
    // Adds 100 sections, L0 to L99, to the legacy text.
    for (int i = 0; i < 100; ++i) {
        legacyText += "\n[L" + std::to_string(i) + "]\nKey = " + std::to_string(i) + "\n";
    }
    int status = 0;
    // The legacy file is rewritten and merged again and again until the writer exits; WNOHANG
    // makes waitpid return 0 while it still runs.
    do {
        OdbcSandbox::writeFile(legacy, legacyText);
        EXPECT_EQ(run(true).result, IniRepair::Result::Merged);
    } while (waitpid(writer, &status, WNOHANG) == 0);
    // A status of 0 means the writer exited normally with code 0.
    EXPECT_EQ(status, 0);
    const IniFile merged = IniFile::parse(read(target));
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(merged.value("w" + std::to_string(i), "Driver"), "/a.so") << i;
    }
    EXPECT_EQ(merged.value("Shared", "Server"), "hidden");
    EXPECT_EQ(merged.value("Mine", "Database"), "m");
}

// Runs ini_write_client with these arguments and environment; its output
// is read from the pipe.
FILE* client(const std::string& arguments, const std::string& environment = "") {
    // Prefixing the environment to the command line sets those variables for the client alone.
    return popen(
        (environment + " " MORVANEX_BINARY_DIR "/tests/tools/ini_write_client " + arguments)
            .c_str(),
        "r");
}

// Reads to end of output; fgets leaves the buffer unchanged at end of file, so the last line read,
// or an empty string, is returned.
std::string lastLine(FILE* pipe) {
    char line[256] = {};
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
    }
    pclose(pipe);
    return line;
}

// Waits for a program to open a file.
struct OpenWatch {
    // IN_CLOEXEC keeps the watch from leaking into the clients started through popen.
    explicit OpenWatch(const fs::path& file) : fd(inotify_init1(IN_CLOEXEC)) {
        inotify_add_watch(fd, file.c_str(), IN_OPEN);
    }
    ~OpenWatch() { close(fd); }
    // Waits up to 60 seconds for an open event and drains it; false on timeout or failed read.
    bool opened() const {
        pollfd ready{fd, POLLIN, 0};
        alignas(inotify_event) char events[4096];
        return poll(&ready, 1, 60000) == 1 && read(fd, events, sizeof events) > 0;
    }
    int fd;
};

// While the repair waits for the user's file, a writer of the legacy file
// through the writer's lock waits for the repair and then writes a file of
// its own; one without the lock (an editor) keeps it from being removed.
TEST_F(IniRepairTest, AWriterOfTheLegacyFileMeanwhileLosesNothing) {
    for (const bool throughTheLock : {true, false}) {
        SCOPED_TRACE(throughTheLock ? "through the lock" : "an editor");
        OdbcSandbox::writeFile(legacy, kLegacy);
        OdbcSandbox::writeFile(target, kEarlier);
        // The holding client prints its pid first; SIGUSR1 later lets it finish, and reading its
        // output to the end waits for that.
        FILE* holder = client("--hold user Held k 1");
        pid_t holding = 0;
        ASSERT_EQ(std::fscanf(holder, "%d", &holding), 1);
        // Set up before the repair starts, so its open of the target cannot be missed.
        const OpenWatch targetOpened(target);
        auto repair = std::async(std::launch::async, [this] { return run(true); });
        // It opens the user's file once it has read the legacy one.
        ASSERT_TRUE(targetOpened.opened());
        std::string said = "OK\n";
        if (throughTheLock) {
            std::string why;
            bool missing = false;
            // Probes whether the legacy file's lock is free at this moment; only the probe's
            // outcome is kept.
            const bool free = LockedIniFile::open(legacy, false, LockedIniFile::Clock::now(), why,
                                                  missing) != nullptr;
            // Watched before the writer starts, so its open is seen if the lock makes it wait.
            const OpenWatch legacyOpened(legacy);
            FILE* writer =
                client("user a Port 5555", "HOME='" + sandbox.home().string() + "' env -u ODBCINI");
            // Nothing in its way, it finishes; else it waits with the file open.
            if (free) {
                said = lastLine(writer);
            } else {
                ASSERT_TRUE(legacyOpened.opened());
            }
            // Releasing the holder lets the waiting repair go on.
            kill(holding, SIGUSR1);
            if (!free) {
                said = lastLine(writer);
            }
        } else {
            // An editor-like append that takes no lock.
            std::ofstream(legacy, std::ios::app) << "[a]\nPort = 5555\n";
            kill(holding, SIGUSR1);
        }
        lastLine(holder);
        const Repaired repaired = repair.get();
        EXPECT_EQ(said, "OK\n");
        const std::optional<std::string> kept = IniFile::parse(read(legacy)).value("a", "Port");
        // The written [a] Port must survive in the legacy file or in the target.
        EXPECT_TRUE(kept == "5555" || IniFile::parse(read(target)).value("a", "Port") == "5555");
        // Through the lock the merge goes in; after an unlocked edit the repair fails and the
        // target keeps its earlier text.
        EXPECT_EQ(IniFile::parse(read(target)).value("Shared", "Server"),
                  throughTheLock ? "hidden" : "earlier");
        EXPECT_EQ(repaired.result,
                  throughTheLock ? IniRepair::Result::Merged : IniRepair::Result::Failed);
        fs::remove(legacy);
    }
}

// A second repair started at the same time finds the first one's work done.
TEST_F(IniRepairTest, ASecondRepairAtTheSameTimeHasNothingToDo) {
    OdbcSandbox::writeFile(legacy, kLegacy);
    std::string why;
    bool missing = false;
    // This test holds the legacy file's lock before the second repair starts.
    auto first = LockedIniFile::open(legacy, false, LockedIniFile::Clock::now(), why, missing);
    ASSERT_TRUE(first) << why;
    const OpenWatch legacyOpened(legacy);
    auto second = std::async(std::launch::async, [this] { return run(true); });
    // Once the second repair has opened the legacy file, the first removes it, and the reset
    // releases it to the waiting repair.
    ASSERT_TRUE(legacyOpened.opened() && first->remove(why)) << why;
    first.reset();
    const Repaired repaired = second.get();
    EXPECT_EQ(std::tuple(repaired.result, repaired.warnings.size()),
              std::tuple(IniRepair::Result::NothingToDo, 0u));
}

// Kills this process as it makes the system call `number`.
void killedOn(int number) {
    // Loads the system call number; on a match falls through to killing the process, otherwise
    // skips one instruction to allow the call.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
    sock_fprog program{sizeof filter / sizeof filter[0], filter};
    // No-new-privileges must be set before an unprivileged process may install a filter; exit code
    // 126 reports failure, which the parent's signal check catches.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        _exit(126);
    }
}

// A repair killed as it replaces the user's file (its first rename), or as
// it removes the legacy file afterwards (its first removal), is finished at
// the next start, judged by the user's text (a new mode is no edit); one
// whose merge went in never brings it back over the user's later edits, and
// keeps the legacy text where it says.
TEST_F(IniRepairTest, ARepairKilledBetweenItsStepsIsNeverAppliedAgain) {
    struct Case {
        const char* label;
        int call;
        bool committed;
        bool edited;  // else only its mode changed
    };
    // Dies on the first rename, before the user's file is replaced, or on the first unlink, after
    // the merge went in.
    for (const Case& c : {Case{"before the user's file is replaced", SYS_renameat, false, false},
                          Case{"after", SYS_unlink, true, false},
                          Case{"after, then edits", SYS_unlink, true, true}}) {
        SCOPED_TRACE(c.label);
        OdbcSandbox::writeFile(legacy, kLegacy);
        OdbcSandbox::writeFile(target, kEarlier);
        // Forked, so only the child dies on the chosen call.
        const pid_t repair = fork();
        if (repair == 0) {
            killedOn(c.call);
            run(true);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(repair, &status, 0), repair);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        // Either way the legacy path is already gone; its text lies in a file in the home folder
        // whose name holds "merging".
        EXPECT_FALSE(fs::exists(legacy));
        EXPECT_EQ(IniFile::parse(read(target)).value("Shared", "Server"),
                  c.committed ? "hidden" : "earlier");
        const IniAccess user(IniAccess::User);
        // A real edit changes Shared/Server and removes Hidden; otherwise only the file's mode
        // changes, which must not count as an edit.
        if (c.edited) {
            ASSERT_TRUE(user.write("Shared", "Server", "edited", "odbc.ini"));
            ASSERT_TRUE(user.removeDsn("Hidden"));
        } else {
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        }
        // The next start finishes the repair, unless the user edited since, when it fails with one
        // warning.
        const Repaired next = run(true);
        // Stays true after the loop only if, after an edit, no aside file was found named in the
        // warning and removed; without an edit it is false from the start.
        bool kept = c.edited;
        EXPECT_EQ(next.result, kept ? IniRepair::Result::Failed : IniRepair::Result::Merged);
        const IniFile after = IniFile::parse(read(target));
        EXPECT_EQ(after.value("Shared", "Server"), kept ? "edited" : "hidden");
        EXPECT_EQ(after.hasSection("Hidden"), !kept);
        EXPECT_EQ(after.value("Mine", "Database"), "m");
        EXPECT_EQ(after.value("Unlisted", "Key"), "u");
        ASSERT_EQ(next.warnings.size(), kept ? 1u : 0u);
        for (const auto& aside : fs::directory_iterator(sandbox.home())) {
            if (aside.path().string().find("merging") != std::string::npos && kept) {
                EXPECT_NE(next.warnings[0].find(aside.path().string()), std::string::npos);
                kept = !fs::remove(aside.path());
            }
        }
        EXPECT_FALSE(kept);
        // Once finished or set aside, a further run finds nothing to do.
        EXPECT_EQ(run(true).result, IniRepair::Result::NothingToDo);
    }
}

TEST_F(IniRepairTest, RefusesToCutOrLoseAndLeavesBothFiles) {
    struct Case {
        const char* label;
        std::string legacyText;
        bool refuseWrites;
    };
    // A key holding an apostrophe, and a refused SQLWritePrivateProfileString, each must fail the
    // merge.
    for (const Case& c : {Case{"a key no writer may write", kLegacy + "it's = x\n", false},
                          Case{"a refused write", kLegacy, true}}) {
        SCOPED_TRACE(c.label);
        OdbcSandbox::writeFile(legacy, c.legacyText);
        OdbcSandbox::writeFile(target, kEarlier);
        if (c.refuseWrites) {
            InstallerFacade::instance().setRefusal([](std::string_view function) {
                return function == "SQLWritePrivateProfileString";
            });
        }
        const Repaired failed = run(true);
        // The refusal is cleared right away so the checks below read the files unhindered.
        InstallerFacade::instance().setRefusal(nullptr);
        EXPECT_EQ(failed.result, IniRepair::Result::Failed);
        ASSERT_EQ(failed.warnings.size(), 1u);
        EXPECT_NE(failed.warnings[0].find("Failed to merge invisible"), std::string::npos);
        // Neither file has changed by a single byte.
        EXPECT_EQ(read(legacy), c.legacyText);
        EXPECT_EQ(read(target), kEarlier);
    }
}

}  // namespace
