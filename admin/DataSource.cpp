/*
 * Backs one DSN pane, user or system by its IniAccess mode. load lists the pane's odbc.ini into
 * rows of name, description and driver, and the row numbers given to configureDSN and removeDSN
 * index those rows. Each action first tries the driver's own setup entry through the installer
 * facade, passing a NUL-separated attribute list and mapping user requests to their system twins.
 * Without a setup entry, adding and configuring fall back to the DSN form. Removal falls back to a
 * local transaction and then to the privileged helper.
 */
#include "admin/DataSource.h"

#include <odbcinst.h>

#include <QString>

#include <utility>

#include "admin/AuthListener.h"
#include "admin/DsnEditor.h"
#include "admin/OdbcListing.h"
#include "admin/SetupProbe.h"
#include "platform/AsciiCase.h"
#include "platform/DataSourceNames.h"
#include "platform/InstallerFacade.h"
#include "platform/OdbcPaths.h"
#include "platform/PrivilegedRequestContract.h"

namespace {

constexpr const char* kConfigurationError = "Configuration Error";
constexpr const char* kRemoveFailure = "An error occurred while trying to remove the DSN.";

// Each request on the user's file and its twin on the system's.
constexpr std::pair<unsigned short, unsigned short> kSystemRequests[] = {
    {ODBC_ADD_DSN, ODBC_ADD_SYS_DSN},
    {ODBC_CONFIG_DSN, ODBC_CONFIG_SYS_DSN},
    {ODBC_REMOVE_DSN, ODBC_REMOVE_SYS_DSN},
};

// The installer's W calls take wide strings; the UTF-8 text is converted through QString.
std::wstring wide(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdWString();
}

}  // namespace

DataSource::DataSource(IniAccess::Mode mode, PaneDialogs& dialogs, PrivilegedRequest::Sender sender)
    : ini_(mode), dialogs_(dialogs), sender_(std::move(sender)) {}

OdbcPaths::Scope DataSource::scope() const {
    return mode() == IniAccess::System ? OdbcPaths::Scope::System : OdbcPaths::Scope::User;
}

const DataSource::Rows& DataSource::load() {
    std::string why;
    // When the file cannot be read, why holds the reason; file may then be null, which lists no
    // rows.
    std::shared_ptr<const IniFile> file = odbc_listing::odbcIni(scope(), why);
    // A file as it was listed is not listed again (the other pane's, after
    // a change).
    if (file != nullptr && file == listed_) {
        return rows_;
    }
    rows_.clear();
    listed_ = std::move(file);
    // The rows are rebuilt before the alert, so the pane keeps whatever could be read.
    for (auto& entry : listed_ ? odbc_listing::dataSources(*listed_)
                               : std::vector<odbc_listing::DataSourceEntry>{}) {
        rows_.push_back(
            {std::move(entry.name), std::move(entry.description), std::move(entry.driver)});
    }
    if (!why.empty()) {
        dialogs_.alert(kConfigurationError,
                       IniAccess::withReason("The data sources cannot be read.", why));
    }
    return rows_;
}

// Example: in a system pane ODBC_CONFIG_DSN becomes ODBC_CONFIG_SYS_DSN; a request with no twin,
// and any request in a user pane, passes unchanged.
unsigned short DataSource::request(unsigned short userRequest) const {
    if (mode() != IniAccess::System) {
        return userRequest;
    }
    for (const auto& [user, system] : kSystemRequests) {
        if (user == userRequest) {
            return system;
        }
    }
    return userRequest;
}

std::optional<std::wstring> DataSource::attributeList(const std::string& dsn, bool allKeys) const {
    const std::vector<std::pair<std::string, std::string>> keys =
        odbc_listing::entries(scope(), dsn);
    if (keys.empty()) {
        return std::nullopt;
    }
    // Example: DSN "Sales" with keys Driver=x and Server=db gives, with allKeys false,
    // L"DSN=Sales\0Server=db\0\0"; Driver and Setup are left out.
    std::wstring list = wide("DSN=" + dsn) + L'\0';
    for (const auto& [key, value] : keys) {
        if (!allKeys &&
            (equalsIgnoringAsciiCase(key, "Driver") || equalsIgnoringAsciiCase(key, "Setup"))) {
            continue;
        }
        list += wide(key + "=" + value) + L'\0';
    }
    // This last NUL adds to the NUL after the final pair, giving the double NUL that ends the
    // list.
    return list + L'\0';
}

