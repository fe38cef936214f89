// Quillmark's windows rendered offscreen over the ini sandbox: every pane
// of the main window lists what the files hold, the forms load their
// entries and keep OK to their rules; a PNG of each under the build folder.
// ctest-timeout: 120
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

#include <memory>
#include <string>
#include <tuple>

#include "admin/AuthListener.h"
#include "admin/DriverFormDialog.h"
#include "admin/DsnEditor.h"
#include "admin/DsnFormDialog.h"
#include "admin/MainWindow.h"
#include "platform/InstallerFacade.h"
#include "tests/quillmark/OffscreenWindows.h"
#include "tests/quillmark/ScriptedDialogs.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/ScopedEnv.h"

namespace {

using Scope = OdbcSandbox::Scope;

class QuillmarkWindows : public ::testing::Test, protected OffscreenWindows {
  protected:
    static void SetUpTestSuite() { OffscreenWindows::start(); }
    static void TearDownTestSuite() { OffscreenWindows::stop(); }
    void SetUp() override {
        // Recorder gets one keyword besides Driver, and the driver form counts one row for it
        // later.
        sandbox.addDriver("Recorder", {{"Driver", QUILLMARK_RECORDING_SETUP}, {"Threads", "2"}});
        sandbox.addDsn("Sales", "Recorder",
                       {{"Description", "Quarterly figures"}, {"Server", "db1"}});
        // A non-ASCII name that must list first, before Sales, and keep its characters through the
        // ini round trip.
        sandbox.addDsn("Données€", "Recorder", {{"Description", "accents"}});
        sandbox.addDsn("Warehouse", "Recorder", {{"Description", "stock"}, {"Port", "5432"}},
                       Scope::System);
        // Trace=1 makes the tracing checkbox start checked, and TraceFile fills the log file
        // field.
        sandbox.setKey(sandbox.odbcIni(Scope::User), "ODBC", "Trace", "1");
        // The driver manager traces there while the windows run.
        sandbox.setKey(sandbox.odbcIni(Scope::User), "ODBC", "TraceFile", traceFile());
    }
    void TearDown() override {
        AuthListener::stopAndWait();
        // DriverFormRules installs a refusal, which is cleared here so later tests can write
        // again.
        InstallerFacade::instance().setRefusal(nullptr);
    }

    std::string traceFile() const { return (sandbox.root() / "odbc.trace").string(); }

    OdbcSandbox sandbox;
    ScriptedDialogs dialogs;
    PrivilegedRequest::Sender refuse = [](const std::string&) { return std::string("ERROR 5370"); };
};

TEST_F(QuillmarkWindows, MainWindowPanes) {
    MainWindow main(refuse);
    ASSERT_TRUE(main.load());
    main.window()->resize(720, 420);
    main.window()->show();
    struct Pane {
        const char* view;
        int rows;
        const char* picture;
    };
    // Two user DSNs (Sales and Données€), one system DSN (Warehouse), one driver (Recorder), and a
    // tracing pane with no table. The index in this array is the tab index.
    const Pane panes[] = {{"userDSNView", 2, "main-user-dsn.png"},
                          {"systemDSNView", 1, "main-system-dsn.png"},
                          {"driversView", 1, "main-drivers.png"},
                          {nullptr, 0, "main-tracing.png"}};
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        main.panes()->setCurrentIndex(tab);
        if (panes[tab].view != nullptr) {
            auto* view = child<QTableView>(main.window(), panes[tab].view);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->model()->rowCount(), panes[tab].rows);
        }
        save(main.window(), panes[tab].picture);
    }
    EXPECT_EQ(child<QTableView>(main.window(), "userDSNView")->model()->index(0, 0).data(),
              QStringLiteral("Données€"));
    auto* configure = child<QPushButton>(main.window(), "userDSNConfigButton");
    // Configure stays disabled until a row is selected, and selecting row 1 enables it.
    EXPECT_FALSE(configure->isEnabled());
    child<QTableView>(main.window(), "userDSNView")->selectRow(1);
    EXPECT_TRUE(configure->isEnabled());

    auto* tracing = child<QCheckBox>(main.window(), "enableTracing");
    EXPECT_TRUE(tracing->isChecked());
    EXPECT_EQ(child<QLineEdit>(main.window(), "logFileField")->text().toStdString(), traceFile());
    tracing->setChecked(false);
    // Unchecking tracing disables the log file button.
    EXPECT_FALSE(child<QPushButton>(main.window(), "logFileButton")->isEnabled());
}

