// The DSN panes through real iODBC in the ini sandbox: listings (a thousand
// DSNs and drivers, a name of exactly 32 bytes, non-ASCII),
// add/configure/remove through a recording setup library and through the
// generic editor, the editor's save rules, and the requests sent when the
// installer refuses a write.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <fstream>
#include <sstream>

#include "admin/AppController.h"
#include "admin/AuthListener.h"
#include "admin/DriverEditor.h"
#include "admin/DsnEditor.h"
#include "admin/XPCSetupTool.h"
#include "platform/InstallerFacade.h"
#include "platform/RelaySocketPath.h"
#include "tests/quillmark/ScriptedDialogs.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/ScopedEnv.h"

namespace {

using Scope = OdbcSandbox::Scope;

const std::string kName32 = "DSN_of_exactly_thirty_two_bytes_";

struct Sent {
    std::vector<std::string> texts;
    std::string reply = "OK";
    PrivilegedRequest::Sender sender() {
        return [this](const std::string& text) {
            texts.push_back(text);
            return reply;
        };
    }
};

class DsnPanes : public ::testing::Test {
  protected:
    void SetUp() override {
        sandbox.addDriver("Recorder", {{"Driver", QUILLMARK_RECORDING_SETUP},
                                       {"Setup", QUILLMARK_RECORDING_SETUP}});
        sandbox.addDriver("Plain", {{"Driver", "/nonexistent/plain.so"}});
        sandbox.addDsn(kName32, "Recorder", {{"Description", "long"}, {"Server", "a"}});
        sandbox.addDsn("Données€", "Plain", {{"Description", "accents"}});
        sandbox.addDsn("SysOne", "Recorder", {{"Description", "sys"}, {"Port", "5"}},
                       Scope::System);
    }
    void TearDown() override {
        InstallerFacade::instance().setRefusal(nullptr);
        AuthListener::stopAndWait();
    }

