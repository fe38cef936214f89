/*
 * The statement behind every handle of the MySQL face. It wraps an inner statement (inner_) and
 * sends most calls to it; while the statement holds a result of its own (hasOwnResult), the base
 * Statement answers instead, and calls that set state can go to both sides through onBothSides.
 * prepare reads the MySQL text, answers sql-mode settings itself, requotes identifiers with double
 * quotes and prepares the rest on the inner statement; execute runs it, logs its time and notes
 * PostgreSQL INSERT row counts. Diagnostics come from this statement's own records while it has
 * any, else from the inner statement's, up to record 3. Column and parameter types are adjusted so
 * that a MySQL client sees types it knows.
 */
#include "driver/adapter/MySQLImpersonatorStatement.h"

#include <array>
#include <cstring>
#include <exception>
#include <string_view>

#include "driver/adapter/AdapterText.h"
#include "driver/adapter/DialectText.h"
#include "driver/adapter/MySQLImpersonatorConnection.h"
#include "driver/sql/SqlTextScanner.h"
#include "driver/core/StringOutput.h"
#include "platform/AsciiCase.h"

namespace {

// getDiagRec and getDiagField answer SQL_NO_DATA above this record number without asking either
// side.
constexpr SQLSMALLINT kHighestRecord = 3;
// Buffer for copying a record's message; one byte goes to the terminator, so at most 511
// characters are read.
constexpr std::size_t kMessageSize = 512;

// Both success codes count; SQL_NO_DATA, SQL_NEED_DATA and errors do not.
bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The line is copied and terminated only while tracing, so untraced calls pay for no string.
void trace(const Statement& statement, std::string_view line) {
    if (statement.isTracing()) {
        std::string text(line);
        text += '\n';
        statement.writeTrace(text);
    }
}

// DB2 types a MySQL client does not know, and what they are shown as.
struct TypeMapping {
    SQLSMALLINT from;
    SQLSMALLINT to;
};

// clang-format off
constexpr TypeMapping kDb2TypeMap[] = {
    {-99,  SQL_LONGVARCHAR},   // CLOB
    {-97,  SQL_LONGVARCHAR},   // long graphic text
    {-350, SQL_LONGVARCHAR},   // DBCLOB
    {2005, SQL_LONGVARCHAR},   // CLOB, JDBC numbering
    {-96,  SQL_VARCHAR},       // vargraphic
    {-95,  SQL_CHAR},          // graphic
};
// clang-format on

bool isPostgreSqlText(SQLSMALLINT type) {
    // describeCol shows these types as SQL_VARCHAR when the source reports itself as PostgreSQL.
    return type == SQL_LONGVARCHAR || type == SQL_TYPE_TIME || type == SQL_TIME;
}

}  // namespace

// --- Construction ----------------------------------------------------------------

MySQLImpersonatorStatement::MySQLImpersonatorStatement(Connection* connection)
    : Statement(connection) {}

// The inner statement goes first: it frees the adapted driver's handle.
MySQLImpersonatorStatement::~MySQLImpersonatorStatement() {
    inner_.reset();
}

// --- Shared helpers ----------------------------------------------------------------

MySQLImpersonatorConnection* MySQLImpersonatorStatement::impersonator() const {
    // The cast is unchecked: every statement of this class must be made by a
    // MySQLImpersonatorConnection.
    return static_cast<MySQLImpersonatorConnection*>(connection_);
}

// Classifies by the source's DBMS name. "DB2/400" is tested before "DB2" because the shorter
// prefix also matches it: a name starting "DB2/400" is Db2400, any other name starting "DB2" is
// Db2Luw, and an exact "PostgreSQL" is PostgreSQL.
MySQLImpersonatorStatement::DatabaseFamily MySQLImpersonatorStatement::databaseFamily() {
    // Asked several times a statement: the connection's source stays.
    if (family_) {
        return *family_;
    }
    const std::string name = impersonator()->dbmsName();
    DatabaseFamily family = DatabaseFamily::Other;
    if (name == "PostgreSQL") {
        family = DatabaseFamily::PostgreSQL;
    } else if (name.compare(0, 7, "DB2/400") == 0) {
        family = DatabaseFamily::Db2400;
    } else if (name.compare(0, 3, "DB2") == 0) {
        family = DatabaseFamily::Db2Luw;
    }
    // An empty name, as read while unconnected, is not cached, so a call after the connect can
    // still decide the family.
    if (!name.empty()) {
        family_ = family;
    }
    return family;
}

