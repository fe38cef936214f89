// ctest-lock: relay-private-folder
// Without a runtime folder the relay's socket lives in a private folder of
// the user's own; a folder another user made, opened up, or replaced by a
// link or a file is refused by both ends, so no one can take the name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/RelaySocketPath.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using relay_socket::Folder;

namespace {

// The identifier becomes the socket's file name inside whichever folder is chosen, with ".sock"
// added, as socket_ spells out.
constexpr const char* kIdentifier = "com.vorlanworks.quillmark";
// Owner the root-only case hands the folder to with chown, so that it is no longer the running
// user's.
constexpr uid_t kOtherUser = 65533;

// Each test starts and ends with the per-user folder under /tmp gone, so what one case or run
// leaves cannot decide the next; runtime_ unsets XDG_RUNTIME_DIR for the whole test, so
// checkedPath falls back to that folder.
class RelayFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::remove_all(folder_); }
    void TearDown() override { fs::remove_all(folder_); }

    // Keyed by the real uid, so for uid 1000 the folder is /tmp/quillmark-1000 and the socket lies
    // directly inside it.
    const std::string folder_ = "/tmp/quillmark-" + std::to_string(getuid());
    const std::string socket_ = folder_ + "/" + kIdentifier + ".sock";
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", std::nullopt};
};

TEST_F(RelayFolderTest, OnlyAPrivateFolderOfOurOwnIsUsed) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare;
        bool accepted;
        bool needsRoot = false;  // to give the folder away
    };
    // elsewhere lies in a fresh temporary folder outside folder_, so the link case points at a
    // real private folder that is still not the fixed path.
    const TempFolder temp;
    const std::string elsewhere = (temp.path() / "elsewhere").string();
    const Case cases[] = {
        {"ours, 0700", [](const std::string& f) { mkdir(f.c_str(), 0700); }, true},
        {"open to others",
         [](const std::string& f) {
             mkdir(f.c_str(), 0700);
             chmod(f.c_str(), 0777);
         },
         false},
        {"another user's",
         [](const std::string& f) {
             mkdir(f.c_str(), 0700);
             ASSERT_EQ(chown(f.c_str(), kOtherUser, kOtherUser), 0);
         },
         false, true},
        {"a link to a folder of ours",
         [&elsewhere](const std::string& f) {
             mkdir(elsewhere.c_str(), 0700);
             fs::create_directory_symlink(elsewhere, f);
         },
         false},
        {"a file", [](const std::string& f) { close(creat(f.c_str(), 0600)); }, false},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            continue;  // said below, once the others have run
        }
        // Cleared for each case, since a case leaves a link, a file or a folder that the next
        // prepare could not make over.
        fs::remove_all(folder_);
        c.prepare(folder_);
        // The client's Check and the listener's Create must reach the same verdict; in the
        // accepted case the folder already exists, so Create takes it as it is.
        for (Folder use : {Folder::Check, Folder::Create}) {
            const std::optional<std::string> path = relay_socket::checkedPath(kIdentifier, use);
            EXPECT_EQ(path.has_value(), c.accepted) << c.name;
            if (path) {
                EXPECT_EQ(*path, socket_) << c.name;
            }
        }
        // remove_all on folder_ removes only the link, not its target, so the target is cleared
        // here for the next case.
        fs::remove_all(elsewhere);
    }
    // Skipping at the end rather than at the start lets every other case run and report first,
    // while the result still shows the root-only case was not run.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: another user's folder (the others ran)";
    }
}

TEST_F(RelayFolderTest, TheListenerMakesTheFolderTheClientOnlyLooks) {
    // Check never creates anything: with the folder gone it gives no path and leaves nothing
    // behind.
    EXPECT_FALSE(relay_socket::checkedPath(kIdentifier, Folder::Check));
    EXPECT_FALSE(fs::exists(folder_));
    EXPECT_EQ(relay_socket::checkedPath(kIdentifier, Folder::Create), socket_);
    struct stat info {};
    ASSERT_EQ(lstat(folder_.c_str(), &info), 0);
    // The 07777 mask drops the file-type bits of st_mode, so the permission, set-id and sticky
    // bits must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(relay_socket::checkedPath(kIdentifier, Folder::Check), socket_);
}

TEST_F(RelayFolderTest, ARuntimeFolderIsUsedAsItIs) {
    // With the variable set, the path is built from it directly and the /tmp fallback folder is
    // never made.
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(relay_socket::checkedPath(kIdentifier, Folder::Create),
              "/run/user/4242/com.vorlanworks.quillmark.sock");
    EXPECT_FALSE(fs::exists(folder_));
}

}  // namespace
