/*
 * Builds and runs the main window from the "MainWindow" UI file: three table panes for user
 * sources, system sources and drivers, plus tracing controls. Each pane's Add, Configure and
 * Remove buttons, double-click, Return and Delete go to the controller's sources. Every change
 * that reports success lists the pane again and keeps the selected row by name. Dialogs the
 * controller needs (confirmations, alerts, the driver list and the DSN form) are shown here over
 * the root widget. After the window is shown, a repair of a legacy user odbc.ini may run.
 */
#include "admin/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>

#include "admin/AuthListener.h"
#include "admin/DriverFormDialog.h"
#include "admin/DriverListDialog.h"
#include "admin/DsnFormDialog.h"
#include "admin/UiFile.h"
#include "platform/OdbcPaths.h"
#include "platform/SystemLog.h"

namespace {

constexpr const char* kNibError = "Error loading nib for main window";

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

MainWindow::MainWindow(PrivilegedRequest::Sender sender) : controller_(*this, std::move(sender)) {}

MainWindow::~MainWindow() = default;

// Returns 1 when the UI file or any outlet is missing; otherwise returns the event loop's exit
// status, after the listener thread has stopped.
int MainWindow::run(PrivilegedRequest::Sender sender) {
    MainWindow window(std::move(sender));
    if (!window.load()) {
        return 1;
    }
    window.window()->show();
    window.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    // The relay thread, when a setup entry started it, ends before the process.
    AuthListener::stopAndWait();
    return status;
}

bool MainWindow::load() {
    root_ = UiFile::load(QStringLiteral("MainWindow"), kNibError);
    if (!root_) {
        return false;
    }
    // Any outlet missing from the panes or the tracing controls aborts the whole load; the
    // connections below are made only once every widget is known.
    try {
        panes_ = UiFile::outlet<QTabWidget>(root_.get(), "panes");
        bindPane(user_, "userDSN", {"Name", "Description", "Driver"});
        bindPane(system_, "systemDSN", {"Name", "Description", "Driver"});
        bindPane(drivers_, "drivers", {"Name", "Driver"});
        bindTracing();
    } catch (const UiFile::MissingOutlet&) {
        SystemLog::error(kNibError);
        root_.reset();
        return false;
    }
    connectDsnPane(user_, controller_.userDSN());
    connectDsnPane(system_, controller_.systemDSN());
    connectDriverPane();
    // Platforms with a Windows-like key scheme bind nothing to Quit.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty()) {
        quitKeys = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    }
    // Parented to the root widget, so the shortcut lives as long as the window.
    auto* quit = new QShortcut(root_.get());
    quit->setKeys(quitKeys);
    connect(quit, &QShortcut::activated, this, [] { QApplication::quit(); });
    // Ctrl+PgDn and Ctrl+PgUp turn the panes wherever the focus is (a
    // listing would page with them), as Ctrl+Tab does.
    for (const auto& [key, step] :
         {std::pair{Qt::Key_PageDown, 1}, std::pair{Qt::Key_PageUp, -1}}) {
        auto* turn = new QShortcut(QKeySequence(Qt::CTRL | key), root_.get());
        connect(turn, &QShortcut::activated, this, [this, step] {
            const int count = panes_->count();
            // Adding count before the modulo keeps the index non-negative: with 3 panes and the
            // first one current, PgUp gives (0 - 1 + 3) % 3 = 2, the last pane.
            panes_->setCurrentIndex((panes_->currentIndex() + step + count) % count);
        });
    }
    // Called before the rows and tracing settings are shown; reloadAll repeats the same sequence.
    controller_.awakeFromNib();
    showDsnRows();
    showDriverRows();
    showTracing();
    return true;
}

