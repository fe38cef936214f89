// Quillmark from the keyboard and as a desktop program, offscreen over the
// ini sandbox: the driver picker and the forms answer Return, Escape, Tab
// and a double-click; the DSN tables fit their texts on one line; the
// application quits at once on Ctrl+Q or a closed window, printing nothing.
// ctest-timeout: 120
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "admin/AppController.h"
#include "admin/AuthListener.h"
#include "admin/DriverFormDialog.h"
#include "admin/DriverListDialog.h"
#include "admin/DsnFormDialog.h"
#include "admin/MainWindow.h"
#include "tests/quillmark/OffscreenWindows.h"
#include "tests/quillmark/ScriptedDialogs.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/ScopedEnv.h"

namespace {

using Scope = OdbcSandbox::Scope;
using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;

constexpr auto kNone = Qt::NoModifier;

// Shows the window, makes it the active one and types into whatever has
// the focus, as a user would.
void showAndType(QWidget* window, const Keys& keys) {
    window->show();
    window->activateWindow();
    // ASSERT_TRUE inside a void helper ends only this helper on failure, not the calling test, so
    // the keys are skipped and the caller's own checks then report what went wrong. An empty key
    // list just shows and activates the window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const auto& [key, modifiers] : keys) {
        // The focus widget is looked up again before each key because a Tab or Down can move the
        // focus. With nothing focused, the window itself takes the key.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : window, key, modifiers);
    }
}

// The three ways a form can stand after a key has been typed into it.
enum class Ending { Accepted, Rejected, StillOpen };

// A visible panel counts as still open whatever result() holds. Only a hidden panel's result tells
// accepted from rejected.
Ending endingOf(const QDialog* panel) {
    if (panel->isVisible()) {
        return Ending::StillOpen;
    }
    return panel->result() == QDialog::Accepted ? Ending::Accepted : Ending::Rejected;
}

// The offscreen platform is started once for the whole suite. Each test gets a fresh sandbox,
// fresh scripted dialogs and the same refusing sender.
class QuillmarkKeyboard : public ::testing::Test, protected OffscreenWindows {
  protected:
    static void SetUpTestSuite() { OffscreenWindows::start(); }
    static void TearDownTestSuite() { OffscreenWindows::stop(); }
    void SetUp() override {
        // Alpha comes before Recorder both by name and in the file, so the picker cases can take
        // Alpha as row 0 and Recorder as row 1.
        sandbox.addDriver("Alpha", {{"Driver", QUILLMARK_RECORDING_SETUP}});
        sandbox.addDriver("Recorder", {{"Driver", QUILLMARK_RECORDING_SETUP}});
        sandbox.addDsn("Sales", "Recorder", {{"Description", "Quarterly figures"}});
    }
    // Stops any relay a test started, QuitsAtOnceAndSilently in particular, and waits for it, so
    // the next test begins without one.
    void TearDown() override { AuthListener::stopAndWait(); }

    OdbcSandbox sandbox;
    ScriptedDialogs dialogs;
    // Answers every privileged request with the same error string, so no request sent through it
    // succeeds.
    PrivilegedRequest::Sender refuse = [](const std::string&) { return std::string("ERROR 5370"); };
};

TEST_F(QuillmarkKeyboard, DriverPickerFromTheKeyboard) {
    struct Case {
        const char* what;
        Keys keys;
        std::optional<std::string> chosen;
    };
    // The expected focus order is view, then Cancel, then OK. One Tab and Return clicks Cancel,
    // and two Tabs and Space click OK. A nullopt means the picker closed with nothing chosen.
    const Case cases[] = {
        {"Return takes the first row", {{Qt::Key_Return, kNone}}, "Alpha"},
        {"Down then Return", {{Qt::Key_Down, kNone}, {Qt::Key_Return, kNone}}, "Recorder"},
        {"Escape cancels", {{Qt::Key_Escape, kNone}}, std::nullopt},
        {"Tab reaches Cancel", {{Qt::Key_Tab, kNone}, {Qt::Key_Return, kNone}}, std::nullopt},
        {"Tab twice reaches OK",
         {{Qt::Key_Tab, kNone}, {Qt::Key_Tab, kNone}, {Qt::Key_Space, kNone}},
         "Alpha"},
    };
    AppController app(dialogs, refuse);
    QWidget parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh picker for each case, so every case starts hidden with the first row current.
        DriverListDialog picker(&parent);
        ASSERT_TRUE(picker.prepare());
        auto* ok = child<QPushButton>(picker.panel(), "okButton");
        // OK must be the default button for Return typed in the view to accept the current row.
        EXPECT_TRUE(ok->isDefault());
        EXPECT_TRUE(ok->isEnabled());
        showAndType(picker.panel(), c.keys);
        EXPECT_EQ(picker.chosen(), c.chosen);
        // Every key path closes the picker, whether or not a driver was chosen.
        EXPECT_FALSE(picker.panel()->isVisible());
    }

    DriverListDialog picker(&parent);
    ASSERT_TRUE(picker.prepare());
    showAndType(picker.panel(), {});
    save(picker.panel(), "driver-picker.png");
    auto* view = child<QTableView>(picker.panel(), "view");
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // The single click first makes row 1, Recorder, current. The double-click on the same point
    // must then choose it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, kNone, second.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, kNone, second.center());
    EXPECT_EQ(picker.chosen(), "Recorder");
}

