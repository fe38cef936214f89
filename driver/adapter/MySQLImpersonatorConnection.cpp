// The impersonating connection: connecting through the inner repeater
// connection with MySQL-style failure texts, the identity of what really
// answers, the private information types, the choice between own and inner
// diagnostics, and the caches the statements share.

#include "driver/adapter/MySQLImpersonatorConnection.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "driver/adapter/AdapterText.h"
#include "driver/adapter/MySQLImpersonatorStatement.h"
#include "driver/adapter/ODBCRepeaterConnection.h"
#include "driver/core/ConnectionText.h"
#include "driver/core/StringOutput.h"
#include "platform/AsciiCase.h"

namespace {

// getDiagRec and getDiagField answer SQL_NO_DATA for any record number above this, without asking
// either diagnostics source.
constexpr SQLSMALLINT kHighestRecord = 3;
// The one information type that getInfo routes to forwardInfo rather than to the base's answers.
constexpr SQLUSMALLINT kForwardedInfoType = 570;

// Counts both the ODBC 2 and ODBC 3 codes for time and timestamp; date types are not included.
// getColumnsForTable uses it for its includeTime choice.
bool isTimeType(SQLSMALLINT type) {
    return type == SQL_TIME || type == SQL_TIMESTAMP || type == SQL_TYPE_TIME ||
           type == SQL_TYPE_TIMESTAMP;
}

// Trace form "schema.table.column: type", with the SQL type written as its number.
std::string qualifiedName(const MySQLImpersonatorConnection::ColumnType& entry) {
    return entry.schema + "." + entry.table + "." + entry.column + ": " +
           std::to_string(entry.type);
}

// Whether a cache entry belongs to the table asked for: names equal without
// case; an empty or "%" schema stands for every schema.
bool matches(const MySQLImpersonatorConnection::ColumnType& entry, const std::string& schema,
             const std::string& table) {
    // The table name must match in every case. The schema matters only when the caller named one:
    // "" and "%" both accept entries from any schema.
    if (upperCase(entry.table) != upperCase(table)) {
        return false;
    }
    return schema.empty() || schema == "%" || upperCase(entry.schema) == upperCase(schema);
}

// Renders a flag as "1" or "0" for trace lines.
const char* flag(bool value) {
    return value ? "1" : "0";
}

}  // namespace

MySQLImpersonatorConnection::MySQLImpersonatorConnection(Environment* environment)
    : MySQLBaseConnection(environment) {}