// The statement is freed with SQL_DROP before it is deleted, so that its inner statement is
// released too; a null pointer is skipped.
void MySQLImpersonatorStatement::TemporaryRelease::operator()(
    MySQLImpersonatorStatement* statement) const {
    if (statement != nullptr) {
        statement->freeStmt(SQL_DROP);
        delete statement;
    }
}

// Makes a sibling statement on the same connection. If creation throws, the failure is traced and
// an empty holder is returned. If the made statement is of another class, `made` deletes it on
// return. Ownership passes to the TemporaryStatement only after the cast has succeeded.
MySQLImpersonatorStatement::TemporaryStatement
MySQLImpersonatorStatement::makeTemporaryStatement() {
    std::unique_ptr<Statement> made;
    try {
        made.reset(connection_->createStatement());
    } catch (const std::exception& failure) {
        trace(*this, std::string("// could not make a statement: ") + failure.what());
        return TemporaryStatement();
    }
    auto* statement = dynamic_cast<MySQLImpersonatorStatement*>(made.get());
    if (statement == nullptr) {
        return TemporaryStatement();
    }
    made.release();
    return TemporaryStatement(statement);
}

// Each executing call starts here. Once the connection is marked down (for example by an 08S01
// read in repostFirstRecord), this posts 08S01 and the call fails without reaching the inner
// statement.
bool MySQLImpersonatorStatement::checkConnected() {
    diagnostics_.clear();
    // The inner statement's records of an earlier call go too: its
    // executions run below the calls that would clear them.
    if (inner_ != nullptr) {
        inner_->diagnostics().clear();
    }
    if (impersonator()->isConnected()) {
        return true;
    }
    postState("08S01");
    return false;
}

// With no own records, reading through this statement reaches the inner's records via getDiagRec
// below. With own records, the inner is read directly. A missing inner leaves the result code
// unchanged.
SQLRETURN MySQLImpersonatorStatement::repostInnerError(SQLRETURN result) {
    // Whatever this statement posted already must not be read back as the
    // inner statement's error; with none, its own reading goes to the inner.
    Statement* source = diagnostics_.isEmpty() ? this : inner_.get();
    return source != nullptr ? repostFirstRecord(*source, result) : result;
}

// Copies source's record 1 into this statement's records, without its bracketed prefixes. Because
// it is prepended, it becomes record 1, and from then on getDiagRec answers with own records and
// hides the inner's. The state buffer holds five characters plus a terminator.
SQLRETURN MySQLImpersonatorStatement::repostFirstRecord(Statement& source, SQLRETURN result) {
    std::array<SQLCHAR, 6> state{};
    SQLINTEGER native = 0;
    std::array<SQLCHAR, kMessageSize> message{};
    SQLSMALLINT length = 0;
    const SQLRETURN read =
        source.getDiagRec(1, state.data(), &native, message.data(), kMessageSize, &length);
    if (!succeeded(read)) {
        // No record to pass on: the result code speaks for itself.
        return result;
    }
    const std::string stateText(reinterpret_cast<const char*>(state.data()),
                                strnlen(reinterpret_cast<const char*>(state.data()), 5));
    // A lost link marks the whole connection down, so later calls on any statement fail at
    // checkConnected.
    if (stateText == "08S01") {
        impersonator()->setConnected(false);
    }
    const std::string_view text(
        reinterpret_cast<const char*>(message.data()),
        strnlen(reinterpret_cast<const char*>(message.data()), kMessageSize - 1));
    diagnostics_.prependRecord(stateText, native, withoutBracketedPrefixes(text), -1, -1);
    return result;
}