TEST_F(QuillmarkKeyboard, FormsAnswerReturnAndEscape) {
    struct Case {
        const char* what;
        bool driverForm;
        const char* name;
        Qt::Key key;
        Ending ending;
    };
    const Case cases[] = {
        {"DSN form: Return is OK", false, "Sales2", Qt::Key_Return, Ending::Accepted},
        {"DSN form: Return without a name", false, "", Qt::Key_Return, Ending::StillOpen},
        {"DSN form: Escape", false, "Sales3", Qt::Key_Escape, Ending::Rejected},
        {"driver form: Return is OK", true, "Added", Qt::Key_Return, Ending::Accepted},
        {"driver form: Return without a name", true, "", Qt::Key_Return, Ending::StillOpen},
        {"driver form: Escape", true, "Dropped", Qt::Key_Escape, Ending::Rejected},
    };
    // Both forms are built in each case and only the one the case names is used, so every case
    // starts from freshly prepared forms.
    QWidget parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DsnFormDialog dsnForm(&parent, dialogs, refuse);
        DriverFormDialog driverForm(&parent, dialogs, refuse);
        QDialog* panel = nullptr;
        QLineEdit* name = nullptr;
        if (c.driverForm) {
            ASSERT_TRUE(driverForm.prepare(""));
            panel = driverForm.panel();
            // A driver form keeps OK disabled until a driver path is set. The user radio sends the
            // write to the user odbcinst.ini that is read back below.
            child<QLineEdit>(panel, "driverPathField")->setText("/lib/added.so");
            child<QRadioButton>(panel, "userRadio")->setChecked(true);
            name = child<QLineEdit>(panel, "nameField");
        } else {
            // Prepared on the existing Sales, so the name typed here is what the form saves under.
            ASSERT_TRUE(dsnForm.prepare("Sales", "Recorder", IniAccess::User));
            panel = dsnForm.panel();
            name = child<QLineEdit>(panel, "dsnField");
        }
        name->setText(QString::fromLatin1(c.name));
        // The name field holds the focus, so Return arrives from a line edit and falls through to
        // the default button. With an empty name, OK is disabled and the panel stays open.
        name->setFocus();
        showAndType(panel, {{c.key, kNone}});
        EXPECT_EQ(endingOf(panel), c.ending);
        const std::string file = OdbcSandbox::readFile(
            c.driverForm ? sandbox.odbcinstIni(Scope::User) : sandbox.odbcIni(Scope::User));
        // The check looks for a section header in the file. For the empty name it searches for
        // "[]", which no saved section produces.
        const bool saved = file.find("[" + std::string(c.name) + "]") != std::string::npos;
        EXPECT_EQ(saved, c.ending == Ending::Accepted) << file;
        // Hides a panel that a case left open before the next case shows its own.
        panel->hide();
    }
}

TEST_F(QuillmarkKeyboard, DsnTablesFitTheirTexts) {
    const std::string description =
        "Figures of every quarter since the company began, kept for the auditors";
    // Ledger's description is long enough that fitting it needs a wide column. The user list then
    // holds Sales and Ledger.
    sandbox.addDsn("Ledger", "Recorder", {{"Description", description}});
    MainWindow main(refuse);
    ASSERT_TRUE(main.load());
    main.window()->resize(1100, 420);
    showAndType(main.window(), {});
    auto* view = child<QTableView>(main.window(), "userDSNView");
    ASSERT_NE(view, nullptr);
    const QFontMetrics metrics(view->font());
    const int textWidth = metrics.horizontalAdvance(QString::fromStdString(description));
    // Column 1 must be at least as wide as the description's full width in the view's own font, so
    // the text is never cut.
    EXPECT_GE(view->horizontalHeader()->sectionSize(1), textWidth);
    EXPECT_TRUE(view->horizontalHeader()->stretchLastSection());
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        // A row under two line spacings high shows the texts are not wrapped onto a second line.
        EXPECT_LT(view->rowHeight(row), 2 * metrics.lineSpacing()) << row;
    }
    EXPECT_FALSE(view->wordWrap());
    save(main.window(), "main-user-dsn-wide.png");

    // Sized once: what the user dragged outlives a reload, longer texts too.
    view->horizontalHeader()->resizeSection(0, 150);
    // The fitted description width is taken before the reload, to prove the reload leaves it
    // alone.
    const int described = view->horizontalHeader()->sectionSize(1);
    // A name longer than any other, which a refit would widen column 0 for.
    sandbox.addDsn("A-much-longer-name-than-any-other", "Recorder", {});
    main.reloadAll();
    // Three rows after the reload: Sales, Ledger and the long name.
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->horizontalHeader()->sectionSize(0), 150);
    EXPECT_EQ(view->horizontalHeader()->sectionSize(1), described);
}