void MainWindow::bindPane(Pane& pane, const char* prefix, QStringList headers) {
    const std::string name(prefix);
    // Outlet names join the prefix and a role, so "userDSN" needs "userDSNView",
    // "userDSNAddButton", "userDSNConfigButton" and "userDSNRemoveButton".
    pane.view = UiFile::outlet<QTableView>(root_.get(), (name + "View").c_str());
    pane.addButton = UiFile::outlet<QPushButton>(root_.get(), (name + "AddButton").c_str());
    pane.configButton = UiFile::outlet<QPushButton>(root_.get(), (name + "ConfigButton").c_str());
    pane.removeButton = UiFile::outlet<QPushButton>(root_.get(), (name + "RemoveButton").c_str());
    pane.model = std::make_unique<RowsModel>(std::move(headers), QStringLiteral("(NULL)"), false);
    pane.view->setModel(pane.model.get());
    UiFile::fitColumns(pane.view);
    // Sized to their texts once (showRows); after that the user's, and the
    // rows their first one's height.
    pane.view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The filter supplies Return, Enter and Delete on the list, and selection on keyboard focus;
    // see eventFilter.
    pane.view->installEventFilter(this);
    QObject::connect(pane.view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [&pane] { updateButtons(pane); });
    // Configure and Remove start disabled unless a selection already exists.
    updateButtons(pane);
}

void MainWindow::bindTracing() {
    QWidget* root = root_.get();
    enableTracing_ = UiFile::outlet<QCheckBox>(root, "enableTracing");
    logFileLabel_ = UiFile::outlet<QLabel>(root, "logFileLabel");
    traceLibraryLabel_ = UiFile::outlet<QLabel>(root, "traceLibraryLabel");
    logFileField_ = UiFile::outlet<QLineEdit>(root, "logFileField");
    traceLibraryField_ = UiFile::outlet<QLineEdit>(root, "traceLibraryField");
    logFileButton_ = UiFile::outlet<QPushButton>(root, "logFileButton");
    traceLibraryButton_ = UiFile::outlet<QPushButton>(root, "traceLibraryButton");
    applyButton_ = UiFile::outlet<QPushButton>(root, "applyButton");
    connect(enableTracing_, &QCheckBox::toggled, this, [this] { toggleFields(); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { applyTracing(); });
    // The chosen path only fills the field; it takes effect when Apply is pressed.
    connect(logFileButton_, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(root_.get(), QStringLiteral("Choose a trace file."),
                                         qtext(OdbcPaths::currentHome().string()));
        if (!path.isEmpty()) {
            logFileField_->setText(path);
        }
    });
    connect(traceLibraryButton_, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(root_.get(), QStringLiteral("Choose a library file."),
                                         qtext(OdbcPaths::driverFolder().string()));
        if (!path.isEmpty()) {
            traceLibraryField_->setText(path);
        }
    });
}

void MainWindow::connectDsnPane(Pane& pane, DataSource& source) {
    // Lists again only on a true answer, so a cancelled or failed action leaves the pane and its
    // selection untouched.
    const auto listAgainIf = [this](bool changed) {
        if (changed) {
            controller_.reloadDSNs();
            showDsnRows();
        }
    };
    // Configure and Remove act on the selected row, and only with one.
    const auto onRow = [&pane, listAgainIf](auto action) {
        // The stored closure keeps the pane reference and copies of the helpers, because
        // pane.configure and pane.remove run it later.
        return [&pane, listAgainIf, action] {
            const std::optional<size_t> row = selectedRow(pane);
            // Short-circuits: without a selected row, the action is never called.
            listAgainIf(row && action(*row));
        };
    };
    connect(pane.addButton, &QPushButton::clicked, this,
            [&source, listAgainIf] { listAgainIf(source.addDSN()); });
    pane.configure = onRow([&source](size_t row) { return source.configureDSN(row); });
    pane.remove = onRow([&source](size_t row) { return source.removeDSN(row); });
    connectRowActions(pane);
}