// Gives null, with 08S01 posted, when there is no inner statement.
Statement* MySQLImpersonatorStatement::innerForCall() {
    // A forwarded call replaces whatever an earlier call left here, so that
    // the inner statement's records are the ones read back. Most calls find
    // nothing to clear: the check is cheaper than the call.
    if (!diagnostics_.isEmpty()) {
        diagnostics_.clear();
    }
    if (inner_ == nullptr) {
        postState("08S01");
    }
    return inner_.get();
}

// Calls the member through a pointer, so the inner statement's own override runs. Args are deduced
// apart from Params, so each argument converts to the parameter type at the call. Without an inner
// statement the answer is SQL_ERROR with 08S01 posted.
template <typename... Params, typename... Args>
SQLRETURN MySQLImpersonatorStatement::toInner(SQLRETURN (Statement::*operation)(Params...),
                                              Args... args) {
    Statement* inner = innerForCall();
    return inner != nullptr ? (inner->*operation)(args...) : SQL_ERROR;
}

// The own call is a lambda because the base-class version must be named explicitly; a member
// pointer would dispatch back to this class.
template <typename OwnCall, typename... Params, typename... Args>
SQLRETURN MySQLImpersonatorStatement::ownElseInner(OwnCall ownCall,
                                                   SQLRETURN (Statement::*operation)(Params...),
                                                   Args... args) {
    return hasOwnResult() ? ownCall() : toInner(operation, args...);
}

// Drops an earlier own result, its description and its cursor position, so that a new prepare or
// execution does not leave it answering.
void MySQLImpersonatorStatement::releaseOwnResult() {
    if (hasOwnResult()) {
        releaseRecordset();
        resetResultDescription();
        markBeforeStart();
    }
}

// With an own result, the own side answers and the inner side follows it; the inner side's code is
// ignored. Otherwise the inner side answers first and the own side follows, and the own side's
// records are dropped. The other side follows only when the answer succeeded, unless
// evenWhenRefused is set. The answering side's code is returned.
template <typename OwnCall, typename InnerCall>
SQLRETURN MySQLImpersonatorStatement::onBothSides(OwnCall ownCall, InnerCall innerCall,
                                                  bool evenWhenRefused) {
    if (hasOwnResult()) {
        const SQLRETURN rc = ownCall();
        if (inner_ != nullptr && (evenWhenRefused || succeeded(rc))) {
            innerCall(*inner_);
        }
        return rc;
    }
    Statement* inner = innerForCall();
    if (inner == nullptr) {
        return SQL_ERROR;
    }
    const SQLRETURN rc = innerCall(*inner);
    if (evenWhenRefused || succeeded(rc)) {
        ownCall();
        // Only the inner statement's answer counts: its records, not ours.
        diagnostics_.clear();
    }
    return rc;
}

// --- Freeing and closing -------------------------------------------------------------

SQLRETURN MySQLImpersonatorStatement::freeStmt(SQLUSMALLINT option) {
    // SQL_DROP frees this statement's state and then the inner one's; the inner's result wins
    // whenever there is an inner statement.
    switch (option) {
        case SQL_DROP: {
            const SQLRETURN own = Statement::freeStmt(option);
            return inner_ != nullptr ? inner_->freeStmt(option) : own;
        }
        case SQL_CLOSE:
        case SQL_UNBIND:
        case SQL_RESET_PARAMS:
            // Buffers the application releases must be forgotten by both
            // sides, whichever answers now.
            return onBothSides([&] { return Statement::freeStmt(option); },
                               [&](Statement& inner) { return inner.freeStmt(option); }, true);
        default: {
            // Any other option goes to the inner statement alone.
            return toInner(&Statement::freeStmt, option);
        }
    }
}

// evenWhenRefused is true: a side with no open cursor must not keep the other side from closing.
SQLRETURN MySQLImpersonatorStatement::closeCursor() {
    // Behind an inner result the base still counts itself executed; it is
    // closed with it, so that cursor names and attributes may be set again.
    return onBothSides([&] { return hasOwnResult() ? Statement::closeCursor() : closeResults(); },
                       [&](Statement& inner) { return inner.closeCursor(); }, true);
}