// A key typed on a list's first row: where the focus goes, the pane shown,
// the confirmation asked (answered by a key) and the setup entry's call.
TEST_F(QuillmarkKeyboard, ListsAnswerTheKeyboard) {
    sandbox.addDsn("Ledger", "Recorder", {{"Description", "Figures"}});
    const std::filesystem::path record = sandbox.root() / "setup-record";
    // Points the recording setup library at a file in the sandbox. Each setup call it receives is
    // appended there as one line.
    const ScopedEnv recordEnv("QUILLMARK_SETUP_RECORD", record.string());
    const std::string asked = "Are you sure you want to remove the DSN \"Ledger\"?|";
    const std::string configured = "2|Recorder|window|DSN=Ledger;Description=Figures;\n";
    const std::string gone = "3|Recorder|window|DSN=Ledger;Driver=Recorder;Description=Figures;\n";
    using Case = std::tuple<int, Qt::Key, Qt::KeyboardModifiers, Qt::Key, std::string>;
    // Tab leaves the list for the Add button. Return and Alt+C configure the DSN. Delete asks, and
    // Return agrees before the setup entry is called. Alt+R on the drivers pane asks, and Escape
    // declines, so nothing is recorded. Ctrl+PageDown moves to pane 1 and its list.
    const Case cases[] = {
        {0, Qt::Key_Tab, kNone, Qt::Key_unknown, "userDSNAddButton|0||"},
        {0, Qt::Key_Return, kNone, Qt::Key_unknown, "userDSNView|0||" + configured},
        {0, Qt::Key_C, Qt::AltModifier, Qt::Key_unknown, "userDSNView|0||" + configured},
        {0, Qt::Key_Delete, kNone, Qt::Key_Return, "userDSNView|0|" + asked + gone},
        {2, Qt::Key_R, Qt::AltModifier, Qt::Key_Escape,
         "driversView|2|Are you sure you want to remove the driver \"Alpha\"?|"},
        {0, Qt::Key_PageDown, Qt::ControlModifier, Qt::Key_unknown, "systemDSNView|1||"},
    };
    for (const auto& [pane, key, modifiers, answer, expected] : cases) {
        // Removes the record so each case sees only its own calls. A missing file adds an empty
        // record part to the compared string.
        std::filesystem::remove(record);
        MainWindow main(refuse);
        ASSERT_TRUE(main.load());
        main.panes()->setCurrentIndex(pane);
        // The first table found in the current pane is the list the key is typed into.
        auto* list = main.panes()->currentWidget()->findChild<QTableView*>();
        list->selectRow(0);
        list->setFocus();
        std::string confirmation;
        QTimer watch;  // answers the confirmation once it shows
        // A confirmation's exec blocks inside showAndType, so this timer, polling every 10 ms from
        // the nested loop, reads the box's text and types the case's answer into it.
        QObject::connect(&watch, &QTimer::timeout, [&, answer = answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                confirmation = box->text().toStdString();
                QTest::keyClick(box->focusWidget(), answer);
            }
        });
        watch.start(10);
        showAndType(main.window(), {{key, modifiers}});
        QTest::qWait(300);  // a mnemonic clicks its button a moment later
        const QWidget* focused = main.window()->focusWidget();
        // Only a case that ends with the focus on a button, the Tab case, saves a picture.
        if (qobject_cast<const QPushButton*>(focused) != nullptr) {
            save(main.window(), "main-focus-by-tab.png");
        }
        // All four parts are joined into one string, so a failure shows the focus, pane, question
        // and setup calls together.
        EXPECT_EQ(focused->objectName().toStdString() + "|" +
                      std::to_string(main.panes()->currentIndex()) + "|" + confirmation + "|" +
                      (std::filesystem::exists(record) ? OdbcSandbox::readFile(record) : ""),
                  expected);
    }
}

