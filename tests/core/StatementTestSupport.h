/*
 * Builds the fixture the statement tests share: a StatementFixture owns one TestEnvironment, one
 * TestConnection bound to it and one RecordingStatement bound to that connection. Public fields on
 * the connection decide each information answer and limit. Executing a RecordingStatement splices
 * every parameter row into the text and appends the result to the connection's sent log. Tests
 * then read that log, the query log, the trace and the statement's counters and accessors.
 * createStatement also returns a RecordingStatement, so every statement of one connection logs to
 * the same vector.
 */
#pragma once

// Shared pieces of the statement tests: an environment with a captured
// trace, a connection whose information answers and limits the test sets,
// and a statement that records the texts it would send to a data source.

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/Connection.h"
#include "driver/core/Descriptor.h"
#include "driver/core/Environment.h"
#include "driver/core/MemoryRecordset.h"
#include "driver/core/Statement.h"

namespace stmt_test {

// Both overrides work on the public fields: setting tracing turns tracing on, and writeTrace
// appends each piece to trace with nothing between pieces.
class TestEnvironment : public Environment {
  public:
    TestEnvironment()
        : Environment("com.example.stmt-test", "morvanex.so", "Vorlan Tarvex", "Vorlan") {}

    bool isTracing() const override { return tracing; }
    void writeTrace(std::string_view text) override { trace.append(text); }

    bool tracing = false;
    std::string trace;
};

// Every text a statement of this connection sent, in order.
using TextLog = std::vector<std::string>;

// Connecting and disconnecting always succeed without doing anything. Every information answer and
// limit below comes from a public field, so a test sets the field before the statement asks.
class TestConnection : public Connection {
  public:
    explicit TestConnection(Environment* environment) : Connection(environment) {}

    SQLRETURN connectStrings(const std::string&, const std::string&, const std::string&) override {
        return SQL_SUCCESS;
    }
    SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*, SQLUSMALLINT) override {
        return SQL_SUCCESS;
    }
    SQLRETURN disconnect() override { return SQL_SUCCESS; }
    Statement* createStatement() override;

    // Inverted: with serverCursors at its default of false, the connection reports that server
    // cursors are avoided.
    bool avoidServerCursors() const override { return !serverCursors; }
    bool tolerateCloseWithoutCursor() const override { return tolerateClose; }
    std::string dbmsName() override { return "TestDB"; }

    std::int64_t queryLogTime() const override { return queryLogThreshold; }
    // Each entry is the elapsed time, one space, then the text. For example, 12 and "SELECT 1" are
    // stored as "12 SELECT 1".
    void writeQueryLog(std::int64_t elapsedMs, const std::string& text) override {
        queryLog.push_back(std::to_string(elapsedMs) + " " + text);
    }
    SQLUINTEGER infoScrollOptions() override { return scrollOptions; }
    SQLUINTEGER infoCursorSensitivity() override { return cursorSensitivity; }
    SQLUINTEGER infoAsyncMode() override { return asyncMode; }
    SQLUINTEGER infoBookmarkPersistence() override { return bookmarkPersistence; }
    SQLUSMALLINT infoMaxCursorNameLen() override { return maxCursorNameLen; }
    std::string infoDataSourceName() override { return "TestDsn"; }
    SQLUINTEGER infoForwardOnlyCursorAttributes1() override { return attributes1[0]; }
    SQLUINTEGER infoKeysetCursorAttributes1() override { return attributes1[1]; }
    SQLUINTEGER infoDynamicCursorAttributes1() override { return attributes1[2]; }
    SQLUINTEGER infoStaticCursorAttributes1() override { return attributes1[3]; }
    SQLUINTEGER infoForwardOnlyCursorAttributes2() override { return attributes2[0]; }
    SQLUINTEGER infoKeysetCursorAttributes2() override { return attributes2[1]; }
    SQLUINTEGER infoDynamicCursorAttributes2() override { return attributes2[2]; }
    SQLUINTEGER infoStaticCursorAttributes2() override { return attributes2[3]; }
    SQLUINTEGER keysetSizeMax() override { return keysetMax; }
    SQLUINTEGER maxLengthMin() override { return maxLengthLow; }
    SQLUINTEGER maxLengthMax() override { return maxLengthHigh; }
    SQLUINTEGER queryTimeoutMin() override { return timeoutLow; }
    SQLUINTEGER queryTimeoutMax() override { return timeoutHigh; }