// --- Attributes and bindings -----------------------------------------------------

SQLRETURN MySQLImpersonatorStatement::setStmtAttr(SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER stringLength) {
    // Mirrored only on success, so a value the answering side refuses is not kept by the other.
    return onBothSides(
        [&] { return Statement::setStmtAttr(attribute, value, stringLength); },
        [&](Statement& inner) { return inner.setStmtAttr(attribute, value, stringLength); }, false);
}

SQLRETURN MySQLImpersonatorStatement::getStmtAttr(SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER bufferLength,
                                                  SQLINTEGER* stringLength) {
    // Read from the inner statement even while an own result answers; onBothSides copies each
    // accepted setting there.
    return toInner(&Statement::getStmtAttr, attribute, value, bufferLength, stringLength);
}

SQLRETURN MySQLImpersonatorStatement::bindCol(SQLUSMALLINT column, SQLSMALLINT valueType,
                                              SQLPOINTER value, SQLLEN bufferLength,
                                              SQLLEN* lengthOrIndicator) {
    // Bound on both sides, so the application's buffers are filled whichever side produces the
    // next result.
    return onBothSides(
        [&] {
            return Statement::bindCol(column, valueType, value, bufferLength, lengthOrIndicator);
        },
        [&](Statement& inner) {
            return inner.bindCol(column, valueType, value, bufferLength, lengthOrIndicator);
        },
        false);
}

SQLRETURN MySQLImpersonatorStatement::bindParameter(SQLUSMALLINT number,
                                                    SQLSMALLINT inputOutputType,
                                                    SQLSMALLINT valueType, SQLSMALLINT sqlType,
                                                    SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                                    SQLPOINTER value, SQLLEN bufferLength,
                                                    SQLLEN* lengthOrIndicator) {
    // Only the inner statement executes, so parameters are bound there alone.
    return toInner(&Statement::bindParameter, number, inputOutputType, valueType, sqlType,
                   columnSize, decimalDigits, value, bufferLength, lengthOrIndicator);
}

// --- Diagnostics ---------------------------------------------------------------------

SQLRETURN MySQLImpersonatorStatement::getDiagRec(SQLSMALLINT recNumber, SQLCHAR* state,
                                                 SQLINTEGER* native, SQLCHAR* message,
                                                 SQLSMALLINT bufferLength,
                                                 SQLSMALLINT* textLength) {
    // Own records take precedence: once this statement has any, the inner statement's records are
    // not read.
    trace(*this, "// getDiagRec");
    if (recNumber > kHighestRecord) {
        return SQL_NO_DATA;
    }
    SQLRETURN rc = SQL_NO_DATA;
    if (diagnostics_.isEmpty()) {
        trace(*this, "// getting native records");
        if (inner_ != nullptr) {
            rc = inner_->getDiagRec(recNumber, state, native, message, bufferLength, textLength);
        }
    } else {
        trace(*this, "// getting records that were already added");
        rc = Statement::getDiagRec(recNumber, state, native, message, bufferLength, textLength);
    }
    trace(*this, "// getDiagRec complete");
    return rc;
}

SQLRETURN MySQLImpersonatorStatement::getDiagField(SQLSMALLINT recNumber, SQLSMALLINT identifier,
                                                   SQLPOINTER value, SQLSMALLINT bufferLength,
                                                   SQLSMALLINT* stringLength) {
    // The same record cap and source choice as getDiagRec.
    if (recNumber > kHighestRecord) {
        return SQL_NO_DATA;
    }
    if (!diagnostics_.isEmpty()) {
        return Statement::getDiagField(recNumber, identifier, value, bufferLength, stringLength);
    }
    return inner_ != nullptr
               ? inner_->getDiagField(recNumber, identifier, value, bufferLength, stringLength)
               : SQL_NO_DATA;
}