// Far more DSNs than the driver manager's listings return, down to the
// last row; one saved shows when the window lists again.
TEST_F(QuillmarkWindows, MainWindowListsEveryDsn) {
    constexpr int kCount = 1000;
    OdbcSandbox::writeFile(
        sandbox.odbcIni(Scope::User),
        OdbcSandbox::manyEntries("ODBC Data Sources", "dsn", kCount, "Recorder", "Recorder"));
    MainWindow main(refuse);
    ASSERT_TRUE(main.load());
    main.window()->resize(720, 420);
    main.window()->show();
    auto* view = child<QTableView>(main.window(), "userDSNView");
    ASSERT_EQ(view->model()->rowCount(), kCount);
    // The last row must be the last numbered entry, so the list keeps the file's numbering to the
    // end.
    const QString last = QString::fromStdString(OdbcSandbox::numbered("dsn", kCount - 1));
    EXPECT_EQ(view->model()->index(kCount - 1, 0).data(), last);
    view->scrollToBottom();
    save(main.window(), "main-user-dsn-many.png");

    // The DSN is saved directly through the editor, not through the window, so only reloadAll can
    // make it appear.
    ASSERT_EQ(DsnEditor("", "Recorder", IniAccess::User, refuse).save("zz_added", "new", {}),
              DsnEditor::Outcome::Written);
    main.reloadAll();
    ASSERT_EQ(view->model()->rowCount(), kCount + 1);
    // zz_added becomes row kCount, one past the previous last row.
    EXPECT_EQ(view->model()->index(kCount, 0).data(), QStringLiteral("zz_added"));
}

TEST_F(QuillmarkWindows, DsnFormLoadsAndSaves) {
    QWidget parent;
    DsnFormDialog form(&parent, dialogs, refuse);
    ASSERT_TRUE(form.prepare("Sales", "Recorder", IniAccess::User));
    QDialog* panel = form.panel();
    EXPECT_EQ(child<QLineEdit>(panel, "descriptionField")->text(), "Quarterly figures");
    // Of Sales' Description and Server, the description goes to its own field, leaving one table
    // row.
    EXPECT_EQ(child<QTableView>(panel, "view")->model()->rowCount(), 1);
    // The added row is saved as Keyword=Value, which the check on Sales2 reads back.
    child<QPushButton>(panel, "addKeywordButton")->click();
    panel->resize(520, 400);
    save(panel, "dsn-form.png");
    auto* name = child<QLineEdit>(panel, "dsnField");
    auto* ok = child<QPushButton>(panel, "okButton");
    name->clear();
    // An empty name disables OK, and typing a name enables it again.
    EXPECT_FALSE(ok->isEnabled());
    name->setText("Sales2");
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    const IniAccess user(IniAccess::User);
    EXPECT_EQ(user.valueOr("Sales2", "Keyword"), "Value");
    EXPECT_EQ(user.valueOr("Sales2", "Server"), "db1");
    // Saving under Sales2 from a form prepared on Sales leaves Sales with no keys.
    EXPECT_TRUE(user.keys("Sales")->empty());
    EXPECT_TRUE(dialogs.alerts.empty());
}

