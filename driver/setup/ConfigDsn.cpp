/*
 * Carries out the ODBC installer's add, configure and remove DSN requests. `run` checks the
 * request and the driver name, turns sandboxed hosts away, settles the config mode and splits the
 * attribute text into key/value items before dispatching. `add` and `configure` loop on the setup
 * wizard until the user saves, cancels or no wizard can be shown. A save first writes through the
 * installer inside a `Transaction`; if that fails, a privileged request is sent to a helper whose
 * reply, kept in `helperReply_`, `failure` later turns into an explanation. Renames and overwrites
 * write the new DSN before any old one is removed.
 */
#include "driver/setup/ConfigDsn.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "driver/core/ConnectionText.h"
#include "driver/core/PlatformUtil.h"
#include "driver/core/TextEncoding.h"
#include "driver/setup/LocalizedStrings.h"
#include "driver/setup/MessageFormat.h"
#include "driver/setup/UiModule.h"
#include "platform/AdministratorRequest.h"
#include "platform/DataSourceNames.h"
#include "platform/InstallerFacade.h"
#include "platform/NulList.h"
#include "platform/OdbcPaths.h"
#include "platform/PrivilegedRequestContract.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"

namespace {

constexpr const wchar_t* kOdbcIni = L"odbc.ini";

std::string utf8(const std::wstring& wide) {
    return wideToUtf8(wide.c_str(), static_cast<std::int64_t>(wide.size()));
}

// Lengths are compared first, then each character folded by `towlower` under the current C locale;
// "Sales" and "SALES" are equal, "Sale" and "Sales" differ on size alone.
bool equalsNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) ==
                      std::towlower(static_cast<wint_t>(y));
           });
}

// Only user mode picks the user scope; system mode and any other value, `ODBC_BOTH_DSN` included,
// map to System.
OdbcPaths::Scope scopeOf(UWORD mode) {
    return mode == ODBC_USER_DSN ? OdbcPaths::Scope::User : OdbcPaths::Scope::System;
}

// The list as the privileged request carries it: every item followed by
// ";", values that hold ";" or braces braced.
std::string requestConnectionString(const ConfigDsn::Items& items) {
    std::string text;
    for (const ConfigDsn::Item& item : items) {
        // Unlike `writeItems`, the DSN item is kept, so the helper learns the name from the same
        // text.
        text += connectionTextItem(utf8(item.key), utf8(item.value));
    }
    return text;
}

// Writes every item but the name under `section`, stopping at the first
// refusal.
bool writeItems(const ConfigDsn::Items& items, const std::wstring& section, UWORD mode) {
    InstallerFacade& installer = InstallerFacade::instance();
    for (const ConfigDsn::Item& item : items) {
        // The name is the section itself rather than a value in it: {DSN=Sales, Description=x}
        // writes only Description=x under [Sales].
        if (item.key == L"DSN") {
            continue;
        }
        // The mode is set again before each write, so every write in the loop goes to the scope
        // `mode` names.
        installer.setConfigMode(mode);
        if (!installer.writePrivateProfileStringW(section.c_str(), item.key.c_str(),
                                                  item.value.c_str(), kOdbcIni)) {
            // The remaining items are left unwritten; the callers then fall back to the privileged
            // request.
            return false;
        }
    }
    return true;
}

// An existing directory is enough. Otherwise one `mkdir` is tried with 0775, less the umask;
// parent folders are not created, and a file already at that path makes it fail.
bool ensureUserFolder() {
    const std::filesystem::path folder = OdbcPaths::current().odbcIniFolder(OdbcPaths::Scope::User);
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    return ::mkdir(folder.c_str(), 0775) == 0;
}

std::string hostName() {
    std::string name;
    std::string version;
    // Only the host's name is used; the version is discarded.
    getHostAppNameAndVersion(name, version);
    return name;
}

std::string localized(const char* english) {
    return copyLocalizedString(english);
}

}  // namespace