bool DataSource::configDataSource(unsigned short userRequest, const std::string& driver,
                                  const std::wstring& attributes) const {
    // Without a setup entry of its own, iODBC would hand our window to its
    // generic setup library, which takes it for a widget of another toolkit.
    if (!hasSetupEntry(driver)) {
        return false;
    }
    // Starts the relay that carries the setup entry's privileged requests.
    handleAuthRequests();
    ini_.setMode();
    // False means the setup entry failed or declined; callers then open the generic form or go on
    // to the other ways of removing.
    return InstallerFacade::instance().configDataSourceW(static_cast<HWND>(dialogs_.windowHandle()),
                                                         request(userRequest), wide(driver).c_str(),
                                                         attributes.c_str()) != FALSE;
}

bool DataSource::addDSN() {
    const std::optional<std::string> driver = dialogs_.pickDriver();
    if (!driver) {
        return false;
    }
    // The setup entry's answer is its own matter (a cancelled dialog too).
    if (hasSetupEntry(*driver)) {
        // An added DSN has no keys yet, so a lone NUL serves as an empty attribute list.
        configDataSource(ODBC_ADD_DSN, *driver, std::wstring(1, L'\0'));
    } else {
        dialogs_.runDsnForm("", *driver, mode());
    }
    return true;
}

bool DataSource::configureDSN(size_t row) {
    if (row >= rows_.size()) {
        return false;
    }
    // Copied, so the values stay the same whatever the dialogs below do to rows_.
    const std::string name = rows_[row][0];
    const std::string driver = rows_[row][2];
    const std::optional<std::wstring> attributes = attributeList(name, false);
    if (!attributes) {
        dialogs_.alert(kConfigurationError, "An error occurred while trying to configure the DSN.");
        return false;
    }
    if (!configDataSource(ODBC_CONFIG_DSN, driver, *attributes)) {
        dialogs_.runDsnForm(name, driver, mode());
    }
    return true;
}

bool DataSource::removeDSN(size_t row) {
    if (row >= rows_.size() ||
        !dialogs_.confirm("Remove DSN",
                          "Are you sure you want to remove the DSN \"" + rows_[row][0] + "\"?")) {
        return false;
    }
    const std::string name = rows_[row][0];
    const std::string driver = rows_[row][2];
    // Unlike configuring, removal passes every key, Driver and Setup included.
    const std::optional<std::wstring> attributes = attributeList(name, true);
    // A name listed without a section of keys (the driver manager lists
    // it) leaves its setup entry nothing to act on: its line goes here.
    std::string why;
    const auto file = odbc_listing::odbcIni(scope(), why);
    if (!attributes && (file == nullptr || !DataSourceNames::holds(*file, name))) {
        dialogs_.alert(kConfigurationError, kRemoveFailure);
        return false;
    }
    // Taken before the setup call: a larger count afterwards means the setup entry reached the
    // helper through the relay, even when it returned false.
    const unsigned long relayed = AuthListener::relayed();
    // A setup entry that went to the helper itself has told the user.
    if (attributes && (configDataSource(ODBC_REMOVE_DSN, driver, *attributes) ||
                       AuthListener::relayed() != relayed)) {
        return true;
    }
    std::string problem;
    {
        // The local removal is one transaction; when it fails, its reason goes into the helper's
        // alert.
        InstallerFacade::Transaction action;
        if (ini_.removeDsn(name) && action.commit()) {
            return true;
        }
        problem = action.failure();
    }
    // Last resort: the helper removes the DSN, given only its name and whether it is in the system
    // file.
    const PrivilegedRequest remove =
        PrivilegedRequest::configureDsn(name, "", mode() == IniAccess::System, "Remove", "", "");
    const std::string reply = remove.send(sender_);
    // True even after a refusal and its alert, so the panes are listed again either way.
    if (!privileged_request::isOkReply(reply)) {
        dialogs_.alert(kConfigurationError,
                       IniAccess::withHelperReason(kRemoveFailure, problem,
                                                   mode() == IniAccess::System, reply));
    }
    return true;
}
