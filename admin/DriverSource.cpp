/*
 * Builds the drivers pane's rows, name then library, from the driver listing. It also removes a
 * driver after the user confirms, reporting a read error or a failed removal through the pane's
 * dialogs.
 */
#include "admin/DriverSource.h"

#include "admin/DriverEditor.h"
#include "admin/IniAccess.h"
#include "admin/OdbcListing.h"

DriverSource::DriverSource(PaneDialogs& dialogs, PrivilegedRequest::Sender sender)
    : dialogs_(dialogs), sender_(std::move(sender)) {}

const DriverSource::Rows& DriverSource::load() {
    rows_.clear();
    std::string why;
    for (auto& entry : odbc_listing::drivers(why)) {
        rows_.push_back({std::move(entry.name), std::move(entry.library)});
    }
    // A read problem is alerted, but whatever rows were read are still returned.
    if (!why.empty()) {
        dialogs_.alert("Configuration Error",
                       IniAccess::withReason("The drivers cannot be read.", why));
    }
    return rows_;
}

bool DriverSource::removeDriver(size_t row) {
    if (row >= rows_.size() ||
        !dialogs_.confirm("Remove Driver", "Are you sure you want to remove the driver \"" +
                                               rows_[row][0] + "\"?")) {
        return false;
    }
    std::string problem;
    // Once confirmed, the answer is true even when the removal failed, so the pane is listed again
    // after the alert.
    if (!DriverEditor::remove(rows_[row][0], sender_, problem)) {
        dialogs_.alert("Configuration Error",
                       IniAccess::withReason(
                           "An error occurred while trying to configure the driver.", problem));
    }
    return true;
}