    bool serverCursors = false;
    bool tolerateClose = false;
    // The defaults advertise all four scroll options and both sensitivities, so these answers
    // limit no cursor request unless a test narrows them.
    SQLUINTEGER scrollOptions =
        SQL_SO_FORWARD_ONLY | SQL_SO_STATIC | SQL_SO_KEYSET_DRIVEN | SQL_SO_DYNAMIC;
    SQLUINTEGER cursorSensitivity = SQL_INSENSITIVE | SQL_SENSITIVE;
    SQLUINTEGER asyncMode = SQL_AM_NONE;
    SQLUINTEGER bookmarkPersistence = 0;
    SQLUSMALLINT maxCursorNameLen = 0;
    // By cursor type: forward-only, keyset, dynamic, static.
    SQLUINTEGER attributes1[4] = {1, 2, 3, 4};
    // Same order as attributes1, whose four distinct values let an expectation tell which cursor
    // type's entry was read.
    SQLUINTEGER attributes2[4] = {0xF, 0xF, 0xF, 0xF};
    SQLUINTEGER keysetMax = 0;
    SQLUINTEGER maxLengthLow = 0;
    SQLUINTEGER maxLengthHigh = 0;
    SQLUINTEGER timeoutLow = 0;
    SQLUINTEGER timeoutHigh = 0;
    std::int64_t queryLogThreshold = 0;
    std::vector<std::string> queryLog;
    // Texts sent by the statements of this connection.
    TextLog sent;
};

// A statement that does what a data-source statement does with parameters
// when binding is off: for every row of the parameter array, splice the
// values into the text, then "send" it (record it in the connection's log).
class RecordingStatement : public Statement {
  public:
    // log_ binds to the connection's sent vector, so the connection must outlive this statement.
    explicit RecordingStatement(TestConnection* connection)
        : Statement(connection), log_(connection->sent) {}

    // The call is counted first, so executions also rises for calls that return early.
    SQLRETURN executeStatement(std::string& text) override {
        ++executions;
        // An array size of zero counts as one, so text without a parameter array is still sent
        // once; an array size of 3 sends three texts.
        const SQLULEN rows = std::max<SQLULEN>(currentApd_->getArraySize(), 1);
        for (SQLULEN row = 0; row < rows; ++row) {
            // Returns before this row is recorded, but the texts of earlier rows stay in the log.
            if (hasPendingDataAtExec(row)) {
                return SQL_NEED_DATA;
            }
            // Each row splices into a fresh copy, so one row's values never carry into the next.
            std::string copy = text;
            const SQLRETURN rc = substituteParameters(copy, currentApd_, ipd_.get(), row);
            // Any code other than SQL_SUCCESS, SQL_SUCCESS_WITH_INFO included, stops the loop and
            // is returned unchanged.
            if (rc != SQL_SUCCESS) {
                return rc;
            }
            log_.push_back(copy);
        }
        // After every row has been sent, a recordset is attached only when makeResult is set, and
        // executeResult is returned either way.
        if (makeResult) {
            setRecordset(std::make_unique<MemoryRecordset>(this));
        }
        return executeResult;
    }

    // Records the text unchanged, with no splicing, and ignores the second argument.
    SQLRETURN executeQuery(std::string text, SQLULEN) override {
        log_.push_back(text);
        return SQL_SUCCESS;
    }

    // Access to the state the tests arrange or inspect.
    void setState(StatementState state) { state_ = state; }
    const std::string& storedCursorName() const { return cursorName_; }
    const std::string& sqlText() const { return sqlText_; }
    const std::string& preparedText() const { return preparedText_; }
    bool beforeStart() const { return beforeStart_; }
    bool afterEnd() const { return afterEnd_; }
    SQLLEN storedRowCount() const { return rowCount_; }
    Descriptor* implicitApd() const { return implicitApd_.get(); }
    Descriptor* implicitArd() const { return implicitArd_.get(); }
    void setFetchBookmark(SQLLEN* pointer) { fetchBookmarkPtr_ = pointer; }

    int executions = 0;
    bool makeResult = false;
    SQLRETURN executeResult = SQL_SUCCESS;

  private:
    TextLog& log_;
};

// Defined after RecordingStatement because it needs the complete type.
inline Statement* TestConnection::createStatement() {
    return new RecordingStatement(this);
}

// One environment, connection and statement per test.
struct StatementFixture {
    // Declaration order is construction order: the connection needs the environment's address, and
    // the statement needs the connection's. Destruction runs in reverse, so the statement goes
    // first.
    TestEnvironment environment;
    TestConnection connection{&environment};
    RecordingStatement statement{&connection};

    // SQLSTATE of record 1, or "" when there is none.
    std::string firstState() { return stateOf(statement, 1); }
    // The buffer holds five SQLSTATE characters and a zero. Any return other than SQL_SUCCESS,
    // SQL_SUCCESS_WITH_INFO included, gives an empty string.
    static std::string stateOf(Statement& statement, SQLSMALLINT record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[512];
        SQLSMALLINT length = 0;
        if (statement.getDiagRec(record, state, &native, message, sizeof message, &length) !=
            SQL_SUCCESS) {
            return {};
        }
        return reinterpret_cast<const char*>(state);
    }
    // The return code is ignored. The message buffer starts zeroed, so it reads as empty if
    // nothing is written into it.
    std::string firstMessage() {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[512] = {};
        SQLSMALLINT length = 0;
        statement.getDiagRec(1, state, &native, message, sizeof message, &length);
        return reinterpret_cast<const char*>(message);
    }
    std::size_t recordCount() { return statement.diagnostics().recordCount(); }
};

}  // namespace stmt_test
