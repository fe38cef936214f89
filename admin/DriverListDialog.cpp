/*
 * Shows a modal list of installed driver names and reports the one accepted. prepare loads the
 * "DriverList" UI file, finds its panel, table and buttons, fills a one-column model from the
 * driver listing and ties the selection to the OK button. exec runs the panel and then asks
 * chosen, which reads the selected row back from the model. runDriverList joins the two for
 * callers that only want a name.
 */
#include "admin/DriverListDialog.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include "admin/OdbcListing.h"
#include "admin/UiFile.h"
#include "platform/SystemLog.h"

namespace {
constexpr const char* kNibError = "Error loading nib for driver list";
}

DriverListDialog::DriverListDialog(QWidget* parentWindow)
    : parentWindow_(parentWindow),
      rows_({QStringLiteral("Name")}, QStringLiteral("(NULL)"), false) {}

DriverListDialog::~DriverListDialog() = default;

bool DriverListDialog::prepare() {
    root_ = UiFile::load(QStringLiteral("DriverList"), kNibError, parentWindow_);
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    try {
        panel_ = UiFile::rootAs<QDialog>(root_, "driverPanel");
        view_ = UiFile::outlet<QTableView>(panel_, "view");
        okButton = UiFile::outlet<QPushButton>(panel_, "okButton");
        cancelButton = UiFile::outlet<QPushButton>(panel_, "cancelButton");
    } catch (const UiFile::MissingOutlet&) {
        // The error is logged here only when the file itself loaded, and panel_ is cleared so that
        // exec and chosen later answer nothing.
        if (root_) {
            SystemLog::error(kNibError);
        }
        root_.reset();
        panel_ = nullptr;
        return false;
    }
    RowsModel::Rows names;
    std::string unread;
    for (auto& entry : odbc_listing::drivers(unread)) {
        names.push_back({std::move(entry.name)});
    }
    rows_.setRows(names);
    view_->setModel(&rows_);
    panel_->setWindowModality(Qt::WindowModal);
    // The OK button's state and the double-click both test the live selection, so OK is disabled
    // and a double-click is ignored while no row is selected.
    const auto selected = [this] { return view_->selectionModel()->hasSelection(); };
    QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, okButton,
                     [okButton, selected] { okButton->setEnabled(selected()); });
    QObject::connect(okButton, &QPushButton::clicked, panel_, &QDialog::accept);
    QObject::connect(view_, &QTableView::doubleClicked, panel_, [this, selected] {
        if (selected()) {
            panel_->accept();
        }
    });
    QObject::connect(cancelButton, &QPushButton::clicked, panel_, &QDialog::reject);
    // With an empty driver list there is no row to select, so OK starts disabled and only Cancel
    // closes the panel.
    view_->selectRow(0);
    okButton->setEnabled(selected());
    view_->setFocus();
    return true;
}

std::optional<std::string> DriverListDialog::chosen() const {
    if (panel_ == nullptr || panel_->result() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QModelIndexList picked = view_->selectionModel()->selectedRows();
    if (picked.isEmpty()) {
        return std::nullopt;
    }
    // The first selected row indexes the model's rows, whose single column is the driver name.
    return rows_.rows()[static_cast<size_t>(picked.first().row())][0];
}

std::optional<std::string> DriverListDialog::exec() {
    if (panel_ == nullptr) {
        return std::nullopt;
    }
    panel_->exec();
    return chosen();
}

std::optional<std::string> runDriverList(QWidget* parentWindow) {
    DriverListDialog picker(parentWindow);
    return picker.prepare() ? picker.exec() : std::nullopt;
}