MySQLImpersonatorConnection::~MySQLImpersonatorConnection() {
    try {
        // The inner connection is released before the cache is emptied. clearTimeColumns may still
        // write trace lines after that.
        inner_.reset();
        clearTimeColumns();
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

void MySQLImpersonatorConnection::trace(const std::string& line) const {
    // Each trace line gets its own newline, and nothing is built or written unless tracing is on.
    if (isTracing()) {
        writeTrace(line + "\n");
    }
}

Statement* MySQLImpersonatorConnection::createStatement() {
    return new MySQLImpersonatorStatement(this);
}

// Null while no inner connection exists. Many methods below test inner_ and fall back to the base
// class in that case.
ODBCRepeaterConnection* MySQLImpersonatorConnection::nativeConnection() const {
    return inner_.get();
}

// --- Connecting ---------------------------------------------------------------------------

void MySQLImpersonatorConnection::clearAllDiagnostics() {
    // Both sources are cleared, because the diagnostic calls read this connection's records first
    // and the inner connection's only when there are none.
    diagnostics_.clear();
    if (inner_) {
        inner_->diagnostics().clear();
    }
}

SQLRETURN MySQLImpersonatorConnection::connectStrings(const std::string& server,
                                                      const std::string& user,
                                                      const std::string& authentication) {
    // The DSN and user are stored before the inner check, so they stay recorded even when the
    // connect fails.
    diagnostics_.clear();
    dataSourceName_ = server;
    userName_ = user;
    if (!inner_) {
        // Without an inner connection there is nothing to connect through, so the call fails at
        // once with 08001.
        postState("08001");
        return SQL_ERROR;
    }
    // Options are read from the DSN name itself. Only the Redshift option is used here, after a
    // successful connect.
    const ConnectionOptions options = ConnectionOptions::fromDsn(server);
    const SQLRETURN result = inner_->connectOptions(server, options, user, authentication);
    if (!SQL_SUCCEEDED(result)) {
        // The failure gets a MySQL-style first record, while the inner connection's own result
        // code is returned unchanged.
        mapConnectFailure(result);
        return result;
    }
    // identify runs only after success, because it asks the connected inner connection for its
    // DBMS name and version.
    identify(options.value(ConnectionKey::Redshift));
    trace("// native DBMS Type: | " + nativeDbmsType());
    return result;
}

SQLRETURN MySQLImpersonatorConnection::driverConnect(SQLHWND window, const SQLCHAR* connectionText,
                                                     SQLSMALLINT connectionTextLength,
                                                     SQLCHAR* outText, SQLSMALLINT outBufferLength,
                                                     SQLSMALLINT* outLength,
                                                     SQLUSMALLINT completion) {
    diagnostics_.clear();
    // The DSN is taken from the parsed connection text, not from a separate argument as in
    // connectStrings.
    const ConnectionOptions options =
        ConnectionOptions::fromText(makeConnectionString(connectionText, connectionTextLength));
    dataSourceName_ = options.value(ConnectionKey::Dsn);
    if (!inner_) {
        postState("08001");
        return SQL_ERROR;
    }
    const SQLRETURN result = inner_->driverConnectOptions(window, options, outText, outBufferLength,
                                                          outLength, completion);
    if (!SQL_SUCCEEDED(result)) {
        mapConnectFailure(result);
        return result;
    }
    identify(options.value(ConnectionKey::Redshift));
    trace("// native DBMS Type: | " + nativeDbmsType());
    return result;
}

void MySQLImpersonatorConnection::identify(const std::string& redshiftValue) {
    // The names read at this connect replace anything kept before; an empty
    // one (the adapted driver did not answer) is asked again later.
    const std::string name = inner_->adaptedDbmsName();
    const std::string version = inner_->infoDbmsVer();
    // A DBMS name beginning "DB2" marks DB2. Its version text then decides the type: a version
    // starting "SQL" gives "DB2 LUW" and any other gives "DB2 AS400".
    const bool db2 = name.compare(0, 3, "DB2") == 0;
    // Redshift is taken from the option only when the source is not DB2, and the option is
    // compared without case, so "yes" counts.
    const bool redshift = !db2 && upperCase(redshiftValue) == "YES";
    // The lock is taken only after both inner calls, so the cache mutex is never held while the
    // inner connection is asked.
    std::lock_guard guard(cacheMutex_);
    dbmsNameCache_ = name;
    nativeDbmsVersionCache_ = version;
    if (db2) {
        // nativeDbmsType_ is written only for DB2 and isRedshift_ only to true, so a reconnect
        // never clears either value.
        nativeDbmsType_ = version.compare(0, 3, "SQL") == 0 ? "DB2 LUW" : "DB2 AS400";
    }
    if (redshift) {
        isRedshift_ = true;
    }
}

SQLRETURN MySQLImpersonatorConnection::disconnect() {
    // Diagnostics are cleared first. With no inner connection, disconnecting counts as a success.
    clearAllDiagnostics();
    return inner_ ? inner_->disconnect() : SQL_SUCCESS;
}

// --- Failures -----------------------------------------------------------------------------

MySQLImpersonatorConnection::FirstRecord MySQLImpersonatorConnection::readFirstRecord() {
    FirstRecord record;
    // Five state characters plus a terminator.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    // A failure the inner connection passed on unposted is still held by
    // the adapted driver. It is read first: naming the component of a
    // record asks the adapted driver again, which clears its records.
    const bool unposted = diagnostics_.isEmpty() && inner_ && inner_->diagnostics().isEmpty() &&
                          inner_->isConnected();
    const SQLRETURN read = readWholeText(
        [&](SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
            return unposted ? inner_->nativeError(state, &native, message, size, length)
                            : getDiagRec(1, state, &native, message, size, length);
        },
        record.message);
    if (!SQL_SUCCEEDED(read)) {
        return record;
    }
    // Forces the state to end with a terminator before it is turned into a std::string, whatever
    // the read put into the buffer.
    state[sizeof state - 1] = 0;
    record.found = true;
    record.state = reinterpret_cast<const char*>(state);
    record.native = native;
    return record;
}

void MySQLImpersonatorConnection::mapConnectFailure(SQLRETURN result) {
    const FirstRecord record = readFirstRecord();
    // With nothing to read, SQL_ERROR still needs a record, so 08001 is posted. SQL_INVALID_HANDLE
    // or SQL_NO_DATA leaves the list empty.
    if (!record.found) {
        // An error must come with a record; SQL_NO_DATA needs none.
        if (result == SQL_ERROR) {
            postState("08001");
        }
        return;
    }
    // A general error (the adapted driver refused to try) is neither a
    // refused login nor a lost connection: its text stands alone.
    const std::string prefix = record.state == "08001"   ? "Access denied: "
                               : record.state == "HY000" ? ""
                                                         : "Lost connection to MySQL: ";
    // The record is prepended, so it becomes record 1 ahead of anything already posted.
    diagnostics_.prependRecord(record.state, record.native,
                               prefix + withoutBracketedPrefixes(record.message), -1, -1);
}

// Same reading as mapConnectFailure but with no prefix, and HY000 as the fallback, for failures
// after the connection exists.
void MySQLImpersonatorConnection::repostFailure(SQLRETURN result) {
    const FirstRecord record = readFirstRecord();
    if (!record.found) {
        if (result == SQL_ERROR) {
            postState("HY000");
        }
        return;
    }
    diagnostics_.prependRecord(record.state, record.native,
                               withoutBracketedPrefixes(record.message), -1, -1);
}

SQLRETURN MySQLImpersonatorConnection::endTran(SQLSMALLINT completionType) {
    clearAllDiagnostics();
    if (!inner_) {
        // 08003 here, not 08001, because ending a transaction needs an existing connection rather
        // than a new one.
        postState("08003");
        return SQL_ERROR;
    }
    const SQLRETURN result = inner_->endTran(completionType);
    if (!SQL_SUCCEEDED(result)) {
        repostFailure(result);
    }
    return result;
}

SQLRETURN MySQLImpersonatorConnection::setAttrAutocommit(SQLUINTEGER value) {
    clearAllDiagnostics();
    if (!inner_) {
        // Without an inner connection, the base class stores and validates the setting itself.
        return MySQLBaseConnection::setAttrAutocommit(value);
    }
    const SQLRETURN result = inner_->setAttrAutocommit(value);
    if (!SQL_SUCCEEDED(result)) {
        repostFailure(result);
    }
    return result;
}

// --- Diagnostics --------------------------------------------------------------------------

SQLRETURN MySQLImpersonatorConnection::getDiagRec(SQLSMALLINT recNumber, SQLCHAR* state,
                                                  SQLINTEGER* native, SQLCHAR* message,
                                                  SQLSMALLINT bufferLength,
                                                  SQLSMALLINT* textLength) {
    if (recNumber > kHighestRecord) {
        return SQL_NO_DATA;
    }
    // Records posted by this connection win. The inner connection's records are read only when
    // this one holds none, so a reposted failure hides the raw record it was built from.
    if (!diagnostics_.isEmpty() || !inner_) {
        return MySQLBaseConnection::getDiagRec(recNumber, state, native, message, bufferLength,
                                               textLength);
    }
    return inner_->getDiagRec(recNumber, state, native, message, bufferLength, textLength);
}

SQLRETURN MySQLImpersonatorConnection::getDiagField(SQLSMALLINT recNumber, SQLSMALLINT identifier,
                                                    SQLPOINTER value, SQLSMALLINT bufferLength,
                                                    SQLSMALLINT* stringLength) {
    if (recNumber > kHighestRecord) {
        return SQL_NO_DATA;
    }
    if (!diagnostics_.isEmpty() || !inner_) {
        return MySQLBaseConnection::getDiagField(recNumber, identifier, value, bufferLength,
                                                 stringLength);
    }
    return inner_->getDiagField(recNumber, identifier, value, bufferLength, stringLength);
}

SQLRETURN MySQLImpersonatorConnection::error(SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    // Same source choice as getDiagRec but with no record limit, since error reads one record at a
    // time.
    if (!diagnostics_.isEmpty() || !inner_) {
        return MySQLBaseConnection::error(state, native, message, bufferLength, textLength);
    }
    return inner_->error(state, native, message, bufferLength, textLength);
}

// --- Information --------------------------------------------------------------------------

SQLRETURN MySQLImpersonatorConnection::getInfo(SQLUSMALLINT infoType, SQLPOINTER value,
                                               SQLSMALLINT bufferLength,
                                               SQLSMALLINT* stringLength) {
    // Clearing first keeps an earlier call's failure from showing after this one.
    clearAllDiagnostics();
    std::string text;
    switch (infoType) {
        case INFO_ADAPTED_DRIVER_NAME:
            // The adapted-driver names are answered as text even without an inner connection, as
            // an empty string.
            text = inner_ ? inner_->infoDriverName() : std::string();
            break;
        case INFO_ADAPTED_DRIVER_VERSION:
            text = inner_ ? inner_->infoDriverVer() : std::string();
            break;
        case INFO_ADAPTED_DBMS_NAME:
            // Both DBMS answers go through the caches filled at connect time.
            text = dbmsName();
            break;
        case INFO_ADAPTED_DBMS_VERSION:
            text = nativeDbmsVersion();
            break;
        case kForwardedInfoType:
            return forwardInfo(infoType, value, bufferLength, stringLength);
        default:
            return MySQLBaseConnection::getInfo(infoType, value, bufferLength, stringLength);
    }
    // A cut text is still a success, as for every other text answer.
    copyStringOutShort(value, stringLength, text, bufferLength, true);
    return SQL_SUCCESS;
}

// The adapted driver answers this type itself; the inner connection's own
// information table does not know it.
SQLRETURN MySQLImpersonatorConnection::forwardInfo(SQLUSMALLINT infoType, SQLPOINTER value,
                                                   SQLSMALLINT bufferLength,
                                                   SQLSMALLINT* stringLength) {
    // isConnected also checks that inner_ exists, so the dereferences below cannot meet a null
    // pointer.
    if (!isConnected()) {
        postState("08003");
        return SQL_ERROR;
    }
    // The raw handle is passed so that the adapted driver answers, rather than the inner
    // connection's table.
    const SQLRETURN result = inner_->nativeGetInfo(inner_->nativeConnectionHandle(), infoType,
                                                   value, bufferLength, stringLength);
    if (!SQL_SUCCEEDED(result)) {
        repostFailure(result);
    }
    return result;
}

SQLSMALLINT MySQLImpersonatorConnection::getInfoValueType(SQLUSMALLINT infoType) {
    // Every type from the first to the last adapted type, inclusive, is reported as a pointer
    // answer.
    if (infoType >= INFO_ADAPTED_DRIVER_NAME && infoType <= INFO_ADAPTED_DBMS_VERSION) {
        return SQL_IS_POINTER;
    }
    return MySQLBaseConnection::getInfoValueType(infoType);
}

std::string MySQLImpersonatorConnection::infoDbmsVer() {
    // Always "5.6", matching kDefaultServerVersion (50600), whatever the real source reports.
    return "5.6";
}

std::string MySQLImpersonatorConnection::infoDatabaseName() {
    return inner_ ? inner_->infoDatabaseName() : MySQLBaseConnection::infoDatabaseName();
}

std::string MySQLImpersonatorConnection::infoServerName() {
    return inner_ ? inner_->infoServerName() : MySQLBaseConnection::infoServerName();
}

std::string MySQLImpersonatorConnection::infoUserName() {
    return inner_ ? inner_->infoUserName() : MySQLBaseConnection::infoUserName();
}

std::string MySQLImpersonatorConnection::dbmsName() {
    {
        // The lock covers only the cache read, so the inner call below runs unlocked.
        std::lock_guard guard(cacheMutex_);
        if (!dbmsNameCache_.empty()) {
            return dbmsNameCache_;
        }
    }
    if (!inner_) {
        return MySQLBaseConnection::dbmsName();
    }
    // Unconnected, the inner connection answers with a stand-in name that
    // must not outlive this call.
    return inner_->dbmsName();
}

std::string MySQLImpersonatorConnection::nativeDbmsVersion() {
    {
        std::lock_guard guard(cacheMutex_);
        if (!nativeDbmsVersionCache_.empty()) {
            return nativeDbmsVersionCache_;
        }
    }
    // Unconnected, the answer is "" and nothing is cached, so a later connected call still asks.
    if (!inner_ || !inner_->isConnected()) {
        return {};
    }
    const std::string version = inner_->infoDbmsVer();
    std::lock_guard guard(cacheMutex_);
    // Another thread may have filled the cache while the lock was released. Its value is kept, so
    // all callers see one version.
    if (nativeDbmsVersionCache_.empty()) {
        nativeDbmsVersionCache_ = version;
    }
    return nativeDbmsVersionCache_;
}

bool MySQLImpersonatorConnection::isRedshift() const {
    std::lock_guard guard(cacheMutex_);
    return isRedshift_;
}

std::string MySQLImpersonatorConnection::nativeDbmsType() const {
    std::lock_guard guard(cacheMutex_);
    return nativeDbmsType_;
}

// --- Flags and attributes of the inner connection ----------------------------------------

bool MySQLImpersonatorConnection::isConnected() const {
    // Connection state lives only on the inner connection. Without one this connection is never
    // connected, and setConnected does nothing.
    return inner_ && inner_->isConnected();
}

void MySQLImpersonatorConnection::setConnected(bool connected) {
    if (inner_) {
        inner_->setConnected(connected);
    }
}

// From here on, each flag and attribute belongs to the inner connection when one exists. The base
// class holds them only while there is none, so values set before the inner connection existed are
// not carried over.
bool MySQLImpersonatorConnection::isWideApi() const {
    return inner_ ? inner_->isWideApi() : MySQLBaseConnection::isWideApi();
}

void MySQLImpersonatorConnection::setWideApi(bool wide) {
    if (inner_) {
        inner_->setWideApi(wide);
    } else {
        MySQLBaseConnection::setWideApi(wide);
    }
}

bool MySQLImpersonatorConnection::isUnicodeTextTypes() const {
    return inner_ ? inner_->isUnicodeTextTypes() : MySQLBaseConnection::isUnicodeTextTypes();
}

void MySQLImpersonatorConnection::setUnicodeTextTypes(bool unicode) {
    if (inner_) {
        inner_->setUnicodeTextTypes(unicode);
    } else {
        MySQLBaseConnection::setUnicodeTextTypes(unicode);
    }
}

void MySQLImpersonatorConnection::setQueryLog(SQLINTEGER thresholdMs, const std::string& path) {
    if (inner_) {
        inner_->setQueryLog(thresholdMs, path);
    } else {
        MySQLBaseConnection::setQueryLog(thresholdMs, path);
    }
}

bool MySQLImpersonatorConnection::isQueryLogOn() const {
    return inner_ ? inner_->isQueryLogOn() : MySQLBaseConnection::isQueryLogOn();
}

void MySQLImpersonatorConnection::writeQueryLog(std::int64_t elapsedMs, const std::string& sql) {
    if (inner_) {
        inner_->writeQueryLog(elapsedMs, sql);
    } else {
        MySQLBaseConnection::writeQueryLog(elapsedMs, sql);
    }
}

std::int64_t MySQLImpersonatorConnection::queryLogTime() const {
    return inner_ ? inner_->queryLogTime() : MySQLBaseConnection::queryLogTime();
}

std::uint32_t MySQLImpersonatorConnection::databaseEncoding() const {
    return inner_ ? inner_->databaseEncoding() : MySQLBaseConnection::databaseEncoding();
}

std::uint32_t MySQLImpersonatorConnection::sendEncoding() const {
    return inner_ ? inner_->sendEncoding() : MySQLBaseConnection::sendEncoding();
}

std::uint32_t MySQLImpersonatorConnection::receiveEncoding() const {
    return inner_ ? inner_->receiveEncoding() : MySQLBaseConnection::receiveEncoding();
}

void MySQLImpersonatorConnection::setSendEncodingId(std::uint32_t encoding) {
    if (inner_) {
        inner_->setSendEncodingId(encoding);
    } else {
        MySQLBaseConnection::setSendEncodingId(encoding);
    }
}

void MySQLImpersonatorConnection::setReceiveEncodingId(std::uint32_t encoding) {
    if (inner_) {
        inner_->setReceiveEncodingId(encoding);
    } else {
        MySQLBaseConnection::setReceiveEncodingId(encoding);
    }
}

SQLUINTEGER MySQLImpersonatorConnection::getAttrAutocommit() const {
    return inner_ ? inner_->getAttrAutocommit() : MySQLBaseConnection::getAttrAutocommit();
}

SQLRETURN MySQLImpersonatorConnection::setAttrAccessMode(SQLUINTEGER value) {
    // A setter's result comes from whichever object stored the value, so a refusal by the inner
    // connection reaches the caller.
    return inner_ ? inner_->setAttrAccessMode(value)
                  : MySQLBaseConnection::setAttrAccessMode(value);
}

SQLUINTEGER MySQLImpersonatorConnection::getAttrAccessMode() const {
    return inner_ ? inner_->getAttrAccessMode() : MySQLBaseConnection::getAttrAccessMode();
}

SQLRETURN MySQLImpersonatorConnection::setAttrLoginTimeout(SQLUINTEGER value) {
    return inner_ ? inner_->setAttrLoginTimeout(value)
                  : MySQLBaseConnection::setAttrLoginTimeout(value);
}

SQLUINTEGER MySQLImpersonatorConnection::getAttrLoginTimeout() const {
    return inner_ ? inner_->getAttrLoginTimeout() : MySQLBaseConnection::getAttrLoginTimeout();
}

SQLRETURN MySQLImpersonatorConnection::setAttrConnectionTimeout(SQLUINTEGER value) {
    return inner_ ? inner_->setAttrConnectionTimeout(value)
                  : MySQLBaseConnection::setAttrConnectionTimeout(value);
}

SQLUINTEGER MySQLImpersonatorConnection::getAttrConnectionTimeout() const {
    return inner_ ? inner_->getAttrConnectionTimeout()
                  : MySQLBaseConnection::getAttrConnectionTimeout();
}

SQLRETURN MySQLImpersonatorConnection::setAttrCurrentCatalog(const std::string& value) {
    return inner_ ? inner_->setAttrCurrentCatalog(value)
                  : MySQLBaseConnection::setAttrCurrentCatalog(value);
}

std::string MySQLImpersonatorConnection::getAttrCurrentCatalog() const {
    return inner_ ? inner_->getAttrCurrentCatalog() : MySQLBaseConnection::getAttrCurrentCatalog();
}

// --- Table schemas and column types -------------------------------------------------------

void MySQLImpersonatorConnection::setTableSchema(const std::string& table,
                                                 const std::string& schema) {
    std::lock_guard guard(cacheMutex_);
    // One schema per table name. The key is compared exactly, unlike the case-insensitive matching
    // of column types, and a repeat overwrites the earlier schema.
    tableSchemas_[table] = schema;
}

std::string MySQLImpersonatorConnection::tableSchema(const std::string& table) const {
    std::lock_guard guard(cacheMutex_);
    const auto found = tableSchemas_.find(table);
    // An unknown table gives "".
    return found == tableSchemas_.end() ? std::string() : found->second;
}

void MySQLImpersonatorConnection::addColumnType(const std::string& schema, const std::string& table,
                                                const std::string& column, SQLSMALLINT type) {
    ColumnType entry{schema, table, column, type};
    // The trace is written before locking. Duplicate entries are not checked, so adding the same
    // column twice keeps both.
    trace("// add column type: " + qualifiedName(entry));
    std::lock_guard guard(cacheMutex_);
    columnTypes_.push_back(std::move(entry));
}

void MySQLImpersonatorConnection::clearColumnTypes(const std::string& schema,
                                                   const std::string& table) {
    std::string lines = "// clear column types for table: " + schema + "." + table + "\n";
    {
        std::lock_guard guard(cacheMutex_);
        // stable_partition moves matching entries to the back while surviving entries keep their
        // order. For example, [a.T.x, b.t.y, c.U.z] with schema "%" and table "t" leaves [c.U.z]
        // and removes the first two.
        const auto removed = std::stable_partition(
            columnTypes_.begin(), columnTypes_.end(),
            [&](const ColumnType& entry) { return !matches(entry, schema, table); });
        for (auto entry = removed; entry != columnTypes_.end(); ++entry) {
            lines += "// --> delete:  " + qualifiedName(*entry) + "\n";
        }
        columnTypes_.erase(removed, columnTypes_.end());
    }
    // Trace text is built under the lock but written after its release.
    if (isTracing()) {
        writeTrace(lines);
    }
}

void MySQLImpersonatorConnection::clearTimeColumns() {
    std::string lines = "// clear all time columns\n";
    {
        std::lock_guard guard(cacheMutex_);
        // Every cached entry is removed, not only time columns, since the cache holds only what
        // addColumnType stored.
        for (const ColumnType& entry : columnTypes_) {
            lines += "// --> delete:  " + qualifiedName(entry) + "\n";
        }
        columnTypes_.clear();
    }
    if (isTracing()) {
        writeTrace(lines);
    }
}

bool MySQLImpersonatorConnection::hasColumnTypes() const {
    std::lock_guard guard(cacheMutex_);
    return !columnTypes_.empty();
}

void MySQLImpersonatorConnection::noteInsert(LastInsert insert) {
    std::lock_guard guard(cacheMutex_);
    // The atomic flag is written under the same lock as lastInsert_, recording whether the insert
    // covered more than one row.
    multiRowInsert_ = insert.rows > 1;
    lastInsert_ = std::move(insert);
}

void MySQLImpersonatorConnection::noteSingleRow(std::string_view text) {
    // The relaxed atomic read lets statements skip the mutex when no multi-row insert is noted.
    // After a 3-row insert, the next INSERT text resets lastInsert_ to an empty LastInsert, whose
    // rows of 0 clear the flag.
    if (multiRowInsert_.load(std::memory_order_relaxed) &&
        startsWithIgnoringAsciiCase(text, "INSERT")) {
        noteInsert({});
    }
}

MySQLImpersonatorConnection::LastInsert MySQLImpersonatorConnection::lastInsert() const {
    std::lock_guard guard(cacheMutex_);
    return lastInsert_;
}

std::vector<MySQLImpersonatorConnection::ColumnType>
MySQLImpersonatorConnection::getColumnsForTable(const std::string& schema, const std::string& table,
                                                bool includeTime, bool includeClob) const {
    // Matching entries are copied out, so callers keep nothing that points into the shared cache.
    std::vector<ColumnType> found;
    {
        std::lock_guard guard(cacheMutex_);
        for (const ColumnType& entry : columnTypes_) {
            // An entry is wanted when it is a time column and time was asked for, or a long
            // varchar and CLOB columns were asked for. With both flags false, nothing is returned.
            const bool wanted = (includeTime && isTimeType(entry.type)) ||
                                (includeClob && entry.type == SQL_LONGVARCHAR);
            if (wanted && matches(entry, schema, table)) {
                found.push_back(entry);
            }
        }
    }
    // The trace lists only the matches, after the lock is released, and is built only when tracing
    // is on.
    if (isTracing()) {
        std::string lines = "// get columns for table: " + schema + "." + table +
                            " include time: " + flag(includeTime) +
                            " include clob: " + flag(includeClob) + "\n";
        for (const ColumnType& entry : found) {
            lines += "// --> " + qualifiedName(entry) + "\n";
        }
        writeTrace(lines);
    }
    return found;
}