    std::vector<std::string> recorded() const {
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    OdbcSandbox sandbox;
    std::string record = (sandbox.root() / "setup-record").string();
    ScopedEnv recordEnv{"QUILLMARK_SETUP_RECORD", record};
    ScopedEnv answerEnv{"QUILLMARK_SETUP_ANSWER", std::nullopt};
    ScopedEnv lang{"LANG", "C.UTF-8"};
    ScriptedDialogs dialogs;
    Sent sent;
    AppController app{dialogs, sent.sender()};
};

TEST_F(DsnPanes, ListWhatTheSandboxHolds) {
    // A section without its line in [ODBC Data Sources] is a DSN too: listed,
    // and asked about before a save replaces it.
    sandbox.setKey(sandbox.odbcIni(Scope::User), "Bare", "Driver", "Plain");
    sandbox.setKey(sandbox.odbcIni(Scope::User), "Bare", "Description", "unlisted");
    // A listed name without a section is listed as the driver manager
    // lists it, and can be removed.
    sandbox.setKey(sandbox.odbcIni(Scope::User), "ODBC Data Sources", "Gone", "Plain");
    // So is a driver's section without its line in [ODBC Drivers].
    sandbox.setKey(sandbox.odbcinstIni(Scope::System), "PostgreSQL Unicode", "Driver", "/p.so");
    app.awakeFromNib();
    DataSource::Rows user = {{"Bare", "unlisted", "Plain"},
                             {"Données€", "accents", "Plain"},
                             {kName32, "long", "Recorder"},
                             {"Gone", "", "Plain"}};
    EXPECT_EQ(app.userDSN().rows(), user);
    ASSERT_TRUE(app.userDSN().removeDSN(3));
    user.pop_back();
    EXPECT_EQ(app.userDSN().load(), user);
    EXPECT_TRUE(dialogs.alerts.empty()) << dialogs.alerts.front();
    EXPECT_TRUE(DsnEditor("", "Plain", IniAccess::User, sent.sender()).replacesAnother("bare"));
    EXPECT_FALSE(DsnEditor("", "Plain", IniAccess::System, sent.sender()).replacesAnother("Bare"));
    const DataSource::Rows system = {{"SysOne", "sys", "Recorder"}};
    EXPECT_EQ(app.systemDSN().rows(), system);
    const DriverSource::Rows drivers = {{"Plain", "/nonexistent/plain.so"},
                                        {"PostgreSQL Unicode", "/p.so"},
                                        {"Recorder", QUILLMARK_RECORDING_SETUP}};
    EXPECT_EQ(app.drivers().rows(), drivers);
    // A file holding a NUL byte, which the driver manager's reader never
    // gets past, lists nothing and is named in an alert.
    std::ofstream(sandbox.odbcIni(Scope::System), std::ios::app) << std::string("x\0\n", 3);
    AppController started{dialogs, sent.sender()};
    started.awakeFromNib();
    EXPECT_TRUE(started.systemDSN().rows().empty());
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_NE(dialogs.alerts[0].find(sandbox.odbcIni(Scope::System).string() + " holds a NUL"),
              std::string::npos)
        << dialogs.alerts[0];
}

// Far more names than the driver manager's listings return (some 4 KiB),
// each listed once, in order, and nothing else; a change shows at once.
TEST_F(DsnPanes, ListsAThousandDsnsOfEachScope) {
    for (const Scope scope : {Scope::User, Scope::System}) {
        SCOPED_TRACE(scope == Scope::User ? "user" : "system");
        const IniAccess::Mode mode = scope == Scope::User ? IniAccess::User : IniAccess::System;
        // A name listed twice (the first line counts), the driver manager's
        // own section and a section of a DSN that the list does not name.
        std::string text =
            OdbcSandbox::manyEntries("ODBC Data Sources", "dsn", 1000, "Plain", "Plain");
        text.insert(text.find('\n') + 1, "DSN0001 = Other\n");
        OdbcSandbox::writeFile(
            sandbox.odbcIni(scope),
            "[ODBC]\nTrace = 0\n\n" + text + "\n[zz_bare]\nDriver = Plain\nDescription = bare\n");
        DataSource& pane = scope == Scope::User ? app.userDSN() : app.systemDSN();
        DataSource::Rows expected;
        for (int i = 0; i < 1000; ++i) {
            expected.push_back(
                {OdbcSandbox::numbered("dsn", i), OdbcSandbox::numbered("d", i), "Plain"});
        }
        expected[1] = {"DSN0001", "d0001", "Other"};
        expected.push_back({"zz_bare", "bare", "Plain"});
        EXPECT_EQ(pane.load(), expected);
        // Every row is a DSN the panes act on.
        ASSERT_TRUE(pane.configureDSN(999));
        EXPECT_EQ(dialogs.forms.back(), "dsn0999|Plain|" + std::to_string(mode));
        EXPECT_TRUE(dialogs.alerts.empty()) << dialogs.alerts.front();
        // Saved by the editor, listed again.
        ASSERT_EQ(DsnEditor("", "Plain", mode, sent.sender()).save("dsn1000", "added", {}),
                  DsnEditor::Outcome::Written);
        expected.insert(expected.end() - 1, {"dsn1000", "added", "Plain"});
        EXPECT_EQ(pane.load(), expected);
    }
}

// The same for drivers: a user's entry shadows the system's of its name.
TEST_F(DsnPanes, ListsAThousandDrivers) {
    OdbcSandbox::writeFile(
        sandbox.odbcinstIni(Scope::System),
        OdbcSandbox::manyEntries("ODBC Drivers", "drv", 1000, "Installed", "/lib/odbc/drv.so"));
    sandbox.addDriver("DRV0005", {{"Driver", "/home/drv.so"}}, Scope::User);
    DriverSource::Rows expected;
    for (int i = 0; i < 1000; ++i) {
        expected.push_back({OdbcSandbox::numbered("drv", i), "/lib/odbc/drv.so"});
    }
    expected[5] = {"DRV0005", "/home/drv.so"};
    EXPECT_EQ(app.drivers().load(), expected);
    DriverEditor::Fields added;
    added.name = "drv1000";
    added.driverPath = "/lib/odbc/new.so";
    ASSERT_EQ(DriverEditor("", sent.sender()).save(added), DriverEditor::Outcome::Written);
    expected.push_back({"drv1000", "/lib/odbc/new.so"});
    EXPECT_EQ(app.drivers().load(), expected);
    EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(DsnPanes, SetupEntryReceivesEachRequest) {
    app.awakeFromNib();
    dialogs.driverAnswer = "Recorder";
    ASSERT_TRUE(app.userDSN().addDSN());
    ASSERT_TRUE(app.userDSN().configureDSN(1));
    ASSERT_TRUE(app.systemDSN().addDSN());
    ASSERT_TRUE(app.systemDSN().configureDSN(0));
    ASSERT_TRUE(app.systemDSN().removeDSN(0));
    // iODBC sets the system mode itself and hands the entry the user codes.
    const std::vector<std::string> expected = {
        "1|Recorder|window|",
        "2|Recorder|window|DSN=" + kName32 + ";Description=long;Server=a;",
        "1|Recorder|window|",
        "2|Recorder|window|DSN=SysOne;Description=sys;Port=5;",
        "3|Recorder|window|DSN=SysOne;Driver=Recorder;Description=sys;Port=5;",
    };
    EXPECT_EQ(recorded(), expected);
    EXPECT_TRUE(dialogs.forms.empty());
    EXPECT_TRUE(sent.texts.empty());
}

TEST_F(DsnPanes, DriverWithoutSetupGoesToTheEditor) {
    app.awakeFromNib();
    dialogs.driverAnswer = "Plain";
    ASSERT_TRUE(app.userDSN().addDSN());
    ASSERT_TRUE(app.userDSN().configureDSN(0));
    const std::vector<std::string> forms = {"|Plain|1", "Données€|Plain|1"};
    EXPECT_EQ(dialogs.forms, forms);
    dialogs.driverAnswer.reset();
    EXPECT_FALSE(app.userDSN().addDSN());  // picker cancelled: nothing to reload
}

TEST_F(DsnPanes, RemoveFallsBackToTheIniThenToTheHelper) {
    setenv("QUILLMARK_SETUP_ANSWER", "0", 1);
    app.awakeFromNib();
    ASSERT_TRUE(app.userDSN().removeDSN(0));
    app.userDSN().load();
    ASSERT_EQ(app.userDSN().rows().size(), 1u);

    InstallerFacade::instance().setRefusal(
        [](std::string_view function) { return function == "SQLRemoveDSNFromIni"; });
    ASSERT_TRUE(app.systemDSN().removeDSN(0));
    ASSERT_EQ(sent.texts.size(), 1u);
    EXPECT_NE(sent.texts[0].find("ConnectionString = SysOne;"), std::string::npos) << sent.texts[0];
    EXPECT_NE(sent.texts[0].find("Request = Remove;"), std::string::npos);
    EXPECT_NE(sent.texts[0].find("Type = System;"), std::string::npos);

    // The helper made no change either: the alert says what its reply means.
    const std::pair<std::string, std::string> cases[] = {
        {"Failed to create XPC connection",
         "could not be reached. An administrator enables it with: sudo systemctl enable --now "
         "quillmark-helper.socket"},
        {"ERROR 5370", "refused the change. Only root, or an administrator who authenticates"},
        {"ERROR 5366\n", "could not make the change. It answered: ERROR 5366"},
    };
    for (const auto& [reply, said] : cases) {
        sent.reply = reply;
        ASSERT_TRUE(app.systemDSN().removeDSN(0));
        const std::string& alert = dialogs.alerts.back();
        EXPECT_NE(alert.find("\nThe privileged helper " + said), std::string::npos) << alert;
        // The enabling command only where the helper was not reached.
        EXPECT_EQ(alert.find("systemctl") == std::string::npos,
                  said.find("systemctl") == std::string::npos)
            << alert;
    }
    // A setup entry that went to the helper itself has told the user.
    XPCSetupTool::setHelperSocketForTesting((sandbox.root() / "no-helper").string());
    const ScopedEnv relay{"QUILLMARK_SETUP_RELAY",
                          relay_socket::path(privileged_request::kAdministratorIdentifier)};
    const auto [requests, alerts] = std::pair(sent.texts.size(), dialogs.alerts.size());
    ASSERT_TRUE(app.systemDSN().removeDSN(0));
    XPCSetupTool::setHelperSocketForTesting("");
    EXPECT_EQ(sent.texts.size(), requests);
    EXPECT_EQ(dialogs.alerts.size(), alerts);
}

TEST_F(DsnPanes, DriverRemovalAsksThenAlertsWhenNothingTookIt) {
    app.awakeFromNib();
    dialogs.confirmAnswer = false;
    EXPECT_FALSE(app.drivers().removeDriver(0));
    EXPECT_FALSE(app.drivers().removeDriver(2));
    EXPECT_EQ(app.drivers().load().size(), 2u);

    dialogs.confirmAnswer = true;
    ASSERT_TRUE(app.drivers().removeDriver(0));
    const DriverSource::Rows left = {{"Recorder", QUILLMARK_RECORDING_SETUP}};
    EXPECT_EQ(app.drivers().load(), left);
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_TRUE(sent.texts.empty());

    InstallerFacade::instance().setRefusal(
        [](std::string_view function) { return function == "SQLRemoveDriver"; });
    sent.reply = "ERROR 5370";
    ASSERT_TRUE(app.drivers().removeDriver(0));
    ASSERT_EQ(sent.texts.size(), 1u);
    EXPECT_NE(sent.texts[0].find("Request = Remove;"), std::string::npos) << sent.texts[0];
    const std::vector<std::string> alerts = {
        "An error occurred while trying to configure the driver.\nSQLRemoveDriver was refused"};
    EXPECT_EQ(dialogs.alerts, alerts);
    EXPECT_EQ(app.drivers().load(), left);
}

struct EditorCase {
    const char* label;
    std::string original;
    std::string name;
    DsnEditor::Rows rows;
    std::vector<std::string> gone;                 // sections now absent
    std::vector<std::array<std::string, 3>> kept;  // section, key, value
    std::vector<std::string> dropped;              // keys of the new section now absent
};

TEST_F(DsnPanes, EditorSaveRules) {
    const std::vector<EditorCase> cases = {
        {"same name rewrites in place and drops removed keys",
         kName32,
         kName32,
         {{"Port", "7"}},
         {},
         {{kName32, "Port", "7"}, {kName32, "Description", "new"}},
         {"Server"}},
        {"same name ignoring case",
         kName32,
         "dsn_OF_exactly_thirty_two_bytes_",
         {{"Server", "b"}},
         {},
         {{kName32, "Server", "b"}},
         {}},
        {"rename writes the new entry and removes the old",
         kName32,
         "Renamed",
         {{"Server", "c"}},
         {kName32},
         {{"Renamed", "Server", "c"}, {"Renamed", "Description", "new"}},
         {}},
        {"add", "", "Fresh", {{"Keyword", "Value"}}, {}, {{"Fresh", "Keyword", "Value"}}, {}},
    };
    for (const EditorCase& c : cases) {
        SCOPED_TRACE(c.label);
        OdbcSandbox fresh;
        fresh.addDriver("Recorder", {{"Driver", QUILLMARK_RECORDING_SETUP}});
        fresh.addDsn(kName32, "Recorder", {{"Description", "long"}, {"Server", "a"}});
        const DsnEditor editor(c.original, "Recorder", IniAccess::User, sent.sender());
        EXPECT_EQ(editor.save(c.name, "new", c.rows), DsnEditor::Outcome::Written);
        const IniAccess user(IniAccess::User);
        for (const std::string& section : c.gone) {
            EXPECT_TRUE(user.keys(section)->empty()) << section;
        }
        for (const auto& [section, key, value] : c.kept) {
            EXPECT_EQ(user.valueOr(section, key), value) << section << "/" << key;
        }
        for (const std::string& key : c.dropped) {
            EXPECT_EQ(user.value(c.name, key, "odbc.ini"), std::string()) << key;
        }
        EXPECT_TRUE(sent.texts.empty());
    }
}

TEST_F(DsnPanes, RefusedEditorWriteSendsOneRequestWithTheOriginalName) {
    InstallerFacade::instance().setRefusal(
        [](std::string_view function) { return function == "SQLWriteDSNToIni"; });
    const DsnEditor editor("SysOne", "Recorder", IniAccess::System, sent.sender());
    EXPECT_EQ(editor.save("SysTwo", "a;b", {{"Path", "{x}"}}), DsnEditor::Outcome::Sent);
    ASSERT_EQ(sent.texts.size(), 1u);
    const std::string& text = sent.texts[0];
    EXPECT_NE(text.find("ConnectionString = \"DSN=SysTwo;Description={a;b};Path={{x}}};\";"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("OriginalName = SysOne;"), std::string::npos);
    EXPECT_NE(text.find("Request = Configure;"), std::string::npos);
    // The old entry is still there: nothing was removed before the write.
    EXPECT_EQ(IniAccess(IniAccess::System).valueOr("SysOne", "Port"), "5");

    sent.reply = "ERROR 5370";
    EXPECT_EQ(editor.save("SysTwo", std::string(5000, 'x'), {}), DsnEditor::Outcome::TooLong);
    EXPECT_EQ(editor.save("SysTwo", "d", {}), DsnEditor::Outcome::HelperRefused);
    EXPECT_EQ(sent.texts.size(), 2u);
}

}  // namespace