void MainWindow::connectRowActions(Pane& pane) {
    // The Configure button and a double-click share pane.configure, so both follow the
    // selected-row rule.
    connect(pane.configButton, &QPushButton::clicked, this, [&pane] { pane.configure(); });
    connect(pane.view, &QTableView::doubleClicked, this, [&pane] { pane.configure(); });
    connect(pane.removeButton, &QPushButton::clicked, this, [&pane] { pane.remove(); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus from a mouse click is left alone, since the click selects its own row; only
        // keyboard-driven focus selects.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason) {
            selectOnFocus(watched);
        }
    }
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    for (Pane* pane : {&user_, &system_, &drivers_}) {
        if (watched != pane->view) {
            continue;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // The keypad flag is dropped so that Enter on the number pad counts; with any other
        // modifier or no selection, the key passes through to the view.
        if (modifiers == Qt::NoModifier && selectedRow(*pane)) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                pane->configure();
                // Returning true consumes the key, so the view does not act on it as well.
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                pane->remove();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainWindow::selectOnFocus(const QObject* watched) {
    for (const Pane* pane : {&user_, &system_, &drivers_}) {
        // A list reached from the keyboard with nothing selected selects
        // its current row, so that Return and Delete have one to act on.
        if (watched == pane->view && !pane->view->selectionModel()->hasSelection() &&
            pane->model->rowCount() > 0) {
            const QModelIndex current = pane->view->currentIndex();
            // Falls back to row 0 when the view has no current index.
            selectRow(*pane, current.isValid() ? current.row() : 0);
        }
    }
}

void MainWindow::connectDriverPane() {
    // The drivers are read again after the form closes, whether it saved or was cancelled.
    const auto runForm = [this](const std::string& name) {
        DriverFormDialog form(root_.get(), *this, controller_.sender());
        if (form.prepare(name)) {
            form.exec();
        }
        controller_.drivers().load();
        showDriverRows();
    };
    // Add passes an empty name to the form.
    connect(drivers_.addButton, &QPushButton::clicked, this, [runForm] { runForm(""); });
    drivers_.configure = [this, runForm] {
        if (const auto row = selectedRow(drivers_)) {
            // Column 0 of the controller's driver rows is the driver name.
            runForm(controller_.drivers().rows()[*row][0]);
        }
    };
    drivers_.remove = [this] {
        const auto row = selectedRow(drivers_);
        // Lists again only when removeDriver says so, which it does once the user has confirmed.
        if (row && controller_.drivers().removeDriver(*row)) {
            controller_.drivers().load();
            showDriverRows();
        }
    };
    connectRowActions(drivers_);
}

void MainWindow::selectRow(const Pane& pane, int row) {
    // ClearAndSelect with Rows makes this row the only selection and the current index, so
    // selectedRow then returns it.
    pane.view->selectionModel()->setCurrentIndex(
        pane.model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::optional<size_t> MainWindow::selectedRow(const Pane& pane) {
    const QModelIndexList rows = pane.view->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    // When several rows are selected, the first in the list is used.
    return static_cast<size_t>(rows.first().row());
}

void MainWindow::updateButtons(const Pane& pane) {
    const bool selected = pane.view->selectionModel()->hasSelection();
    pane.configButton->setEnabled(selected);
    pane.removeButton->setEnabled(selected);
}

void MainWindow::showRows(Pane& pane, const RowsModel::Rows& rows) {
    // Listing again resets the model: the row that was selected, found by
    // its name, is selected again.
    const std::optional<size_t> before = selectedRow(pane);
    std::optional<std::string> kept;
    // The old index is checked against the model's rows before they are replaced, and its first
    // cell is remembered as the name to find again.
    if (before && *before < pane.model->rows().size() && !pane.model->rows()[*before].empty()) {
        kept = pane.model->rows()[*before][0];
    }
    pane.model->setRows(rows);
    for (size_t row = 0; kept && row < rows.size(); ++row) {
        // The match is on the exact, case-sensitive first cell; when that name is gone, nothing is
        // selected and the buttons are disabled.
        if (!rows[row].empty() && rows[row][0] == *kept) {
            selectRow(pane, static_cast<int>(row));
            break;
        }
    }
    // Runs only on the first non-empty listing, so later listings keep the column widths the user
    // dragged.
    if (!pane.sized && !rows.empty()) {
        pane.view->resizeColumnsToContents();
        // Every row is one line: all as high as the first one sized to its
        // text, rather than thousands measured at each layout.
        pane.view->resizeRowToContents(0);
        QHeaderView* rowsHeader = pane.view->verticalHeader();
        // Copying row 0's height as the default and fixing the mode make every row that height
        // without measuring each one.
        rowsHeader->setDefaultSectionSize(rowsHeader->sectionSize(0));
        rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
        pane.sized = true;
    }
    updateButtons(pane);
}

void MainWindow::showDsnRows() {
    showRows(user_, controller_.userDSN().rows());
    showRows(system_, controller_.systemDSN().rows());
}

void MainWindow::showDriverRows() {
    showRows(drivers_, controller_.drivers().rows());
}

void MainWindow::showTracing() {
    const TracingSettings& settings = controller_.tracing();
    enableTracing_->setChecked(settings.enabled);
    logFileField_->setText(qtext(settings.traceFile));
    traceLibraryField_->setText(qtext(settings.traceLibrary));
    // Sets the fields' enabled state to match the loaded checkbox.
    toggleFields();
}

void MainWindow::toggleFields() {
    const bool on = enableTracing_->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{logFileLabel_, traceLibraryLabel_, logFileField_,
                                         traceLibraryField_, logFileButton_, traceLibraryButton_}) {
        control->setEnabled(on);
    }
}

void MainWindow::applyTracing() {
    TracingSettings& settings = controller_.tracing();
    settings.enabled = enableTracing_->isChecked();
    settings.traceFile = logFileField_->text().toStdString();
    settings.traceLibrary = traceLibraryField_->text().toStdString();
    // Settings are copied from the controls only here; edits made without Apply are overwritten by
    // the next showTracing.
    settings.apply();
}

// Runs the same load sequence again for a window that is already built.
void MainWindow::reloadAll() {
    controller_.awakeFromNib();
    showDsnRows();
    showDriverRows();
    showTracing();
}

void MainWindow::applicationDidFinishLaunching() {
    const IniRepair::Ui ui{[this](const std::string& title, const std::string& message) {
                               // No standard buttons: Fix is added as the default, and any way of
                               // closing other than Fix answers false, because clickedButton is
                               // then not the Fix button.
                               QMessageBox box(QMessageBox::Information, qtext(title),
                                               qtext(message), QMessageBox::NoButton, root_.get());
                               QPushButton* fix =
                                   box.addButton(QStringLiteral("Fix"), QMessageBox::AcceptRole);
                               box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
                               box.setDefaultButton(fix);
                               box.exec();
                               return box.clickedButton() == fix;
                           },
                           [this](const std::string& title, const std::string& message) {
                               QMessageBox::warning(root_.get(), qtext(title), qtext(message));
                           }};
    // Any result but NothingToDo lists the sources again, including a cancel or a failure.
    if (controller_.repairUserIni(ui) != IniRepair::Result::NothingToDo) {
        showDsnRows();
    }
}

bool MainWindow::confirm(const std::string& title, const std::string& message) {
    // Only OK answers true; Cancel or closing the box answers false.
    return QMessageBox::question(root_.get(), qtext(title), qtext(message),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void MainWindow::alert(const std::string& title, const std::string& message) {
    QMessageBox::warning(root_.get(), qtext(title), qtext(message));
}

std::optional<std::string> MainWindow::pickDriver() {
    return runDriverList(root_.get());
}

void MainWindow::runDsnForm(const std::string& dsn, const std::string& driver,
                            IniAccess::Mode mode) {
    DsnFormDialog form(root_.get(), *this, controller_.sender());
    if (form.prepare(dsn, driver, mode)) {
        form.exec();
    }
}

// The root widget, or null when loading failed.
void* MainWindow::windowHandle() {
    return root_.get();
}