// `ODBC_BOTH_DSN` stays as the answer if the installer leaves `mode` untouched. Anything but user
// mode is narrowed to system and written back, so later installer calls work on one scope.
UWORD currentDsnConfigMode() {
    InstallerFacade& installer = InstallerFacade::instance();
    UWORD mode = ODBC_BOTH_DSN;
    installer.getConfigMode(&mode);
    if (mode != ODBC_USER_DSN) {
        mode = ODBC_SYSTEM_DSN;
        installer.setConfigMode(mode);
    }
    return mode;
}

// Each item splits at its first '=': "A=b=c" gives key "A" and value "b=c", and an item with no
// '=' gets an empty value. Keys are not trimmed, and duplicates stay in order.
ConfigDsn::Items ConfigDsn::parseWideList(LPCWSTR list) {
    Items items;
    for (const std::wstring_view item : NulList::terminatedItems(list)) {
        const std::size_t equals = item.find(L'=');
        items.push_back(equals == std::wstring_view::npos
                            ? Item{std::wstring(item), std::wstring()}
                            : Item{std::wstring(item.substr(0, equals)),
                                   std::wstring(item.substr(equals + 1))});
    }
    return items;
}

// Each UTF-8 item is widened and ended with a NUL. The final extra NUL makes the double-NUL ending
// that `parseWideList` reads.
ConfigDsn::Items ConfigDsn::parseUtf8List(const std::string& list) {
    std::wstring wide;
    for (const std::string_view item : NulList::items(list)) {
        wide += utf8ToWideString(item);
        wide.push_back(L'\0');
    }
    wide.push_back(L'\0');
    return parseWideList(wide.c_str());
}

// The first item with the exact key "DSN" wins, so "dsn" is not found. An absent key gives
// nullopt, which differs from a present but empty name; `configure` relies on that difference.
std::optional<std::wstring> ConfigDsn::dsnName(const Items& items) {
    for (const Item& item : items) {
        if (item.key == L"DSN") {
            return item.value;
        }
    }
    return std::nullopt;
}

// Fields a request does not use are sent as empty strings. Since the type is system for every mode
// but user, both-mode requests go out as system ones. Each call overwrites `helperReply_`.
bool ConfigDsn::sendRequest(const char* request, UWORD mode, const std::string& connectionString,
                            const std::string& driver, const std::string& path) {
    namespace contract = privileged_request;
    PropertyList dictionary = PropertyList::newDictionary();
    dictionary.setString(contract::kTypeKey,
                         mode == ODBC_USER_DSN ? contract::kUserType : contract::kSystemType);
    dictionary.setString(contract::kRequestKey, request);
    dictionary.setString(contract::kConnectionStringKey, connectionString);
    dictionary.setString(contract::kDriverKey, driver);
    dictionary.setString(contract::kPathKey, path);
    helperReply_ = administratorRequestReply(dictionary, contract::kDriverBundleIdentifier,
                                             contract::kDriverTeamIdentifier);
    return contract::isOkReply(helperReply_);
}

// The installer is tried first in `mode`; only if it refuses is the helper asked, with the bare
// name as the connection string.
bool ConfigDsn::removeDsn(const std::wstring& name, UWORD mode) {
    InstallerFacade& installer = InstallerFacade::instance();
    installer.setConfigMode(mode);
    if (installer.removeDSNFromIniW(name.c_str())) {
        return true;
    }
    return sendRequest(privileged_request::kRemoveRequest, mode, utf8(name), "", "");
}

bool ConfigDsn::addDsn(const Items& items, const std::wstring& driver, UWORD mode) {
    InstallerFacade& installer = InstallerFacade::instance();
    const std::wstring name = dsnName(items).value_or(L"");
    // A system DSN needs no folder. A user DSN whose folder cannot be made skips the local write
    // and goes straight to the helper.
    bool written = mode != ODBC_USER_DSN || ensureUserFolder();
    if (written) {
        // One replacement of the file; let go of before the helper is asked.
        InstallerFacade::Transaction action;
        installer.setConfigMode(mode);
        // `&&` stops at the first refusal, so a failed section write leaves the items unwritten
        // and the transaction uncommitted.
        written = installer.writeDSNToIniW(name.c_str(), driver.c_str()) &&
                  writeItems(items, name, mode) && action.commit();
    }
    if (written) {
        return true;
    }
    // The user folder is sent as the path even for a system request.
    const std::string folder = OdbcPaths::current().odbcIniFolder(OdbcPaths::Scope::User).string();
    return sendRequest(privileged_request::kAddRequest, mode, requestConnectionString(items),
                       utf8(driver), folder);
}