SQLRETURN MySQLImpersonatorStatement::error(SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    // Own records first, else the inner statement's, as in getDiagRec.
    if (!diagnostics_.isEmpty()) {
        return Statement::error(state, native, message, bufferLength, textLength);
    }
    return inner_ != nullptr ? inner_->error(state, native, message, bufferLength, textLength)
                             : SQL_NO_DATA;
}

// --- Result description --------------------------------------------------------------

SQLRETURN MySQLImpersonatorStatement::colAttribute(SQLUSMALLINT column, SQLUSMALLINT field,
                                                   SQLPOINTER characterAttribute,
                                                   SQLSMALLINT bufferLength,
                                                   SQLSMALLINT* stringLength,
                                                   SQLLEN* numericAttribute) {
    // Unlike describeCol, no type adjustment is applied here.
    return ownElseInner(
        [&] {
            return Statement::colAttribute(column, field, characterAttribute, bufferLength,
                                           stringLength, numericAttribute);
        },
        &Statement::colAttribute, column, field, characterAttribute, bufferLength, stringLength,
        numericAttribute);
}

SQLRETURN MySQLImpersonatorStatement::describeCol(SQLUSMALLINT column, SQLCHAR* name,
                                                  SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                                                  SQLSMALLINT* dataType, SQLULEN* columnSize,
                                                  SQLSMALLINT* decimalDigits,
                                                  SQLSMALLINT* nullable) {
    // rc stays SQL_ERROR when there is no inner statement; innerForCall has then posted 08S01.
    SQLRETURN rc = SQL_ERROR;
    if (hasOwnResult()) {
        rc = Statement::describeCol(column, name, bufferLength, nameLength, dataType, columnSize,
                                    decimalDigits, nullable);
    } else if (Statement* inner = innerForCall(); inner != nullptr) {
        rc = inner->describeCol(column, name, bufferLength, nameLength, dataType, columnSize,
                                decimalDigits, nullable);
    }
    // PostgreSQL text is mapped first, then the DB2 table is applied. Example: a PostgreSQL
    // SQL_TYPE_TIME column becomes SQL_VARCHAR, and the DB2 table leaves it unchanged because the
    // name does not start with "DB2".
    if (dataType != nullptr) {
        SQLSMALLINT type = *dataType;
        if (isPostgreSqlText(type) && impersonator()->dbmsName() == "PostgreSQL") {
            type = SQL_VARCHAR;
        }
        *dataType = adjustColumnDataType(type);
    }
    return rc;
}

// Applies only when the DBMS name starts with "DB2", which covers both LUW and DB2/400. The first
// matching entry wins; for example -350 becomes SQL_LONGVARCHAR and -95 becomes SQL_CHAR. Unlisted
// types pass through.
SQLSMALLINT MySQLImpersonatorStatement::adjustColumnDataType(SQLSMALLINT dataType) {
    if (impersonator()->dbmsName().compare(0, 3, "DB2") != 0) {
        return dataType;
    }
    for (const TypeMapping& mapping : kDb2TypeMap) {
        if (mapping.from == dataType) {
            trace(*this, "// changed dataType from: " + std::to_string(dataType) +
                             " to: " + std::to_string(mapping.to));
            return mapping.to;
        }
    }
    return dataType;
}

SQLRETURN MySQLImpersonatorStatement::numResultCols(SQLSMALLINT* count) {
    return ownElseInner([&] { return Statement::numResultCols(count); }, &Statement::numResultCols,
                        count);
}

SQLRETURN MySQLImpersonatorStatement::rowCount(SQLLEN* count) {
    return ownElseInner([&] { return Statement::rowCount(count); }, &Statement::rowCount, count);
}

// --- Fetching ------------------------------------------------------------------------

// Hot: runs for every row, kept beside the rest of the per-row path.
[[gnu::hot]] SQLRETURN MySQLImpersonatorStatement::fetch() {
    // ownElseInner spelt out: a direct call is cheaper for every row.
    if (hasOwnResult()) {
        // An own result is fetched by the base class; the inner statement is never touched.
        return Statement::fetch();
    }
    Statement* inner = innerForCall();
    return inner != nullptr ? inner->fetch() : SQL_ERROR;
}