// Adding a DSN under an existing name (in any case) asks first; declined,
// nothing is written and the form stays open as typed. Configuring a DSN
// under its own name asks nothing.
TEST_F(QuillmarkWindows, DsnFormAsksBeforeReplacingAnother) {
    using Case = std::tuple<const char*, const char*, bool, bool>;  // from, to, yes, asked
    const Case cases[] = {
        {"", "SALES", false, true}, {"", "Sales", true, true}, {"Sales", "sales", false, false}};
    // Tracks the Description that Sales is expected to hold after each case.
    std::string sales = "Quarterly figures";
    for (const auto& [from, to, yes, asked] : cases) {
        dialogs.questions.clear();
        dialogs.confirmAnswer = yes;
        DsnFormDialog form(nullptr, dialogs, refuse);
        ASSERT_TRUE(form.prepare(from, "Recorder", IniAccess::User));
        form.panel()->show();
        const QString typed = QStringLiteral("typed as ") + to + (yes ? " yes" : "");
        child<QLineEdit>(form.panel(), "dsnField")->setText(to);
        child<QLineEdit>(form.panel(), "descriptionField")->setText(typed);
        child<QPushButton>(form.panel(), "okButton")->click();
        EXPECT_EQ(dialogs.questions.size(), asked ? 1u : 0u) << to;
        // The typed text is written only when nothing was asked or the answer was yes. For
        // example, the first case keeps "Quarterly figures", and the second stores "typed as Sales
        // yes".
        sales = !asked || yes ? typed.toStdString() : sales;
        // The form stays open with the typed text only when the question was asked and declined.
        EXPECT_EQ(form.panel()->isVisible() &&
                      child<QLineEdit>(form.panel(), "descriptionField")->text() == typed,
                  asked && !yes)
            << to;
        EXPECT_EQ(IniAccess(IniAccess::User).valueOr("Sales", "Description"), sales) << to;
    }
}

TEST_F(QuillmarkWindows, DriverFormRules) {
    QWidget parent;
    DriverFormDialog existing(&parent, dialogs, refuse);
    ASSERT_TRUE(existing.prepare("Recorder"));
    QDialog* panel = existing.panel();
    // For an installed driver, the scope is fixed to system and cannot be changed.
    EXPECT_FALSE(child<QRadioButton>(panel, "systemRadio")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(panel, "systemRadio")->isChecked());
    EXPECT_EQ(child<QTableView>(panel, "view")->model()->rowCount(), 1);
    panel->resize(560, 440);
    save(panel, "driver-form.png");

    DriverFormDialog fresh(&parent, dialogs, refuse);
    ASSERT_TRUE(fresh.prepare(""));
    QDialog* blank = fresh.panel();
    auto* ok = child<QPushButton>(blank, "okButton");
    EXPECT_FALSE(ok->isEnabled());
    child<QLineEdit>(blank, "nameField")->setText("Added");
    child<QLineEdit>(blank, "setupPathField")->setText("/lib/setup.so");
    // A setup path alone does not enable OK. The driver path does.
    EXPECT_FALSE(ok->isEnabled());
    child<QLineEdit>(blank, "driverPathField")->setText("/lib/added.so");
    EXPECT_TRUE(ok->isEnabled());
    // An installed driver's name (in any case, in either file) asks first.
    dialogs.confirmAnswer = false;
    child<QLineEdit>(blank, "nameField")->setText("RECORDER");
    // "RECORDER" matches Recorder regardless of case, so OK asks once under each radio. Both
    // answers are no, which gives two questions and leaves the Driver entry unchanged.
    for (const char* radio : {"systemRadio", "userRadio"}) {
        child<QRadioButton>(blank, radio)->setChecked(true);
        ok->click();
    }
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(IniAccess(IniAccess::Both).valueOr("Recorder", "Driver", "odbcinst.ini"),
              QUILLMARK_RECORDING_SETUP);
    child<QLineEdit>(blank, "nameField")->setText("Added");
    // userRadio was the last one checked, so Added is written to the user odbcinst.ini.
    ok->click();
    EXPECT_NE(OdbcSandbox::readFile(sandbox.odbcinstIni(Scope::User)).find("[Added]"),
              std::string::npos);
    // Saved neither here nor by the helper: alerted, each form stays open.
    DsnFormDialog dsn(nullptr, dialogs, refuse);
    ASSERT_TRUE(dsn.prepare("Warehouse", "Recorder", IniAccess::System));
    // Every installer call except those starting with "SQLGet" is refused, so the forms can read
    // but not write. The helper reached through refuse fails as well.
    InstallerFacade::instance().setRefusal(
        [](std::string_view f) { return !f.starts_with("SQLGet"); });
    for (QDialog* form : {panel, dsn.panel()}) {
        form->show();
        child<QPushButton>(form, "okButton")->click();
        EXPECT_TRUE(form->isVisible());
    }
    // One alert for each of the two forms that could not save.
    EXPECT_EQ(dialogs.alerts.size(), 2u);
}

}  // namespace
