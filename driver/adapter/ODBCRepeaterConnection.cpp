// The repeater connection's lifecycle: opening the adapted source (with the
// keychain retry and the check of what answered), closing it, transactions,
// autocommit and the information values read from the adapted driver.

#include "driver/adapter/ODBCRepeaterConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/adapter/ODBCRepeaterStatement.h"
#include "driver/sql/SqlTextScanner.h"
#include "driver/core/ConnectionText.h"
#include "driver/core/Environment.h"
#include "driver/core/Keychain.h"
#include "driver/core/StringOutput.h"
#include "driver/core/TextCase.h"

namespace {

// Passed to findKeychainPassword together with the data source name and the keychain user to look
// up a stored password.
constexpr const char* kKeychainPrefix = "morvanex";
// Native error code placed on the record that checkDriverAndDatabase adds when it refuses a driver
// or database.
constexpr SQLINTEGER kRefusalNative = 27998;
// Attribute number that finishOpen sets to 1 on the native connection, passing a length of 0.
constexpr SQLINTEGER kAttrLongDataCompat = 1253;
// Fixed buffer size for nativeInfoText, so answers longer than 255 bytes are cut.
constexpr std::size_t kInfoBufferSize = 256;
constexpr std::size_t kRefusalBufferSize = 512;
constexpr const char* kSupportSentence =
    "Please contact technical support for the list of supported data sources.";

// The text for the adapted driver. An empty user or password is left out:
// "UID=;" would override the adapted DSN's own setting with nothing. Where
// the host's codeset is not UTF-8, the text asks pemberix.so for a
// connection that speaks UTF-8, as the driver's text is: the PostgreSQL
// driver would otherwise take the host's codeset for it.
std::string adaptedConnectText(const std::string& dsn, const std::string& user,
                               const std::string& password, bool utf8Host) {
    std::string text = connectionTextItem("DSN", dsn);
    if (!utf8Host) {
        text += connectionTextItem("ClientEncoding", "UTF-8");
    }
    if (!user.empty()) {
        text += connectionTextItem("UID", user);
    }
    if (!password.empty()) {
        text += connectionTextItem("PWD", password);
    }
    return text;
}

const char* flag(bool value) {
    return value ? "1" : "0";
}

// "Driver not supported: %s." and its like, kept within the message buffer.
std::string refusalMessage(const char* format, const std::string& name) {
    // snprintf cuts a message longer than 511 bytes and always terminates it. The format takes the
    // name first and the support sentence second.
    char buffer[kRefusalBufferSize] = {};
    std::snprintf(buffer, sizeof buffer, format, name.c_str(), kSupportSentence);
    return buffer;
}

}  // namespace

// Starts read-write with a UTF-8 database encoding. The connect paths may change both through
// applySwitches and applyDatabaseEncoding before open.
ODBCRepeaterConnection::ODBCRepeaterConnection(Environment* environment) : Connection(environment) {
    accessMode_ = SQL_MODE_READ_WRITE;
    setDatabaseEncoding("UTF-8");
}

ODBCRepeaterConnection::~ODBCRepeaterConnection() {
    // Holds lock_, so no locked call on another thread runs while the native connection closes and
    // its handles are released. close is called directly because disconnect would take the same
    // lock again.
    try {
        std::lock_guard guard(lock_);
        trace("// ensuring disconnect");
        close();
        releaseNativeConnection();
    } catch (...) {
        // Nothing may leave a destructor; the handle is lost at worst.
    }
}

void ODBCRepeaterConnection::trace(std::string_view line) const {
    if (!isTracing()) {
        return;
    }
    std::string text(line);
    // Each trace line gets its own newline, so callers pass lines without one.
    text += '\n';
    writeTrace(text);
}

Statement* ODBCRepeaterConnection::createStatement() {
    return new ODBCRepeaterStatement(this);
}

int ODBCRepeaterConnection::lock() {
    // Always returns 0, as unlock does too.
    lock_.lock();
    return 0;
}

int ODBCRepeaterConnection::unlock() {
    lock_.unlock();
    return 0;
}

bool ODBCRepeaterConnection::includeViews() const {
    return includeViews_;
}

bool ODBCRepeaterConnection::usesParameterBinding() const {
    return usesParameterBinding_;
}

std::string ODBCRepeaterConnection::adaptedDbmsName() const {
    return adaptedDbmsName_;
}

