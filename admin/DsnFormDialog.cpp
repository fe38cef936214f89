/*
 * Runs the form that adds or configures one data source. prepare loads the "DSNForm" UI file,
 * wires its fields and buttons, and fills them from a DsnEditor. The OK handler asks that editor
 * whether the name collides, saves through it, and closes the panel only when something was
 * written locally or the helper accepted. The keyword table is an editable two-column model whose
 * rows go to the editor as they stand.
 */
#include "admin/DsnFormDialog.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "admin/PaneDialogs.h"
#include "admin/UiFile.h"
#include "platform/SystemLog.h"

namespace {
constexpr const char* kNibError = "Error loading nib for DSN form";
}

DsnFormDialog::DsnFormDialog(QWidget* parentWindow, PaneDialogs& dialogs,
                             PrivilegedRequest::Sender sender)
    : parentWindow_(parentWindow),
      dialogs_(dialogs),
      sender_(std::move(sender)),
      rows_({QStringLiteral("Keyword"), QStringLiteral("Value")}, QString(), true) {}

DsnFormDialog::~DsnFormDialog() = default;

bool DsnFormDialog::prepare(const std::string& dsn, const std::string& driver,
                            IniAccess::Mode mode) {
    root_ = UiFile::load(QStringLiteral("DSNForm"), kNibError, parentWindow_);
    // A file that fails to load returns before any outlet is looked up; a missing outlet after
    // that is logged and the loaded root is dropped.
    if (!root_) {
        return false;
    }
    try {
        dsnPanel_ = UiFile::rootAs<QDialog>(root_, "dsnPanel");
        dsnField_ = UiFile::outlet<QLineEdit>(dsnPanel_, "dsnField");
        descriptionField_ = UiFile::outlet<QLineEdit>(dsnPanel_, "descriptionField");
        view_ = UiFile::outlet<QTableView>(dsnPanel_, "view");
        okButton_ = UiFile::outlet<QPushButton>(dsnPanel_, "okButton");
        cancelButton_ = UiFile::outlet<QPushButton>(dsnPanel_, "cancelButton");
        addKeywordButton_ = UiFile::outlet<QPushButton>(dsnPanel_, "addKeywordButton");
        removeKeywordButton_ = UiFile::outlet<QPushButton>(dsnPanel_, "removeKeywordButton");
    } catch (const UiFile::MissingOutlet&) {
        SystemLog::error(kNibError);
        root_.reset();
        return false;
    }
    dsnPanel_->setWindowModality(Qt::WindowModal);
    view_->setModel(&rows_);
    UiFile::fitColumns(view_);
    connect(dsnField_, &QLineEdit::textChanged, this, [this] { checkRequiredFields(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { onOK(); });
    connect(cancelButton_, &QPushButton::clicked, dsnPanel_, &QDialog::reject);
    connect(addKeywordButton_, &QPushButton::clicked, this,
            [this] { UiFile::addKeywordRow(view_, rows_); });
    connect(removeKeywordButton_, &QPushButton::clicked, this, [this] {
        rows_.removeRowAt(view_->currentIndex().row());
        updateRemoveButton();
    });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateRemoveButton(); });

    // The editor is created only after the widgets exist, because its loaded name, description and
    // rows go straight into them.
    editor_ = std::make_unique<DsnEditor>(dsn, driver, mode, sender_);
    const DsnEditor::Loaded loaded = editor_->load();
    // A missing source still opens the form, with empty fields, after the alert.
    if (loaded.missing) {
        dialogs_.alert("Configuration Error",
                       "An error occurred while trying to configure the DSN.");
    } else {
        dsnField_->setText(QString::fromStdString(loaded.name));
        descriptionField_->setText(QString::fromStdString(loaded.description));
        rows_.setRows(loaded.rows);
    }
    // Run after filling, so that OK reflects the loaded name and Remove reflects the current
    // selection.
    checkRequiredFields();
    updateRemoveButton();
    return true;
}

void DsnFormDialog::exec() {
    if (dsnPanel_ != nullptr) {
        dsnPanel_->exec();
    }
}

void DsnFormDialog::checkRequiredFields() {
    okButton_->setEnabled(DsnEditor::canSave(dsnField_->text().toStdString()));
}

void DsnFormDialog::updateRemoveButton() {
    removeKeywordButton_->setEnabled(view_->selectionModel()->hasSelection());
}

void DsnFormDialog::onOK() {
    // The guard refuses a save while the name is empty, even if this handler is reached with OK
    // disabled.
    if (!okButton_->isEnabled()) {
        return;
    }
    const std::string name = dsnField_->text().toStdString();
    // Declined, the form stays open with what was typed.
    if (editor_->replacesAnother(name) &&
        !dialogs_.confirm("DSN Configuration",
                          name + " is already a data source name. Overwrite?")) {
        return;
    }
    // Written and Sent both count as saved; only TooLong and HelperRefused keep the form open.
    const DsnEditor::Outcome outcome =
        editor_->save(name, descriptionField_->text().toStdString(), rows_.rows());
    // The flag passed to withHelperReason is true only when the helper refused a system-scope
    // save.
    if (outcome == DsnEditor::Outcome::TooLong || outcome == DsnEditor::Outcome::HelperRefused) {
        dialogs_.alert(
            "Configuration Error",
            IniAccess::withHelperReason("An error occurred while trying to configure the DSN.",
                                        editor_->problem(),
                                        outcome == DsnEditor::Outcome::HelperRefused &&
                                            editor_->mode() == IniAccess::System,
                                        editor_->helperReply()));
        return;  // nothing saved: the form stays open with what was typed
    }
    dsnPanel_->accept();
}