bool ConfigDsn::configureDsn(const Items& items, const std::wstring& section, UWORD mode) {
    {
        // Only the items are written here; the section is expected to exist already. The braces
        // end the transaction before the helper is asked, as in `addDsn`.
        InstallerFacade::Transaction action;
        if (writeItems(items, section, mode) && action.commit()) {
            return true;
        }
    }
    return sendRequest(privileged_request::kConfigureRequest, mode, requestConnectionString(items),
                       "", "");
}

BOOL ConfigDsn::run(WORD request, LPCWSTR driver, LPCWSTR attributes) {
    // With the ODBC values 1 to 3 for add, configure and remove, any other request succeeds
    // without doing anything.
    if (request < ODBC_ADD_DSN || request > ODBC_REMOVE_DSN) {
        return TRUE;
    }
    InstallerFacade& installer = InstallerFacade::instance();
    if (driver == nullptr || *driver == L'\0') {
        installer.postInstallerError(ODBC_ERROR_INVALID_NAME, nullptr);
        return FALSE;
    }
    // Remove and add are refused up front; configure is refused only when a change is about to be
    // saved.
    if (request == ODBC_REMOVE_DSN &&
        refuseWhenSandboxed("%s is not able to remove a DSN",
                            "Sandboxed applications (such as %s) are not permitted to remove a "
                            "DSN.  Please use the Quillmark application to remove the DSN.")) {
        return FALSE;
    }
    if (request == ODBC_ADD_DSN &&
        refuseWhenSandboxed("%s is not able to configure a new DSN",
                            "Sandboxed applications (such as %s) are not permitted to configure a "
                            "new DSN.  Please use the Quillmark application to configure a new "
                            "System DSN.")) {
        return FALSE;
    }
    const UWORD mode = currentDsnConfigMode();
    const Items items = parseWideList(attributes);
    switch (request) {
        case ODBC_ADD_DSN:
            return add(driver, items, mode);
        case ODBC_CONFIG_DSN:
            // A null or empty attribute text counts as no list, which `configure` refuses.
            return configure(driver, items, attributes != nullptr && *attributes != L'\0', mode);
        default:
            // After the range check, only `ODBC_REMOVE_DSN` reaches this case.
            return remove(items, mode);
    }
}

BOOL ConfigDsn::remove(const Items& items, UWORD mode) {
    const std::wstring name = dsnName(items).value_or(L"");
    if (name.empty()) {
        InstallerFacade::instance().postInstallerError(ODBC_ERROR_INVALID_KEYWORD_VALUE, nullptr);
        return FALSE;
    }
    // `failure` shows its dialog and always returns FALSE.
    return removeDsn(name, mode) ? TRUE : failure("Could not remove DSN.", mode);
}

// `list` is replaced on every pass. A save with an empty or missing name never leaves this loop as
// Save: the wizard reopens on the data source panel.
ConfigDsn::Closed ConfigDsn::runWizard(SetupModel& model, Items& list) {
    for (;;) {
        const SetupDialogResult wizard = runSetupDialog(dialogs_, model);
        if (wizard.outcome == SetupDialogs::Outcome::NotShown) {
            return Closed::NotShown;
        }
        if (wizard.outcome == SetupDialogs::Outcome::Cancelled) {
            return Closed::Cancelled;
        }
        if (!wizard.attributes) {
            return Closed::Unchanged;
        }
        list = parseUtf8List(*wizard.attributes);
        if (!dsnName(list).value_or(L"").empty()) {
            return Closed::Save;
        }
        // No name to save under, nor to ask about: back where it is typed.
        model.reopenAt(SetupModel::DataSource);
    }
}