SQLHDBC ODBCRepeaterConnection::nativeConnectionHandle() const {
    return nativeConnection_;
}

bool ODBCRepeaterConnection::isConnected() const {
    return connected_;
}

void ODBCRepeaterConnection::setConnected(bool connected) {
    // Turning the flag off closes a live native connection first; turning it on opens nothing.
    if (connected_ && !connected) {
        close();
    }
    connected_ = connected;
}

SQLRETURN ODBCRepeaterConnection::open(const std::string& password) {
    // A second open must not strand the handle of the first one.
    if (connected_) {
        close();
    }
    // Handles from any earlier open are released before loading, so each open works on newly
    // allocated native handles.
    releaseNativeConnection();
    connected_ = false;
    trace("// Driver DSN: " + adaptedDsn_);

    std::string reason;
    if (!loadDriver(reason)) {
        std::string message = "Could not load driver";
        if (!reason.empty()) {
            message += ": " + reason;
        }
        // A library that cannot be loaded keeps its warning class, as
        // callers know it; a process that can load none gets an error.
        diagnostics_.prependRecord(loadFailedInProcess_ ? "HY000" : "01000", 0, message, -1, -1);
        writeErrorLog("Could not load driver");
        return SQL_ERROR;
    }

    // No lock of the environment is held here: a connect that stalls on the
    // network, the keychain or a prompt holds up no other.
    AttemptOutcome outcome{SQL_ERROR, false};
    // Leaves nativeConnection_ null when allocation fails. No attempt is then made, and the
    // failure report reads the environment's record instead.
    allocateNativeHandles();
    if (nativeConnection_ == SQL_NULL_HDBC) {
        trace("// Initialization failed");
    } else {
        trace("// Initialization successful");
        outcome = attemptConnections(password);
    }

    if (outcome.result != SQL_SUCCESS) {
        // Reported before close, because a further call on the native handle would clear the
        // diagnostic record that reportConnectFailure reads.
        reportConnectFailure(outcome.keychainFailed);
        trace(std::string("// using bound parameters: ") + flag(usesParameterBinding_));
        close();
        return SQL_ERROR;
    }

    // All four values are read before the check, so the refusal message and the traces can name
    // them.
    const std::string dbmsName = nativeInfoText(SQL_DBMS_NAME);
    const std::string dbmsVersion = nativeInfoText(SQL_DBMS_VER);
    const std::string driverName = nativeInfoText(SQL_DRIVER_NAME);
    const std::string driverVersion = nativeInfoText(SQL_DRIVER_VER);
    if (!checkDriverAndDatabase(driverName, dbmsName)) {
        trace(std::string("// using bound parameters: ") + flag(usesParameterBinding_));
        // The native connection is open: close it, or it would outlive the
        // refusal (and refuse to be freed).
        connected_ = true;
        close();
        return SQL_ERROR;
    }
    trace("// Connected - " + dbmsName + " version: " + dbmsVersion);
    trace("// Driver - " + driverName + " version: " + driverVersion);
    connected_ = true;
    // Runs only once the driver and database pass the check, and applies the autocommit mode
    // stored while unconnected.
    finishOpen();
    return SQL_SUCCESS;
}