// A list reached with nothing selected selects its current row; after
// Configure and the listing it brings, the same DSN is still selected
// (found by name: a DSN added meanwhile may shift the rows), so Return
// configures it again. Add Keyword, on the DSN and the driver form alike,
// edits the new keyword at once.
TEST_F(QuillmarkKeyboard, SelectionOutlivesConfigureAndNewKeywordsAreEdited) {
    sandbox.addDsn("Ledger", "Recorder", {{"Description", "Figures"}});
    const std::filesystem::path record = sandbox.root() / "setup-record";
    const ScopedEnv recordEnv("QUILLMARK_SETUP_RECORD", record.string());
    MainWindow main(refuse);
    ASSERT_TRUE(main.load());
    auto* list = child<QTableView>(main.window(), "userDSNView");
    showAndType(main.window(), {});
    child<QPushButton>(main.window(), "userDSNAddButton")->setFocus();
    // Shift+Tab from the Add button reaches the list with nothing selected. Reaching it must
    // select its current row, so exactly one row is selected.
    showAndType(main.window(), {{Qt::Key_Backtab, Qt::ShiftModifier}});
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    list->selectRow(1);
    // The DSN is remembered by name, not by row, since the next entry may move it.
    const QString chosen = list->model()->index(1, 0).data().toString();
    // A name that lands ahead of the chosen DSN, so the chosen DSN's row index may change once the
    // window lists again.
    sandbox.addDsn("AAA-new", "Recorder", {});
    // The first Return configures the chosen DSN and brings a new listing. The second Return must
    // configure the same DSN again from the restored selection.
    showAndType(main.window(), {{Qt::Key_Return, kNone}, {Qt::Key_Return, kNone}});
    const std::string line = "2|Recorder|window|DSN=" + chosen.toStdString() + ";";
    // The record's first line is the first configure call.
    EXPECT_EQ(OdbcSandbox::readFile(record).substr(0, line.size()), line);
    // A later line that starts the same way is the second call.
    EXPECT_NE(OdbcSandbox::readFile(record).find("\n" + line), std::string::npos);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows()[0].data(), chosen);

    DsnFormDialog dsnForm(main.window(), dialogs, refuse);
    ASSERT_TRUE(dsnForm.prepare("Sales", "Recorder", IniAccess::User));
    DriverFormDialog driverForm(main.window(), dialogs, refuse);
    ASSERT_TRUE(driverForm.prepare("Alpha"));
    for (QDialog* panel : {dsnForm.panel(), driverForm.panel()}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        showAndType(panel, {});
        // The same check runs on a DSN form and on a driver form.
        child<QPushButton>(panel, "addKeywordButton")->click();
        auto* view = child<QTableView>(panel, "view");
        // After Add Keyword, the focus sits inside the view, which means an editor is open on the
        // new row.
        ASSERT_TRUE(view->isAncestorOf(panel->focusWidget()));  // its editor
        QTest::keyClicks(panel->focusWidget(), "Port");
        // Return here ends the edit and does not press OK, which is why the panel must still be
        // open below.
        QTest::keyClick(panel->focusWidget(), Qt::Key_Return);
        QApplication::processEvents();  // the edit ends in a queued call
        EXPECT_EQ(endingOf(panel), Ending::StillOpen);
        const QAbstractItemModel* rows = view->model();
        // The typed keyword lands in the key column of the last row, the one just added.
        EXPECT_EQ(rows->index(rows->rowCount() - 1, 0).data(), "Port");
        panel->hide();
    }
}

TEST_F(QuillmarkKeyboard, QuitsAtOnceAndSilently) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> quit;
    };
    const Case cases[] = {
        {"Ctrl+Q",
         [](QWidget* window) { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); }},
        {"window closed", [](QWidget* window) { window->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A relay running, as after a driver's setup entry was used.
        AuthListener::handleAuthRequests();
        ASSERT_TRUE(AuthListener::running());
        bool asked = false;
        // Runs once MainWindow::run's event loop is going. It finds the shown main window,
        // activates it and quits it the way the case says.
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == "MainWindow" && window->isVisible()) {
                    showAndType(window, {});
                    asked = true;
                    c.quit(window);
                    return;
                }
            }
        });
        // Ends a loop the quit did not reach (a relay that waits for
        // nothing but its wake-up), so that a failure cannot hang.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(7); });
        // If the quit does not end the loop within 20 s, the guard exits with 7. Because 0 is
        // expected, a hang then fails the test instead of blocking it.
        guard.start(20000);
        // Anything the program prints on quitting fails the empty-output check.
        testing::internal::CaptureStdout();
        const int status = MainWindow::run(refuse);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(status, 0);
        // Without this, a run ended only by the guard could pass the checks that come before it.
        ASSERT_TRUE(asked);
        // Quitting must stop the relay too, not leave it running.
        EXPECT_FALSE(AuthListener::running());
    }
}

}  // namespace
