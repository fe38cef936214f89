/*
 * Loads and saves one data source's entries in the user or system odbc.ini. load reads the keys of
 * the original name, splitting out the description and hiding the Driver, Description and Setup
 * keys. save first writes everything in one installer transaction and, only when that fails, sends
 * the same entries to the privileged helper as a connection string. An edit removes the keys the
 * user dropped, and a rename removes the old section after the new one is written.
 */
#include "admin/DsnEditor.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "admin/OdbcListing.h"
#include "platform/AsciiCase.h"
#include "platform/DataSourceNames.h"
#include "platform/InstallerFacade.h"
#include "platform/OdbcPaths.h"
#include "platform/PrivilegedRequestContract.h"

namespace {

OdbcPaths::Scope scopeOf(IniAccess::Mode mode) {
    return mode == IniAccess::System ? OdbcPaths::Scope::System : OdbcPaths::Scope::User;
}

// Creates only the last folder level, with mode 0775 less the umask; if a parent is missing, mkdir
// fails and the save falls back to the helper.
bool ensureFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    return mkdir(folder.c_str(), 0775) == 0;
}

}  // namespace

bool isHiddenDsnKey(const std::string& key) {
    return equalsIgnoringAsciiCase(key, "Driver") || equalsIgnoringAsciiCase(key, "Description") ||
           equalsIgnoringAsciiCase(key, "Setup");
}

DsnEditor::DsnEditor(std::string originalName, std::string driver, IniAccess::Mode mode,
                     PrivilegedRequest::Sender sender)
    : originalName_(std::move(originalName)),
      driver_(std::move(driver)),
      ini_(mode),
      sender_(std::move(sender)) {}

bool DsnEditor::canSave(const std::string& name) {
    return !name.empty();
}

bool DsnEditor::replacesAnother(const std::string& name) const {
    // The source's own name in any letter case is never counted as another, so renaming "Sales" to
    // "SALES" asks nothing.
    if (!originalName_.empty() && equalsIgnoringAsciiCase(originalName_, name)) {
        return false;
    }
    std::string why;
    const auto file = odbc_listing::odbcIni(scopeOf(ini_.mode()), why);
    // An odbc.ini that is absent or unreadable counts as holding no name.
    return file != nullptr && DataSourceNames::holds(*file, name);
}

DsnEditor::Loaded DsnEditor::load() const {
    Loaded loaded;
    if (originalName_.empty()) {
        return loaded;
    }
    loaded.name = originalName_;
    const auto keys = odbc_listing::entries(scopeOf(ini_.mode()), originalName_);
    // An existing name with no keys at all is reported as missing rather than shown as an empty
    // form.
    if (keys.empty()) {
        loaded.missing = true;
        return loaded;
    }
    for (const auto& [key, value] : keys) {
        if (equalsIgnoringAsciiCase(key, "Description")) {
            loaded.description = value;  // each line of a key has the first one's value
        } else if (!isHiddenDsnKey(key)) {
            loaded.rows.push_back({key, value});
        }
    }
    return loaded;
}

bool DsnEditor::removeDroppedKeys(const std::string& name, const Rows& rows) const {
    // The file as it is before this save: the keys it adds are all kept.
    for (const auto& [key, value] : odbc_listing::entries(scopeOf(ini_.mode()), name)) {
        const bool kept = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
            return !row.empty() && equalsIgnoringAsciiCase(row[0], key);
        });
        // Hidden keys always stay, and the first failed removal ends the save as failed.
        if (!kept && !isHiddenDsnKey(key) && !ini_.removeKey(name, key, "odbc.ini")) {
            return false;
        }
    }
    return true;
}

bool DsnEditor::writeLocally(const std::string& name, const std::string& description,
                             const Rows& rows) const {
    InstallerFacade::Transaction action;
    // The transaction is committed only when every entry was written; on either failure the
    // transaction's failure text is kept in problem_ for the caller's alert.
    if (writeEntries(name, description, rows) && action.commit()) {
        return true;
    }
    problem_ = action.failure();
    return false;
}

bool DsnEditor::writeEntries(const std::string& name, const std::string& description,
                             const Rows& rows) const {
    if (!ensureFolder(OdbcPaths::current().odbcIniFolder(scopeOf(ini_.mode()))) ||
        !ini_.writeDsn(name, driver_) ||
        !ini_.write(name, "Description", description, "odbc.ini")) {
        return false;
    }
    for (const auto& row : rows) {
        // Rows with fewer than two cells are skipped rather than failing the save.
        if (row.size() >= 2 && !ini_.write(name, row[0], row[1], "odbc.ini")) {
            return false;
        }
    }
    if (originalName_.empty()) {
        return true;
    }
    // The same name in any case means an in-place edit, so keys missing from rows are removed; a
    // different name means a rename, so the old section goes.
    if (equalsIgnoringAsciiCase(originalName_, name)) {
        return removeDroppedKeys(name, rows);
    }
    return ini_.removeDsn(originalName_);
}

DsnEditor::Outcome DsnEditor::sendRequest(const std::string& name, const std::string& description,
                                          const Rows& rows) const {
    // The name and description lead the items, followed by each complete row; if no connection
    // string can be built from them, the result is TooLong and the helper is never contacted.
    PrivilegedRequest::Items items{{"DSN", name}, {"Description", description}};
    for (const auto& row : rows) {
        if (row.size() >= 2) {
            items.emplace_back(row[0], row[1]);
        }
    }
    const auto connection = PrivilegedRequest::connectionString(items);
    if (!connection) {
        return Outcome::TooLong;
    }
    const PrivilegedRequest request = PrivilegedRequest::configureDsn(
        *connection, originalName_, ini_.mode() == IniAccess::System,
        originalName_.empty() ? "Add" : "Configure", driver_,
        OdbcPaths::current().odbcIniFolder(scopeOf(ini_.mode())).string());
    // The reply is kept so that the form can show it in its alert.
    helperReply_ = request.send(sender_);
    return privileged_request::isOkReply(helperReply_) ? Outcome::Sent : Outcome::HelperRefused;
}

DsnEditor::Outcome DsnEditor::save(const std::string& name, const std::string& description,
                                   const Rows& rows) const {
    if (writeLocally(name, description, rows)) {
        return Outcome::Written;
    }
    return sendRequest(name, description, rows);
}