ODBCRepeaterConnection::AttemptOutcome ODBCRepeaterConnection::attemptConnections(
    const std::string& password) {
    // Local copies, so a failed attempt leaves userName_ untouched. userName_ changes only on
    // success, to the keychain user when the keychain supplied the credentials.
    std::string user = userName_;
    std::string secret = password;
    bool keychainRan = false;
    // Every attempt together ends within the login timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(getAttrLoginTimeout());
    // An empty user skips the attempt with the given credentials and goes straight to the keychain
    // step.
    bool toKeychain = user.empty();
    if (toKeychain) {
        trace("// No userID, skip parm step");
    }
    // Makes at most two attempts: one with the given credentials, then one keychain attempt after
    // an authentication failure (SQLSTATE 28000). For example, a wrong password for a named user
    // gives 28000, and the keychain password for keychainUserId_ is tried next. A second 28000
    // ends the loop because keychainRan is set, and any other failure ends it at once.
    for (;;) {
        if (toKeychain) {
            keychainRan = true;
            toKeychain = false;
            // The lookup needs both a data source name and a keychain user. Without them, the
            // attempt proceeds with the user and password already held.
            if (!dataSourceName_.empty() && !keychainUserId_.empty()) {
                trace("// Looking for keychain: dsn: " + dataSourceName_ +
                      " user: " + keychainUserId_);
                std::string stored;
                const KeychainStatus status =
                    findKeychainPassword(kKeychainPrefix, dataSourceName_, keychainUserId_, stored);
                // A failed lookup ends the attempts with keychainFailed set, so the report names
                // the keychain instead of reading a native record.
                if (status != errSecSuccess) {
                    trace("// keychain error: " + std::to_string(status));
                    return {SQL_ERROR, true};
                }
                trace("// Found keychain");
                user = keychainUserId_;
                secret = stored;
            }
        }
        if (!applyTimeouts(deadline)) {
            trace("// Login timeout expired");
            return {SQL_ERROR, false};
        }
        trace(std::string("// Attempting connection: ") + flag(keychainRan));
        const std::string text =
            adaptedConnectText(adaptedDsn_, user, secret, languageEncoding() == kEncodingUtf8);
        const SQLRETURN rc = nativeDriverConnect(nativeConnection_, nullptr,
                                                 reinterpret_cast<const SQLCHAR*>(text.c_str()),
                                                 SQL_NTS, nullptr, 0, nullptr);
        if (SQL_SUCCEEDED(rc)) {
            trace("// Successful connection");
            userName_ = user;
            return {SQL_SUCCESS, false};
        }
        trace(std::string("// Connection attempt failed: ") + flag(keychainRan));
        SQLCHAR state[6] = {};
        SQLCHAR message[kNativeMessageSize] = {};
        // state has room for the five-character SQLSTATE plus its terminator.
        const SQLRETURN read = nativeError(state, nullptr, message, kNativeMessageSize, nullptr);
        if (SQL_SUCCEEDED(read) && std::strcmp(reinterpret_cast<char*>(state), "28000") == 0) {
            trace("// Authentication error");
            if (!keychainRan) {
                toKeychain = true;
                continue;
            }
        }
        return {SQL_ERROR, false};
    }
}

bool ODBCRepeaterConnection::applyTimeouts(std::chrono::steady_clock::time_point deadline) {
    using std::chrono::seconds;
    // Sets one unsigned attribute and traces its return code; a refused setting does not stop the
    // attempt.
    const auto set = [this](SQLINTEGER attribute, SQLUINTEGER value, const char* name) {
        const SQLRETURN rc = nativeSetConnectAttr(
            nativeConnection_, attribute, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(value)),
            SQL_IS_UINTEGER);
        trace(std::string("// ") + name + " set to: " + std::to_string(value) +
              "  ret: " + std::to_string(rc));
    };
    if (getAttrLoginTimeout() != 0) {
        // For example, a 10-second timeout with 2.3 seconds spent leaves 7.7 seconds, which is
        // passed as 8. No time left fails the attempt before it starts.
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= seconds(0)) {
            return false;
        }
        // Whole seconds, rounded up: a part of one still counts.
        set(SQL_ATTR_LOGIN_TIMEOUT,
            static_cast<SQLUINTEGER>(std::chrono::ceil<seconds>(left).count()), "login timeout");
    }
    // The connection timeout is passed unchanged on every attempt.
    if (getAttrConnectionTimeout() != 0) {
        set(SQL_ATTR_CONNECTION_TIMEOUT, getAttrConnectionTimeout(), "connection timeout");
    }
    return true;
}