BOOL ConfigDsn::add(LPCWSTR driver, const Items& items, UWORD mode) {
    // The first attribute is handed on as "key=value", or empty for no attributes; with a nullopt
    // name the model opens for a new DSN.
    const std::string firstItem =
        items.empty() ? std::string() : utf8(items.front().key) + "=" + utf8(items.front().value);
    SetupModel model(std::nullopt, firstItem);
    // Declined or not saved, the wizard comes back on its last panel as the
    // user left it; cancelled then, the request ends as its last save did.
    bool saveFailed = false;
    // The step reopens the conclusion panel after each `continue`, that is, after a declined
    // overwrite or a failed save.
    for (;; model.reopenAt(SetupModel::Conclusion)) {
        Items list;
        switch (runWizard(model, list)) {
            case Closed::NotShown:
                return wizardNotShown();
            case Closed::Cancelled:
            case Closed::Unchanged:
                // A failed save, then a cancel, returns FALSE; a cancel with no save attempted
                // returns TRUE.
                return saveFailed ? FALSE : TRUE;
            case Closed::Save:
                break;
        }
        const std::wstring name = dsnName(list).value_or(L"");
        std::optional<UWORD> existing;
        if (!confirmOverwrite(name, existing)) {
            continue;
        }
        // The new DSN is written before an old one of another scope goes, so
        // that a failure loses neither.
        if (!addDsn(list, driver, mode)) {
            failure("Could not save DSN information.", mode);
            saveFailed = true;
            continue;
        }
        // A copy in the same scope was just overwritten, so only a copy in another scope is
        // removed. If the name is held in both scopes, `existing` is system: in user mode the
        // system copy is removed, and in system mode the user copy is kept.
        if (existing && *existing != mode && !removeDsn(name, *existing)) {
            return failure("Could not remove original DSN.", *existing);
        }
        return TRUE;
    }
}

BOOL ConfigDsn::configure(LPCWSTR driver, const Items& items, bool hasList, UWORD mode) {
    InstallerFacade& installer = InstallerFacade::instance();
    const std::optional<std::wstring> oldName = dsnName(items);
    // A missing list or a list without a DSN key is refused outright.
    if (!hasList || !oldName) {
        installer.postInstallerError(ODBC_ERROR_INVALID_KEYWORD_VALUE, nullptr);
        dialogs_.alert("Unable to configure DSN",
                       "The administrator application is unable to read the DSN information. See "
                       "the Vorlan Tarvex documentation for instructions for obtaining Quillmark.",
                       "");
        return FALSE;
    }
    // An empty name is reported but not refused: the wizard opens as for a new DSN.
    if (oldName->empty()) {
        installer.postInstallerError(ODBC_ERROR_INVALID_KEYWORD_VALUE, nullptr);
    }
    // `items` is not empty here, since `dsnName` found an item in it.
    const std::string firstItem = utf8(items.front().key) + "=" + utf8(items.front().value);
    SetupModel model(oldName->empty() ? std::nullopt : std::optional(utf8(*oldName)), firstItem);
    bool saveFailed = false;
    for (;; model.reopenAt(SetupModel::Conclusion)) {
        Items list;
        const Closed closed = runWizard(model, list);
        if (closed == Closed::NotShown) {
            return wizardNotShown();
        }
        if (closed == Closed::Save &&
            refuseWhenSandboxed("%s is not able to save changes to a DSN",
                                "Sandboxed applications (such as %s) are not permitted to change "
                                "a DSN.  Please use the Quillmark application to make changes to "
                                "the DSN.")) {
            return FALSE;
        }
        if (closed != Closed::Save) {
            return saveFailed ? FALSE : TRUE;
        }
        const std::wstring newName = dsnName(list).value_or(L"");
        // Old "Sales" and new "SALES" are written in place under [Sales] with DSN=Sales.
        if (!oldName->empty() && equalsNoCase(newName, *oldName)) {
            // The installer ignores case: the DSN keeps its old spelling.
            for (Item& item : list) {
                if (item.key == L"DSN") {
                    item.value = *oldName;
                }
            }
            if (configureDsn(list, *oldName, mode)) {
                return TRUE;
            }
            failure("Could not save DSN information.", mode);
            saveFailed = true;
            continue;
        }
        // A rename onto another DSN's name replaces that DSN: asked first.
        std::optional<UWORD> existing;
        if (!confirmOverwrite(newName, existing)) {
            continue;
        }
        // A rename: the new DSN first, so that a failure loses nothing.
        if (!addDsn(list, driver, mode)) {
            failure("Could not save DSN information.", mode);
            saveFailed = true;
            continue;
        }
        // The old DSN is removed only in the current mode, and only after the new one is saved.
        if (!oldName->empty() && !removeDsn(*oldName, mode)) {
            return failure("Could not remove original DSN.", mode);
        }
        return TRUE;
    }
}