SQLRETURN MySQLImpersonatorStatement::fetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
    return ownElseInner([&] { return Statement::fetchScroll(orientation, offset); },
                        &Statement::fetchScroll, orientation, offset);
}

SQLRETURN MySQLImpersonatorStatement::extendedFetch(SQLUSMALLINT orientation, SQLLEN offset,
                                                    SQLULEN* rowCount, SQLUSMALLINT* rowStatus) {
    return ownElseInner(
        [&] { return Statement::extendedFetch(orientation, offset, rowCount, rowStatus); },
        &Statement::extendedFetch, orientation, offset, rowCount, rowStatus);
}

SQLRETURN MySQLImpersonatorStatement::getData(SQLUSMALLINT column, SQLSMALLINT valueType,
                                              SQLPOINTER value, SQLLEN bufferLength,
                                              SQLLEN* lengthOrIndicator) {
    return ownElseInner(
        [&] {
            return Statement::getData(column, valueType, value, bufferLength, lengthOrIndicator);
        },
        &Statement::getData, column, valueType, value, bufferLength, lengthOrIndicator);
}

SQLRETURN MySQLImpersonatorStatement::moreResults() {
    // Always forwarded, even while an own result answers.
    return toInner(&Statement::moreResults);
}

// --- Parameters and data at execution ------------------------------------------------

SQLRETURN MySQLImpersonatorStatement::cancel() {
    // Only the inner statement runs anything that could be cancelled.
    return toInner(&Statement::cancel);
}

SQLRETURN MySQLImpersonatorStatement::paramData(SQLPOINTER* value) {
    return toInner(&Statement::paramData, value);
}

SQLRETURN MySQLImpersonatorStatement::putData(SQLPOINTER data, SQLLEN length) {
    return toInner(&Statement::putData, data, length);
}

SQLRETURN MySQLImpersonatorStatement::numParams(SQLSMALLINT* count) {
    return toInner(&Statement::numParams, count);
}

SQLRETURN MySQLImpersonatorStatement::describeParam(SQLUSMALLINT number, SQLSMALLINT* dataType,
                                                    SQLULEN* parameterSize,
                                                    SQLSMALLINT* decimalDigits,
                                                    SQLSMALLINT* nullable) {
    // When this fails, every parameter is described as nullable-unknown SQL_VARCHAR of size 256
    // with 0 digits, and SQL_SUCCESS is returned. The trace reads record 1 before this statement's
    // records are cleared.
    const SQLRETURN rc = toInner(&Statement::describeParam, number, dataType, parameterSize,
                                 decimalDigits, nullable);
    if (!succeeded(rc)) {
        if (isTracing()) {
            trace(*this, "// describeParameter failed, returning SQL_VARCHAR values");
            std::array<SQLCHAR, 6> state{};
            SQLINTEGER native = 0;
            std::array<SQLCHAR, kMessageSize> message{};
            SQLSMALLINT length = 0;
            if (succeeded(
                    getDiagRec(1, state.data(), &native, message.data(), kMessageSize, &length))) {
                trace(*this, std::string("// error message: ") +
                                 reinterpret_cast<const char*>(message.data()));
            }
        }
        // Clients describe every parameter before binding it: text always
        // fits, and the failure is no failure of theirs.
        diagnostics_.clear();
        if (dataType != nullptr) {
            *dataType = SQL_VARCHAR;
        }
        if (parameterSize != nullptr) {
            *parameterSize = 256;
        }
        if (decimalDigits != nullptr) {
            *decimalDigits = 0;
        }
        if (nullable != nullptr) {
            *nullable = SQL_NULLABLE_UNKNOWN;
        }
        return SQL_SUCCESS;
    }
    if (dataType == nullptr) {
        return rc;
    }
    // On success, PostgreSQL timestamps and GUIDs are described as SQL_VARCHAR, a GUID also with 0
    // digits; the DB2 table is applied after that.
    SQLSMALLINT type = *dataType;
    const bool postgres = databaseFamily() == DatabaseFamily::PostgreSQL;
    if (postgres && (type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP)) {
        trace(*this, "// postgres timestamp, returning SQL_VARCHAR value");
        type = SQL_VARCHAR;
    } else if (postgres && type == SQL_GUID) {
        trace(*this, "// postgres guid, returning SQL_VARCHAR value");
        type = SQL_VARCHAR;
        if (decimalDigits != nullptr) {
            *decimalDigits = 0;
        }
    }
    *dataType = adjustColumnDataType(type);
    return rc;
}