void ODBCRepeaterConnection::reportConnectFailure(bool keychainFailed) {
    if (keychainFailed) {
        // Uses native code 100. No native record is read, because the keychain failure produced
        // none.
        diagnostics_.prependRecord("08001", 100, "Unable to access keychain", -1, -1);
        writeErrorLog("Unable to access keychain");
        return;
    }
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::string text;
    SQLRETURN read = SQL_NO_DATA;
    // Never ask a driver about a handle it did not give: read the
    // environment's record when the connection handle is missing.
    const bool connection = nativeConnection_ != SQL_NULL_HDBC;
    // With neither handle present nothing is read: read stays SQL_NO_DATA and the text stays
    // empty.
    if (connection || nativeEnvironment_ != SQL_NULL_HENV) {
        read = readWholeText(
            [&](SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
                return readNativeRecord(connection ? SQL_HANDLE_DBC : SQL_HANDLE_ENV,
                                        connection ? nativeConnection_ : nativeEnvironment_, state,
                                        &native, message, size, length);
            },
            text);
    }
    // A record of ours (a missing connect function) already says what went
    // wrong; an empty one in front of it would only hide it.
    if (!SQL_SUCCEEDED(read) && !diagnostics_.isEmpty()) {
        return;
    }
    // A general error is the adapted driver refusing to try (root's rules),
    // not a connection that failed.
    const bool general =
        SQL_SUCCEEDED(read) && std::strcmp(reinterpret_cast<char*>(state), "HY000") == 0;
    // Any SQLSTATE other than HY000 becomes 08001, and the native code survives only when a record
    // was read. For example, a driver record 42000 with native 7 becomes 08001 with native 7.
    diagnostics_.prependRecord(general ? "HY000" : "08001", SQL_SUCCEEDED(read) ? native : 0, text,
                               -1, -1);
    writeErrorLog(text);
}

bool ODBCRepeaterConnection::checkDriverAndDatabase(const std::string& driverName,
                                                    const std::string& dbmsName) {
    // Names compare case-insensitively. pemberix.so passes only when the first eight characters of
    // the DBMS name read POSTGRES in any case, so a shorter name never passes. sevrin.so passes
    // with any DBMS, and any other driver is refused.
    const std::string driver = lowerCase(driverName);
    std::string refusal;
    if (driver == "pemberix.so") {
        if (upperCase(dbmsName.substr(0, 8)) != "POSTGRES") {
            refusal = refusalMessage("Database not supported: %s.  %s", dbmsName);
        }
    } else if (driver != "sevrin.so") {
        refusal = refusalMessage("Driver not supported: %s.  %s", driverName);
    }
    if (refusal.empty()) {
        return true;
    }
    diagnostics_.prependRecord("08001", kRefusalNative, refusal, -1, -1);
    writeErrorLog(refusal);
    return false;
}

