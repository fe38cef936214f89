// The administrator adds and configures DSNs of this driver through the
// built morvanex.so's ConfigDSNW, as iODBC loads it, with the wizard
// answered by the scripted dialog module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "admin/AppController.h"
#include "admin/AuthListener.h"
#include "admin/SetupProbe.h"
#include "tests/quillmark/ScriptedDialogs.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TrustedTestFolder.h"

namespace {

// Each case starts from a fresh sandbox with the "morvanex" driver and one user DSN "Sales", so
// configure's row 0 is always Sales and add always starts from that single row.
TEST(DriverSetupEntry, AddAndConfigureOpenTheDriversWizard) {
    struct Case {
        const char* label;
        const char* answer;
        bool add;
        // The one line the scripted dialog module is expected to write to the journal: empty
        // fields when adding, the existing DSN's values when configuring.
        const char* wizardShown;
        const char* dsn;
        const char* description;
    };
    const Case cases[] = {
        {"add", "wizard accept DSN=Fresh DriverDSN=pg Description=new", true, "wizard ||", "Fresh",
         "new"},
        {"configure", "wizard accept Description=changed", false, "wizard Sales|old|pg", "Sales",
         "changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OdbcSandbox sandbox;
        // Setup names the same built library as Driver, so the wizard the driver manager opens is
        // the one inside it.
        sandbox.addDriver("morvanex",
                          {{"Driver", MORVANEX_DRIVER_PATH}, {"Setup", MORVANEX_DRIVER_PATH}});
        sandbox.addDsn("Sales", "morvanex", {{"Description", "old"}, {"DriverDSN", "pg"}});
        const auto script = sandbox.root() / "script";
        const auto journal = sandbox.root() / "journal";
        // The script holds a single line, the answer the dialog module gives the wizard.
        OdbcSandbox::writeFile(script, std::string(c.answer) + "\n");
        ScopedEnv lang("LANG", "C.UTF-8");
        ScopedEnv language("LANGUAGE", "en");
        ScopedEnv flatpak("FLATPAK_ID", std::nullopt);
        // The dialog module's path is taken from MORVANEX_UI_SCRIPT_PATH in the test process's own
        // environment.
        ScopedEnv module("MORVANEX_TEST_UI_MODULE", std::getenv("MORVANEX_UI_SCRIPT_PATH"));
        ScopedEnv scriptEnv("MORVANEX_UI_SCRIPT", script.string());
        ScopedEnv journalEnv("MORVANEX_UI_JOURNAL", journal.string());
        ScriptedDialogs dialogs;
        std::vector<std::string> sent;
        // The sender records any privileged request and refuses it; the wizard's own write must
        // make it unneeded, so sent stays empty.
        AppController app{dialogs, [&](const std::string& text) {
                              sent.push_back(text);
                              return std::string("ERROR 5370");
                          }};
        app.awakeFromNib();
        if (c.add) {
            // Only adding asks for a driver; configure acts on the existing row.
            dialogs.driverAnswer = "morvanex";
            ASSERT_TRUE(app.userDSN().addDSN());
        } else {
            ASSERT_TRUE(app.userDSN().configureDSN(0));
        }
        EXPECT_EQ(OdbcSandbox::readFile(journal), std::string(c.wizardShown) + "\n");
        // load rereads the ini files, so the row found shows what the wizard wrote, with the
        // driver's name in the third column.
        const DataSource::Rows& rows = app.userDSN().load();
        EXPECT_NE(std::find(rows.begin(), rows.end(),
                            std::vector<std::string>{c.dsn, c.description, "morvanex"}),
                  rows.end());
        // Neither the generic editor nor the helper was needed.
        EXPECT_TRUE(dialogs.forms.empty());
        EXPECT_TRUE(sent.empty());
    }
    // The administrator listens for the setup entry's requests meanwhile.
    AuthListener::stopAndWait();
}

// Root with a user's odbcinst.ini or library loads nothing of the user's
// for the look: iODBC would read the files again and open the library.
TEST(DriverSetupEntry, RootOpensOnlySetupLibrariesRootAloneCanChange) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "root's rules hold in a process running as root";
    }
    struct Case {
        const char* label;
        bool usersFile;
        bool usersLibrary;
        bool entry;
    };
    // Only when both the odbcinst.ini and the library it names are root's is the setup entry
    // expected to be found and loaded.
    const Case cases[] = {
        {"the user's odbcinst.ini", true, true, false},
        {"root's files, the user's library", false, true, false},
        {"root's files and library", false, false, true},
    };
    ScopedEnv rules("MORVANEX_TEST_ROOT_ANYWHERE", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TrustedTestFolder root;
        const auto user = root.path() / "user";
        std::filesystem::create_directory(user);
        for (const auto& folder : {root.path(), user}) {
            // The same recording library sits in both folders, so the cases differ only in which
            // copy and which ini are named, and who owns them.
            std::filesystem::copy_file(QUILLMARK_RECORDING_SETUP, folder / "setup.so");
        }
        const auto library = (c.usersLibrary ? user : root.path()) / "setup.so";
        // One driver, "Recorder", whose Driver line names the copy this case picked.
        const std::string ini =
            "[ODBC Drivers]\nRecorder = Installed\n\n[Recorder]\nDriver = " + library.string() +
            "\n";
        for (const auto& file :
             {root.path() / "user.ini", root.path() / "system.ini", user / "ini"}) {
            OdbcSandbox::writeFile(file, ini);
        }
        for (const auto& owned : {user, user / "ini", user / "setup.so"}) {
            // The user folder, its ini and its library are handed to uid and gid 65534, so root
            // owns none of them.
            ASSERT_EQ(chown(owned.c_str(), 65534, 65534), 0);
        }
        ScopedEnv home("HOME", root.path().string());
        ScopedEnv userIni("ODBCINSTINI",
                          (c.usersFile ? user / "ini" : root.path() / "user.ini").string());
        ScopedEnv systemIni("SYSODBCINSTINI", (root.path() / "system.ini").string());
        // The recording library leaves this mark when loaded, so the mark's existence shows
        // whether the look opened it at all.
        ScopedEnv mark("QUILLMARK_SETUP_LOADED", (root.path() / "mark").string());
        ScriptedDialogs dialogs;
        AppController app{dialogs, [](const std::string&) { return std::string("ERROR 5370"); }};
        // The entry must be found only for root's own files, and the mark must show the library
        // untouched otherwise.
        EXPECT_EQ(hasSetupEntry("Recorder"), c.entry);
        EXPECT_EQ(std::filesystem::exists(root.path() / "mark"), c.entry);
    }
}

}  // namespace
