/*
 * Runs the window-modal driver form. prepare loads the DriverForm UI file, binds its widgets by
 * name, wires their signals and, for an existing driver, fills the fields from a DriverEditor;
 * exec then shows it. The keyword table edits rows_. OK gathers the fields and rows into
 * DriverEditor::Fields, asks before replacing another driver, and saves through the editor, which
 * may fall back to the privileged helper. connectActions depends on bindOutlets having set every
 * widget pointer, and prepare has to succeed before exec shows anything.
 */
#include "admin/DriverFormDialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "admin/PaneDialogs.h"
#include "admin/UiFile.h"
#include "platform/OdbcPaths.h"
#include "platform/SystemLog.h"

namespace {
constexpr const char* kNibError = "Error loading nib for driver form";
}

DriverFormDialog::DriverFormDialog(QWidget* parentWindow, PaneDialogs& dialogs,
                                   PrivilegedRequest::Sender sender)
    : parentWindow_(parentWindow),
      dialogs_(dialogs),
      sender_(std::move(sender)),
      rows_({QStringLiteral("Keyword"), QStringLiteral("Value")}, QString(), true) {}

DriverFormDialog::~DriverFormDialog() = default;

void DriverFormDialog::bindOutlets() {
    // prepare catches UiFile::MissingOutlet from these lookups, so one missing widget name stops
    // the whole form.
    driverPanel_ = UiFile::rootAs<QDialog>(root_, "driverPanel");
    nameField_ = UiFile::outlet<QLineEdit>(driverPanel_, "nameField");
    driverPathField_ = UiFile::outlet<QLineEdit>(driverPanel_, "driverPathField");
    setupPathField_ = UiFile::outlet<QLineEdit>(driverPanel_, "setupPathField");
    systemRadio_ = UiFile::outlet<QRadioButton>(driverPanel_, "systemRadio");
    userRadio_ = UiFile::outlet<QRadioButton>(driverPanel_, "userRadio");
    view_ = UiFile::outlet<QTableView>(driverPanel_, "view");
    okButton_ = UiFile::outlet<QPushButton>(driverPanel_, "okButton");
    cancelButton_ = UiFile::outlet<QPushButton>(driverPanel_, "cancelButton");
    addKeywordButton_ = UiFile::outlet<QPushButton>(driverPanel_, "addKeywordButton");
    removeKeywordButton_ = UiFile::outlet<QPushButton>(driverPanel_, "removeKeywordButton");
    libraryButton_ = UiFile::outlet<QPushButton>(driverPanel_, "libraryButton");
    setupButton_ = UiFile::outlet<QPushButton>(driverPanel_, "setupButton");
}