void ODBCRepeaterConnection::finishOpen() {
    // Any nonzero stored mode is sent as 1.
    const SQLULEN autocommit = autocommit_ != 0 ? 1 : 0;
    SQLRETURN rc = nativeSetConnectAttr(nativeConnection_, SQL_ATTR_AUTOCOMMIT,
                                        reinterpret_cast<SQLPOINTER>(autocommit), SQL_IS_UINTEGER);
    trace("// autocommit set to: " + std::to_string(autocommit) + "  ret: " + std::to_string(rc));
    // Sets kAttrLongDataCompat to 1. As with autocommit, its result is only traced and never fails
    // the open.
    rc = nativeSetConnectAttr(nativeConnection_, kAttrLongDataCompat,
                              reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
    trace("// long data compat set to: yes  ret: " + std::to_string(rc));

    bool read = false;
    // Server and database names change only when the driver answers; a failed read keeps the
    // earlier values.
    std::string text = nativeInfoText(SQL_SERVER_NAME, &read);
    if (read) {
        serverName_ = text;
    }
    text = nativeInfoText(SQL_DATABASE_NAME, &read);
    if (read) {
        databaseName_ = text;
    }
    adaptedDbmsName_ = nativeInfoText(SQL_DBMS_NAME);
    trace("// Native driver name: " + adaptedDbmsName_);
    // A DBMS name starting with these seven characters turns parameter binding off, overriding
    // whatever the options set.
    if (adaptedDbmsName_.compare(0, 7, "DB2/400") == 0) {
        usesParameterBinding_ = false;
    }
    trace(std::string("// using bound parameters: ") + flag(usesParameterBinding_));
}

SQLRETURN ODBCRepeaterConnection::close() {
    // Closing an unconnected connection does nothing and reports success. Handles are only
    // disconnected here; releaseNativeConnection frees them.
    if (!connected_) {
        return SQL_SUCCESS;
    }
    trace("// closing connection");
    // A driver without a disconnect function is still marked unconnected.
    if (entryPoints_.SQLDisconnect != nullptr) {
        entryPoints_.SQLDisconnect(nativeConnection_);
    } else {
        trace("// driver does not have disconnect function");
    }
    connected_ = false;
    return SQL_SUCCESS;
}

SQLRETURN ODBCRepeaterConnection::disconnect() {
    // Takes lock_ around close. close takes no lock itself, so the destructor, which already holds
    // the lock, calls close directly.
    std::lock_guard guard(lock_);
    return close();
}

SQLRETURN ODBCRepeaterConnection::endTran(SQLSMALLINT completionType) {
    diagnostics_.clear();
    // Fails with 08S01 and an empty message without reaching the driver.
    if (!connected_) {
        diagnostics_.prependRecord("08S01", 0, "", -1, -1);
        writeErrorLog("Not connected");
        return SQL_ERROR;
    }
    // SQLEndTran is preferred. SQLTransact is the fallback and receives a null environment handle
    // beside the connection handle. Either driver return code is passed back as it stands.
    if (entryPoints_.SQLEndTran != nullptr) {
        trace("// --> calling endTran: " + std::to_string(completionType));
        return entryPoints_.SQLEndTran(SQL_HANDLE_DBC, nativeConnection_, completionType);
    }
    if (entryPoints_.SQLTransact != nullptr) {
        trace("// --> calling transact: " + std::to_string(completionType));
        return entryPoints_.SQLTransact(SQL_NULL_HENV, nativeConnection_,
                                        static_cast<SQLUSMALLINT>(completionType));
    }
    diagnostics_.prependRecord("HY000", 100, "Driver configuration error", -1, -1);
    writeErrorLog("Driver configuration error");
    trace("// --> driver does not have a transaction function");
    return SQL_ERROR;
}

SQLRETURN ODBCRepeaterConnection::setAttrAutocommit(SQLUINTEGER value) {
    diagnostics_.clear();
    if (!connected_) {
        // Stored only; finishOpen later sends any nonzero value as 1.
        autocommit_ = value;
        return SQL_SUCCESS;  // open applies it
    }
    const SQLULEN on = value != 0 ? 1 : 0;
    const SQLRETURN rc = nativeSetConnectAttr(nativeConnection_, SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(on), SQL_IS_UINTEGER);
    trace("// autocommit set to: " + std::to_string(on) + "  ret: " + std::to_string(rc));
    // A refused change leaves the mode the data source still has.
    if (SQL_SUCCEEDED(rc)) {
        autocommit_ = value;
    }
    return rc;
}

SQLRETURN ODBCRepeaterConnection::getInfo(SQLUSMALLINT infoType, SQLPOINTER value,
                                          SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
    // Clears diagnostics first so that only records from this call remain.
    diagnostics_.clear();
    return Connection::getInfo(infoType, value, bufferLength, stringLength);
}

std::string ODBCRepeaterConnection::nativeInfoText(SQLUSMALLINT infoType, bool* succeeded) {
    char buffer[kInfoBufferSize] = {};
    const SQLRETURN rc = nativeGetInfo(nativeConnection_, infoType, buffer,
                                       static_cast<SQLSMALLINT>(sizeof buffer), nullptr);
    const bool ok = SQL_SUCCEEDED(rc);
    if (succeeded != nullptr) {
        *succeeded = ok;
    }
    // A failed call yields an empty string; callers that must tell this apart from an empty answer
    // pass succeeded.
    if (!ok) {
        return {};
    }
    // Forces a terminator at the last byte, so a driver that fills all 256 bytes without one still
    // yields at most 255 characters.
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

std::string ODBCRepeaterConnection::infoDbmsVer() {
    return nativeInfoText(SQL_DBMS_VER);
}

std::string ODBCRepeaterConnection::infoDriverName() {
    return nativeInfoText(SQL_DRIVER_NAME);
}

std::string ODBCRepeaterConnection::infoDriverVer() {
    return nativeInfoText(SQL_DRIVER_VER);
}

std::string ODBCRepeaterConnection::dbmsName() {
    bool read = false;
    // The driver is asked outside the mutex, and only the cache update is guarded. A failed read
    // keeps the cached name, and an empty cache falls back to the environment's product name.
    const std::string answer = nativeInfoText(SQL_DBMS_NAME, &read);
    std::lock_guard guard(dbmsNameMutex_);
    if (read) {
        dbmsName_ = answer;
    }
    if (dbmsName_.empty()) {
        dbmsName_ = environment_->productName();
    }
    return dbmsName_;
}

void ODBCRepeaterConnection::rewriteSql(std::string& text) {
    stripNameQualifiers(text, 2, SqlDialect::MySql);
}