// --- Native execution ----------------------------------------------------------------

SQLRETURN MySQLImpersonatorStatement::executeNativeQuery(const std::string& text) {
    // Runs the text on the inner statement as given: no MySQL reading, no record clearing and no
    // query logging.
    if (inner_ == nullptr) {
        postState("08S01");
        return SQL_ERROR;
    }
    return inner_->executeQuery(text, 0);
}

// Order matters: the connection check clears old records, any own result is released, and a
// prepared sql-mode setting is answered without the source and without timing. Only then is the
// inner statement run, timed and, for a PostgreSQL INSERT, its row count noted.
SQLRETURN MySQLImpersonatorStatement::execute() {
    if (!checkConnected()) {
        return SQL_ERROR;
    }
    releaseOwnResult();
    if (preparedSqlMode_) {
        return setSqlMode(*preparedSqlMode_);
    }
    const bool logged = impersonator()->isQueryLogOn();
    if (logged) {
        startTimer();
    }
    if (inner_ == nullptr) {
        postState("08S01");
        return SQL_ERROR;
    }
    const SQLRETURN rc = inner_->execute();
    // As a direct execution is: whatever its outcome, it took that long.
    if (logged) {
        logQueryTime(preparedText_);
    }
    SQLLEN rows = 0;
    // Rows are read only for a prepared PostgreSQL INSERT that succeeded; the row count must
    // succeed too, or nothing is noted.
    if (preparedInsert_ && succeeded(rc) && succeeded(inner_->rowCount(&rows))) {
        noteInsert(preparedText_, rows);
    }
    // A failure's first record is rewritten as this statement's own record 1, without bracketed
    // prefixes.
    return succeeded(rc) ? rc : repostInnerError(rc);
}

// The per-prepare state is reset before anything can fail, so that a failed prepare leaves no
// earlier sql-mode plan or insert flag for execute.
SQLRETURN MySQLImpersonatorStatement::prepare(const SQLCHAR* text, SQLINTEGER length) {
    diagnostics_.clear();
    releaseOwnResult();
    preparedSqlMode_.reset();
    preparedInsert_ = false;
    if (inner_ == nullptr) {
        postState("08S01");
        return SQL_ERROR;
    }
    std::string read = makeStatementText(text, length);
    // On failure, returns SQL_ERROR without preparing anything on the inner statement.
    if (!readMySqlText(read)) {
        return SQL_ERROR;
    }
    // Answered by the face itself at each execution, never by the source.
    preparedSqlMode_ = MySqlSqlMode::readSet(read);
    if (preparedSqlMode_) {
        preparedText_ = read;
        if (!preparedSqlMode_->refusal.empty()) {
            postState("42000", preparedSqlMode_->refusal.c_str());
            preparedSqlMode_.reset();
            return SQL_ERROR;
        }
        return SQL_SUCCESS;
    }
    // The requoted text is what the source prepares, what the query log records and what is noted
    // for an insert.
    preparedText_ = quoteIdentifiers(read, '"');
    // Case-insensitive, but the text must start with INSERT: a leading space or comment means no
    // row count is noted.
    preparedInsert_ = databaseFamily() == DatabaseFamily::PostgreSQL &&
                      startsWithIgnoringAsciiCase(preparedText_, "INSERT");
    // SQL_NTS works because c_str() gives a null-terminated string.
    const SQLRETURN rc =
        inner_->prepare(reinterpret_cast<const SQLCHAR*>(preparedText_.c_str()), SQL_NTS);
    return succeeded(rc) ? rc : repostInnerError(rc);
}