bool ConfigDsn::confirmOverwrite(const std::wstring& name, std::optional<UWORD>& existing) {
    // User scope is checked before system, with one question for each scope that holds the name.
    // Any nonzero answer declines. `existing` ends as the last scope found and stays untouched
    // when neither holds the name.
    for (UWORD scope : {static_cast<UWORD>(ODBC_USER_DSN), static_cast<UWORD>(ODBC_SYSTEM_DSN)}) {
        if (!DataSourceNames::holds(utf8(name), scope)) {
            continue;
        }
        const std::string question =
            formatMessage(localized("%s is already a data source name. Overwrite?"), {utf8(name)});
        if (dialogs_.alert(localized("Vorlan Tarvex DSN Configuration"), question,
                           localized("Cancel")) != 0) {
            return false;
        }
        existing = scope;
    }
    return true;
}

bool ConfigDsn::refuseWhenSandboxed(const char* title, const char* message) {
    // A host with no sandbox container id passes unprompted.
    if (!getSandboxContainerId()) {
        return false;
    }
    const std::string host = hostName();
    // Title and message are localized first; then their single %s is filled with the host's name.
    dialogs_.alert(formatMessage(localized(title), {host}),
                   formatMessage(localized(message), {host}), "");
    return true;
}

BOOL ConfigDsn::failure(const char* title, UWORD mode) {
    // The message names the ini file of the request's scope; both-mode requests point at the
    // system file.
    const std::string file = OdbcPaths::current().odbcIni(scopeOf(mode)).string();
    std::string message = localized(
                              "Make sure your user account has both read and write permissions "
                              "for the file:") +
                          " " + file;
    // The explanation comes from the reply left by the latest `sendRequest`; an empty explanation
    // adds nothing.
    const std::string helper = privileged_request::helperExplanation(
        helperReply_, mode != ODBC_USER_DSN,
        [](std::string_view english) { return copyLocalizedString(english); });
    if (!helper.empty()) {
        message += "\n\n" + helper;
    }
    dialogs_.alert(localized(title), message, "");
    return FALSE;
}

BOOL ConfigDsn::failedWith(DWORD installerError) noexcept {
    // Logging and posting may throw; `noexcept` requires that nothing escapes, so everything is
    // caught here.
    try {
        SystemLog::error("DSN setup failed");
        InstallerFacade::instance().postInstallerError(installerError, nullptr);
    } catch (...) {
        // The result still says the request failed.
    }
    return FALSE;
}

BOOL ConfigDsn::wizardNotShown() {
    // A request that did nothing must not read as done.
    // The installer keeps the pointer, not a copy: the text must outlive
    // the call.
    const char* refusal = UiModule::refusal();
    // The UI module's own reason is posted when it gives one; otherwise a string literal, which
    // lasts as long as the program.
    const char* message =
        refusal != nullptr ? refusal : "No display is available for the DSN wizard.";
    // The installer only reads it.
    InstallerFacade::instance().postInstallerError(ODBC_ERROR_REQUEST_FAILED,
                                                   const_cast<char*>(message));
    return FALSE;
}
