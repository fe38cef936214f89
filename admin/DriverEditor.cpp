/*
 * Reads and writes one driver's section of odbcinst.ini for the driver form, looking in the user's
 * file before the system's. load fills Fields from the file holding the original name, keeping
 * Driver and Setup out of the keyword rows. save writes the fields under one installer transaction
 * and, if that fails, sends a privileged configure request. remove deletes a driver locally, then
 * asks the helper if its Driver value remains. problem_ and helperReply_ keep the last local
 * failure and helper reply for the form's alert.
 */
#include "admin/DriverEditor.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "platform/AsciiCase.h"
#include "platform/InstallerFacade.h"
#include "platform/OdbcPaths.h"
#include "platform/PrivilegedRequestContract.h"

namespace {

constexpr const char* kOdbcinst = "odbcinst.ini";
constexpr IniAccess::Mode kScopes[] = {IniAccess::User, IniAccess::System};

// Driver and Setup have fields of their own in the form, so they never appear as keyword rows and
// are never deleted as dropped keys.
bool isHiddenDriverKey(const std::string& key) {
    return equalsIgnoringAsciiCase(key, "Driver") || equalsIgnoringAsciiCase(key, "Setup");
}

std::filesystem::path folderOf(bool system) {
    return OdbcPaths::current().odbcinstIniFolder(system ? OdbcPaths::Scope::System
                                                         : OdbcPaths::Scope::User);
}

bool ensureFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // An existing folder or one just made; mkdir creates only the last level, so a missing parent
    // makes this fail.
    return std::filesystem::is_directory(folder, error) || mkdir(folder.c_str(), 0775) == 0;
}

// The mode of the file that holds the driver: the user's first.
IniAccess::Mode holder(const std::string& name) {
    // A user entry with an empty Driver value counts as absent, so the system file is taken.
    return IniAccess(IniAccess::User).valueOr(name, "Driver", kOdbcinst).empty() ? IniAccess::System
                                                                                 : IniAccess::User;
}

}  // namespace

DriverEditor::DriverEditor(std::string originalName, PrivilegedRequest::Sender sender)
    : originalName_(std::move(originalName)), sender_(std::move(sender)) {}

bool DriverEditor::canSave(const std::string& name, const std::string& driverPath) {
    return !name.empty() && !driverPath.empty();
}

bool DriverEditor::replacesAnother(const std::string& name) const {
    // A new name that differs only in case is the same entry and replaces nothing.
    if (!originalName_.empty() && equalsIgnoringAsciiCase(originalName_, name)) {
        return false;
    }
    return std::any_of(std::begin(kScopes), std::end(kScopes), [&](IniAccess::Mode mode) {
        const auto keys = IniAccess(mode).keys(name, kOdbcinst);
        // A section counts only with at least one key; a missing or empty one replaces nothing.
        return keys && !keys->empty();
    });
}

DriverEditor::Fields DriverEditor::load() const {
    Fields fields;
    if (originalName_.empty()) {
        return fields;
    }
    fields.name = originalName_;
    const IniAccess ini(holder(originalName_));
    fields.system = ini.mode() == IniAccess::System;
    fields.driverPath = ini.valueOr(originalName_, "Driver", kOdbcinst);
    // An existing driver with a Driver path keeps its scope; the form disables the scope choice.
    fields.locationFixed = !fields.driverPath.empty();
    fields.setupPath = ini.valueOr(originalName_, "Setup", kOdbcinst);
    const auto keys = ini.keys(originalName_, kOdbcinst);
    // With no keys, the name and paths are still returned so the form can show them, and missing
    // lets it warn.
    if (!keys || keys->empty()) {
        fields.missing = true;
        return fields;
    }
    for (const std::string& key : *keys) {
        if (!isHiddenDriverKey(key)) {
            fields.rows.push_back({key, ini.valueOr(originalName_, key, kOdbcinst)});
        }
    }
    return fields;
}

bool DriverEditor::removeDroppedKeys(const Fields& fields, const IniAccess& ini) const {
    const auto keys = ini.keys(fields.name, kOdbcinst);
    if (!keys) {
        return false;
    }
    for (const std::string& key : *keys) {
        // Example: file keys Driver, Setup, Host and Port, with rows holding Host only: Port is
        // removed, Host is kept, and Driver and Setup are never touched.
        const bool kept = std::any_of(fields.rows.begin(), fields.rows.end(), [&](const auto& row) {
            return !row.empty() && equalsIgnoringAsciiCase(row[0], key);
        });
        if (!kept && !isHiddenDriverKey(key) && !ini.removeKey(fields.name, key, kOdbcinst)) {
            return false;
        }
    }
    return true;
}

bool DriverEditor::writeLocally(const Fields& fields, const IniAccess& ini) const {
    InstallerFacade::Transaction action;
    if (writeEntries(fields, ini) && action.commit()) {
        return true;
    }
    problem_ = action.failure();
    return false;
}

bool DriverEditor::writeEntries(const Fields& fields, const IniAccess& ini) const {
    // Order: folder, the ODBC Drivers list, Driver, Setup, then each row; the first failed write
    // stops the rest and leaves the transaction uncommitted.
    if (!ensureFolder(folderOf(fields.system)) ||
        !ini.write("ODBC Drivers", fields.name, "Installed", kOdbcinst) ||
        !ini.write(fields.name, "Driver", fields.driverPath, kOdbcinst) ||
        !ini.write(fields.name, "Setup", fields.setupPath, kOdbcinst)) {
        return false;
    }
    for (const auto& row : fields.rows) {
        // Rows with fewer than two cells are skipped rather than written.
        if (row.size() >= 2 && !ini.write(fields.name, row[0], row[1], kOdbcinst)) {
            return false;
        }
    }
    if (originalName_.empty()) {
        return true;
    }
    if (equalsIgnoringAsciiCase(originalName_, fields.name)) {
        return removeDroppedKeys(fields, ini);
    }
    // On a rename the new section is already written, so the old one is removed only once its
    // replacement exists.
    return ini.removeDriver(originalName_);
}

DriverEditor::Outcome DriverEditor::save(const Fields& fields) const {
    const IniAccess ini(fields.system ? IniAccess::System : IniAccess::User);
    if (writeLocally(fields, ini)) {
        return Outcome::Written;
    }
    // The helper gets the name, both paths and the target folder, with Add for a new driver and
    // Configure otherwise; the keyword rows are not part of the request.
    const PrivilegedRequest request = PrivilegedRequest::configureDriver(
        fields.name, originalName_, fields.system, originalName_.empty() ? "Add" : "Configure",
        fields.driverPath, fields.setupPath, folderOf(fields.system).string());
    helperReply_ = request.send(sender_);
    return privileged_request::isOkReply(helperReply_) ? Outcome::Sent : Outcome::HelperRefused;
}

bool DriverEditor::remove(const std::string& name, const PrivilegedRequest::Sender& sender,
                          std::string& problem) {
    const IniAccess ini(holder(name));
    {
        InstallerFacade::Transaction action;
        // problem is filled when removal or commit fails, but the Driver check below decides the
        // answer either way.
        if (!ini.removeDriver(name) || !action.commit()) {
            problem = action.failure();
        }
    }
    // The holder was chosen before the removal; an empty Driver value there means the driver is
    // gone, and no helper request is needed.
    if (ini.valueOr(name, "Driver", kOdbcinst).empty()) {
        return true;
    }
    return privileged_request::isOkReply(
        PrivilegedRequest::configureDriver(name, "", ini.mode() == IniAccess::System, "Remove", "",
                                           "", "")
            .send(sender));
}