void DriverFormDialog::connectActions() {
    // Parented to the dialog, so it goes with the panel; the ids let onOK read the scope through
    // checkedId.
    modeRadioGroup_ = new QButtonGroup(driverPanel_);
    modeRadioGroup_->addButton(systemRadio_, kSystemId);
    modeRadioGroup_->addButton(userRadio_, kUserId);
    view_->setModel(&rows_);
    UiFile::fitColumns(view_);
    // Remove is enabled only while a row is selected; the same check runs on selection changes,
    // after each removal and once at the end for the starting state.
    const auto updateRemove = [this] {
        removeKeywordButton_->setEnabled(view_->selectionModel()->hasSelection());
    };
    connect(nameField_, &QLineEdit::textChanged, this, [this] { checkRequiredFields(); });
    connect(driverPathField_, &QLineEdit::textChanged, this, [this] { checkRequiredFields(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { onOK(); });
    // Cancel rejects at once and writes nothing.
    connect(cancelButton_, &QPushButton::clicked, driverPanel_, &QDialog::reject);
    connect(addKeywordButton_, &QPushButton::clicked, this,
            [this] { UiFile::addKeywordRow(view_, rows_); });
    connect(removeKeywordButton_, &QPushButton::clicked, this, [this, updateRemove] {
        rows_.removeRowAt(view_->currentIndex().row());
        updateRemove();
    });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, updateRemove);
    connect(libraryButton_, &QPushButton::clicked, this,
            [this] { chooseInto(driverPathField_, "Choose a driver file."); });
    connect(setupButton_, &QPushButton::clicked, this,
            [this] { chooseInto(setupPathField_, "Choose a setup file."); });
    updateRemove();
}

bool DriverFormDialog::prepare(const std::string& driverName) {
    // A null root means the UI file could not be loaded, and nothing is shown.
    root_ = UiFile::load(QStringLiteral("DriverForm"), kNibError, parentWindow_);
    if (!root_) {
        return false;
    }
    try {
        bindOutlets();
    } catch (const UiFile::MissingOutlet&) {
        SystemLog::error(kNibError);
        // Dropping the root leaves prepare false, so the caller does not run the form.
        root_.reset();
        return false;
    }
    driverPanel_->setWindowModality(Qt::WindowModal);
    connectActions();
    // An empty driverName means a new driver: the editor is still made for OK, but no fields are
    // loaded.
    editor_ = std::make_unique<DriverEditor>(driverName, sender_);
    if (!driverName.empty()) {
        const DriverEditor::Fields fields = editor_->load();
        nameField_->setText(QString::fromStdString(fields.name));
        (fields.system ? systemRadio_ : userRadio_)->setChecked(true);
        systemRadio_->setEnabled(!fields.locationFixed);
        userRadio_->setEnabled(!fields.locationFixed);
        driverPathField_->setText(QString::fromStdString(fields.driverPath));
        setupPathField_->setText(QString::fromStdString(fields.setupPath));
        // A section without keys gets a warning, but the form still opens with the name and paths.
        if (fields.missing) {
            dialogs_.alert("Configuration Error",
                           "An error occurred while trying to configure the driver.");
        } else {
            rows_.setRows(fields.rows);
        }
    }
    // Sets OK's starting state: a new driver, with both fields empty, starts with OK disabled.
    checkRequiredFields();
    return true;
}

void DriverFormDialog::exec() {
    if (driverPanel_ != nullptr) {
        driverPanel_->exec();
    }
}

void DriverFormDialog::checkRequiredFields() {
    okButton_->setEnabled(DriverEditor::canSave(nameField_->text().toStdString(),
                                                driverPathField_->text().toStdString()));
}

void DriverFormDialog::chooseInto(QLineEdit* field, const char* title) {
    // Opens in the driver folder; a cancelled choice returns an empty path and leaves the field as
    // it was.
    const QString path =
        QFileDialog::getOpenFileName(driverPanel_, QString::fromUtf8(title),
                                     QString::fromStdString(OdbcPaths::driverFolder().string()));
    if (!path.isEmpty()) {
        field->setText(path);
    }
}

void DriverFormDialog::onOK() {
    // Checked again here, so OK cannot save while a required field is empty.
    if (!okButton_->isEnabled()) {
        return;
    }
    DriverEditor::Fields fields;
    fields.name = nameField_->text().toStdString();
    fields.driverPath = driverPathField_->text().toStdString();
    fields.setupPath = setupPathField_->text().toStdString();
    // Anything but the system id, including no checked button (-1), saves into the user's file.
    fields.system = modeRadioGroup_->checkedId() == kSystemId;
    fields.rows = rows_.rows();
    // Declined, the form stays open with what was typed.
    if (editor_->replacesAnother(fields.name) &&
        !dialogs_.confirm("Driver Configuration",
                          fields.name + " is already an installed driver. Replace it?")) {
        return;
    }
    // Written and Sent both count as done and close the form below.
    if (editor_->save(fields) == DriverEditor::Outcome::HelperRefused) {
        dialogs_.alert(
            "Configuration Error",
            IniAccess::withHelperReason("An error occurred while trying to configure the driver.",
                                        editor_->problem(), fields.system, editor_->helperReply()));
        return;  // nothing saved: the form stays open with what was typed
    }
    driverPanel_->accept();
}
