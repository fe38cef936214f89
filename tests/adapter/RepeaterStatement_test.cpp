// The repeater statement on the DB2 stand-in: what reaches the adapted
// driver (read from its journal) for attributes, parameters, execution,
// catalog calls and column descriptions, and how failures are reported.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "driver/adapter/ODBCRepeaterStatement.h"
#include "driver/core/Descriptor.h"
#include "tests/adapter/RepeaterTestSupport.h"

using namespace repeater_test;

namespace {

// Reports a chosen host application name through hostAppName and keeps the recording of its base
// class. The Session passes its host argument here, so the table-type cases can run the statement
// as if a named host program called it.
class HostEnvironment : public RecordingEnvironment {
  public:
    explicit HostEnvironment(std::string host)
        : RecordingEnvironment(true), host_(std::move(host)) {}
    const std::string& hostAppName() const override { return host_; }

  private:
    std::string host_;
};

// A connected repeater connection on a variant of the stand-in, run
// through `commands` first, and one statement on it.
struct Session {
    // Builds the DSNs from the variant and keys, then sends each command to the adapted library
    // before connecting. The library's scripted failures, results and reported info are therefore
    // in place when the connection and its native statement are allocated. A statement object is
    // made even when the connect expectation fails, so later ASSERTs still have something to act
    // on.
    explicit Session(const std::string& variant = "", OdbcSandbox::Keys keys = {},
                     const std::vector<std::string>& commands = {},
                     const std::string& host = "tests")
        : dsns(variant, std::move(keys)), environment(host) {
        for (const std::string& command : commands) {
            // Each command splits at its first blank into a verb and its argument. "fail
            // SQLAllocHandle:3|HY001|0|no statements today" becomes verb "fail" with the rest as
            // its argument. A command with no blank, such as "journal-clear", is sent with an
            // empty argument.
            const auto blank = command.find(' ');
            dsns.library.control(command.substr(0, blank),
                                 blank == std::string::npos ? "" : command.substr(blank + 1));
        }
        EXPECT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
        statement = std::make_unique<ODBCRepeaterStatement>(&connection);
        // The journal is cleared only after the connect and the statement allocation, so it holds
        // just the calls made by the test body. Without this, the call counts the tests check
        // would include the setup calls.
        dsns.library.clearJournal();
    }
    // Journal lines of calls to the named driver function, as the DSN helper finds them.
    std::vector<std::string> calls(const std::string& function) const {
        return dsns.calls(function);
    }
    // The lines of bound parameters journaled at execution.
    std::vector<std::string> parameterLines() const {
        std::vector<std::string> found;
        for (const std::string& line : dsns.library.journalLines()) {
            // rfind with position 0 is a prefix test. Only lines that begin with two blanks and
            // "param " are kept, in journal order.
            if (line.rfind("  param ", 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Declaration order matters. The connection is built with the address of environment, which
    // must already exist. The statement, declared last, is destroyed first, while its connection
    // is still alive.
    SevrinDsns dsns;
    HostEnvironment environment;
    ODBCRepeaterConnection connection{&environment};
    // Held by pointer so a test can destroy the statement early with reset() and then check what
    // its destruction sent to the driver.
    std::unique_ptr<ODBCRepeaterStatement> statement;
};

// The statement's own records as "STATE native message".
std::vector<std::string> ownRecords(Statement& statement) {
    // Reads only the repeater statement's own diagnostic header, not records the adapted driver
    // holds. Records are numbered from 1. The state buffer takes five characters and a terminator,
    // and a message longer than 1023 bytes is cut by the buffer size.
    std::vector<std::string> out;
    DiagnosticHeader& area = statement.diagnostics();
    for (SQLSMALLINT n = 1; n <= static_cast<SQLSMALLINT>(area.recordCount()); ++n) {
        char state[6] = {};
        SQLINTEGER native = 0;
        char message[1024] = {};
        area.getDiagField(n, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr);
        // The native code is a fixed-size integer, so its buffer length is passed as 0.
        area.getDiagField(n, SQL_DIAG_NATIVE, &native, 0, nullptr);
        area.getDiagField(n, SQL_DIAG_MESSAGE_TEXT, message, sizeof message, nullptr);
        out.push_back(std::string(state) + " " + std::to_string(native) + " " + message);
    }
    return out;
}

// A journal item's value: a quoted text without its quotes (escapes
// kept), "null", or the bare word.
std::string item(const std::string& line, const std::string& key) {
    const auto start = line.find(" " + key + "=");
    if (start == std::string::npos) {
        return "<none>";
    }
    auto i = start + key.size() + 2;
    if (line[i] != '"') {
        // A bare value runs to the next blank. At the end of the line find gives npos and substr
        // takes the rest, so catalog=null yields "null".
        return line.substr(i, line.find(' ', i) - i);
    }
    std::string text;
    // Copies up to the first quote that is not escaped. A backslash is copied together with the
    // character after it, so an escaped quote neither ends the value nor loses its backslash:
    // `\"a\"` comes back as `\"a\"`. An unterminated quote runs to the end of the line.
    for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            text += line[i++];
        }
        text += line[i];
    }
    return text;
}

// Catalog calls take SQLCHAR pointers; this only reinterprets the C string, so the text must
// outlive the call.
const SQLCHAR* text(const char* value) {
    return reinterpret_cast<const SQLCHAR*>(value);
}

// Both wrappers pass SQL_NTS, so the statement takes the length from the text's terminator.
SQLRETURN execDirect(ODBCRepeaterStatement& statement, const std::string& sql) {
    return statement.execDirect(sqlText(sql), SQL_NTS);
}

SQLRETURN prepare(ODBCRepeaterStatement& statement, const std::string& sql) {
    return statement.prepare(sqlText(sql), SQL_NTS);
}

// --- Read-only guard ---------------------------------------------------------------

struct ReadOnlyCase {
    const char* name;
    const char* sql;
    // Whether the guard is expected to refuse the text when the connection is read-only; under
    // read-write no case is refused.
    bool refused;
};

// Expected outcomes: leading blanks and tabs are skipped and the first word is matched regardless
// of case, so "InSeRt", "DROP" and a lone "update" are refused. A word followed directly by a
// parenthesis, a text opening with a parenthesis and one opening with a comment are all expected
// to reach the driver.
const ReadOnlyCase kReadOnlyCases[] = {
    {"BlanksAndMixedCaseInsert", "  \t InSeRt into t values (1)", true},
    {"DropInCapitals", "DROP TABLE t", true},
    {"UpdateAlone", "update", true},
    {"InsertDirectlyFollowedByParenthesis", "insert(a) values (1)", false},
    {"OpeningParenthesis", "(select 1)", false},
    {"Comment", "/* c */ delete from t", false},
};

class ReadOnlyTest : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyTest, RefusesModifyingStatementsBeforeTheDriver) {
    const ReadOnlyCase& c = GetParam();
    // Each mode gets a fresh session, so the journal and records of one run do not carry into the
    // other.
    for (const bool readOnly : {true, false}) {
        Session session;
        session.connection.setAttrAccessMode(readOnly ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE);
        // Only the read-only run of a refused case expects the refusal; every read-write run
        // expects success and no records.
        const bool refused = readOnly && c.refused;
        const std::string refusal =
            "42000 100 Data modification not allowed. Data source is read-only.";
        const std::vector<std::string> expected =
            refused ? std::vector<std::string>{refusal} : std::vector<std::string>{};
        EXPECT_EQ(session.statement->executeQuery(c.sql, 0), refused ? SQL_ERROR : SQL_SUCCESS);
        EXPECT_EQ(ownRecords(*session.statement), expected);
        // The prepare is a call of its own: its refusal alone is left.
        EXPECT_EQ(prepare(*session.statement, c.sql), refused ? SQL_ERROR : SQL_SUCCESS);
        EXPECT_EQ(ownRecords(*session.statement), expected);
        // Both driver entry points are summed. The result is 2 when executeQuery and prepare each
        // reached the driver, and 0 when the refusal stopped both before it.
        EXPECT_EQ(session.calls("SQLExecDirect").size() + session.calls("SQLPrepare").size(),
                  refused ? 0u : 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Repeater, ReadOnlyTest, ::testing::ValuesIn(kReadOnlyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A connection that is gone -------------------------------------------------------

struct ClosedCase {
    const char* name;
    // The operation under test, run on a statement whose connection was disconnected.
    std::function<SQLRETURN(ODBCRepeaterStatement&)> call;
    // The single record the statement must hold afterwards, in the form ownRecords gives.
    const char* record;
    bool locks;  // takes the connection's lock before finding it closed
};

const char* const kLinkFailure = "08S01 0 Communication link failure";

// Only executeQuery reports "HY000 1000 Connection lost"; the others report the link failure. Only
// ExecDirect is marked as taking the connection's lock.
const ClosedCase kClosedCases[] = {
    {"ExecuteQuery", [](ODBCRepeaterStatement& s) { return s.executeQuery("select 1", 0); },
     "HY000 1000 Connection lost", false},
    {"ExecDirect", [](ODBCRepeaterStatement& s) { return execDirect(s, "select 1"); }, kLinkFailure,
     true},
    {"Execute", [](ODBCRepeaterStatement& s) { return s.execute(); }, kLinkFailure, false},
    {"Fetch", [](ODBCRepeaterStatement& s) { return s.fetch(); }, kLinkFailure, false},
    {"Tables",
     [](ODBCRepeaterStatement& s) {
         return s.tables(nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0);
     },
     kLinkFailure, false},
};

class ClosedTest : public ::testing::TestWithParam<ClosedCase> {};

// Closing the connection freed the native statement with it: nothing
// reaches the driver any more, not even when ours is freed.
TEST_P(ClosedTest, NothingReachesTheDriver) {
    const ClosedCase& c = GetParam();
    Session session;
    ASSERT_EQ(session.connection.disconnect(), SQL_SUCCESS);
    // Cleared after the disconnect, so anything the journal holds at the end came from the call
    // below or from freeing the statement.
    session.dsns.library.clearJournal();
    SQLRETURN rc = SQL_SUCCESS;
    // A call that takes the lock runs on this thread with the lock free. Any other call runs on a
    // second thread while this thread holds the connection's lock. It must return within 60
    // seconds, which shows it finds the connection closed without waiting for the lock.
    if (c.locks) {
        rc = c.call(*session.statement);
    } else {
        session.connection.lock();
        auto result = std::async(std::launch::async, [&] { return c.call(*session.statement); });
        const bool finished =
            result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        // The lock is released before get(). A call that did wait for the lock can then still
        // finish, and the test reports the failure instead of hanging.
        session.connection.unlock();
        EXPECT_TRUE(finished) << "waited for the connection's lock";
        rc = result.get();
    }
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(ownRecords(*session.statement), std::vector<std::string>{c.record});
    // Dropping and then destroying the statement must leave the journal empty: no free of the
    // native statement may reach the driver.
    EXPECT_EQ(session.statement->freeStmt(SQL_DROP), SQL_SUCCESS);
    session.statement.reset();
    EXPECT_EQ(session.dsns.library.journal(), "");
}

INSTANTIATE_TEST_SUITE_P(Repeater, ClosedTest, ::testing::ValuesIn(kClosedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RepeaterStatement, WithoutANativeStatementOperationsReportTheConfiguration) {
    // The adapted library is told to fail SQLAllocHandle for handle type 3, SQL_HANDLE_STMT, so
    // the statement exists without a native handle.
    Session session("", {}, {"fail SQLAllocHandle:3|HY001|0|no statements today"});
    EXPECT_EQ(session.statement->nativeStatementHandle(), nullptr);
    EXPECT_EQ(session.statement->executeQuery("select 1", 0), SQL_ERROR);
    EXPECT_EQ(session.statement->fetch(), SQL_ERROR);
    const std::string error = "HY000 100 Driver configuration error";
    // Both failed calls leave a record, so two identical configuration errors are expected: one
    // from executeQuery and one from fetch.
    EXPECT_EQ(ownRecords(*session.statement), (std::vector<std::string>{error, error}));
}

TEST(RepeaterStatement, Odbc2DriverAllocatesAndFreesItsOwnWay) {
    // On the "odbc2" variant, SQL_DROP is expected to reach the driver as SQLFreeStmt with option
    // 1, the value of SQL_DROP. On the default variant FreeTest expects SQLFreeHandle instead.
    Session session("odbc2");
    ASSERT_NE(session.statement->nativeStatementHandle(), nullptr);
    EXPECT_EQ(execDirect(*session.statement, "select 1 from t"), SQL_SUCCESS);
    EXPECT_EQ(session.statement->freeStmt(SQL_DROP), SQL_SUCCESS);
    ASSERT_EQ(session.calls("SQLFreeStmt").size(), 1u);
    EXPECT_EQ(item(session.calls("SQLFreeStmt")[0], "option"), "1");
}

// --- Attributes ------------------------------------------------------------------------

TEST(RepeaterStatement, DescriptorHandlesAreAnsweredHereAndNeverForwarded) {
    // Runs on the default library and on "wonly", whose statement-attribute calls are journaled
    // with a W suffix.
    for (const std::string variant : {"", "wonly"}) {
        Session session(variant);
        ODBCRepeaterStatement& statement = *session.statement;
        const Descriptor* expected[] = {
            statement.getAttrAppRowDesc(), statement.getAttrAppParamDesc(),
            statement.getAttrImpRowDesc(), statement.getAttrImpParamDesc()};
        // The four descriptor attributes are consecutive ODBC values in the order app row, app
        // param, imp row, imp param. Subtracting SQL_ATTR_APP_ROW_DESC therefore indexes expected.
        for (SQLINTEGER attribute = SQL_ATTR_APP_ROW_DESC; attribute <= SQL_ATTR_IMP_PARAM_DESC;
             ++attribute) {
            SQLPOINTER handle = nullptr;
            EXPECT_EQ(statement.getStmtAttr(attribute, &handle, 0, nullptr), SQL_SUCCESS);
            EXPECT_EQ(handle, expected[attribute - SQL_ATTR_APP_ROW_DESC]);
        }
        // Our descriptor handles mean nothing to the adapted driver.
        EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_APP_ROW_DESC, statement.getAttrAppRowDesc(), 0),
                  SQL_SUCCESS);
        const std::string w = variant.empty() ? "" : "W";
        // Neither the reads nor the set of a descriptor attribute may appear in the journal.
        EXPECT_TRUE(session.calls("SQLGetStmtAttr" + w).empty());
        EXPECT_TRUE(session.calls("SQLSetStmtAttr" + w).empty());

        // Every other attribute reaches the driver, through SQLGetStmtAttrW
        // when that is all it has, with the caller's arguments.
        SQLULEN timeout = 99;
        // The query timeout 7 travels in the pointer value itself, as ODBC passes integer
        // attributes. timeout starts at 99 so a read that never happened would show. The journal
        // must also show buflen=8, the caller's buffer length passed on unchanged.
        EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(7), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(statement.getStmtAttr(SQL_ATTR_QUERY_TIMEOUT, &timeout, 8, nullptr), SQL_SUCCESS);
        EXPECT_EQ(timeout, 7u);
        ASSERT_EQ(session.calls("SQLGetStmtAttr" + w).size(), 1u) << variant;
        EXPECT_EQ(item(session.calls("SQLGetStmtAttr" + w)[0], "buflen"), "8");
    }
}

// The adapted driver is bound to one internal buffer per parameter: arrays
// of parameter rows and binding offsets must not reach it.
TEST(RepeaterStatement, ParameterRowAttributesStayHere) {
    Session session;
    ODBCRepeaterStatement& statement = *session.statement;
    // With the default binding, an array of three parameter rows is refused with HYC00 before the
    // driver. The same attribute succeeds in the sessions below where ParameterBinding is NO.
    EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
              SQL_ERROR);
    EXPECT_EQ(ownRecords(statement).at(0), "HYC00 0 Optional feature not implemented");
    SQLLEN offset = 0;
    EXPECT_EQ(statement.setStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    // The offset pointer is accepted, yet no SQLSetStmtAttr reaches the driver.
    EXPECT_TRUE(session.calls("SQLSetStmtAttr").empty());

    // This statement applies the offset when it reads the application's values.
    SQLINTEGER values[2] = {11, 22};
    SQLLEN indicators[2] = {0, 0};
    ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, values, 0,
                                      indicators),
              SQL_SUCCESS);
    // The offset changes after the bind, so it must be read at execution. With 4 added to the
    // address of values, the value read is values[1] = 22, which is 0x16 and is journaled as the
    // little-endian bytes "16000000".
    offset = sizeof(SQLINTEGER);
    EXPECT_EQ(statement.executeQuery("insert into t values (?)", 0), SQL_SUCCESS);
    ASSERT_EQ(session.parameterLines().size(), 1u);
    EXPECT_EQ(item(session.parameterLines()[0], "data"), "16000000");
}

// --- Parameters ------------------------------------------------------------------------

template <typename T>
std::vector<unsigned char> bytesOf(const T& value, std::size_t size = sizeof(T)) {
    // Copies the raw bytes of value, sizeof(T) of them by default. For a wide string literal T is
    // the whole array, so the terminator is included.
    std::vector<unsigned char> out(size);
    std::memcpy(out.data(), &value, size);
    return out;
}

std::vector<unsigned char> textBytes(const std::string& value) {
    // The string's bytes followed by its terminating zero.
    return {value.c_str(), value.c_str() + value.size() + 1};
}

struct ParameterCase {
    const char* name;
    SQLSMALLINT valueType;
    SQLSMALLINT sqlType;
    std::vector<unsigned char> value;  // empty: a null value pointer
    const SQLLEN* indicator;           // null: no length/indicator
    std::string read;                  // bytes the driver read, or "NULL"
};

// Indicator values whose addresses the case table stores. The test copies the value into a local
// before binding, because the bind takes a non-const pointer.
const SQLLEN kZero = 0;
const SQLLEN kNts = SQL_NTS;
const SQLLEN kThree = 3;
const SQLLEN kNull = SQL_NULL_DATA;

// Every value is bound with BufferLength 0, as applications bind input.
const ParameterCase kParameterCases[] = {
    {"Integer", SQL_C_LONG, SQL_INTEGER, bytesOf<SQLINTEGER>(42), &kZero, "2a000000"},
    {"IntegerWithoutIndicator", SQL_C_LONG, SQL_INTEGER, bytesOf<SQLINTEGER>(-2), nullptr,
     "feffffff"},
    {"DefaultTypeOfInteger", SQL_C_DEFAULT, SQL_INTEGER, bytesOf<SQLINTEGER>(258), &kNts,
     "02010000"},
    {"String", SQL_C_CHAR, SQL_VARCHAR, textBytes("hello"), &kNts, "68656c6c6f"},
    {"StringWithoutIndicator", SQL_C_CHAR, SQL_VARCHAR, textBytes("abc"), nullptr, "616263"},
    {"StringWithLength", SQL_C_CHAR, SQL_VARCHAR, textBytes("hello"), &kThree, "68656c"},
    {"LongerThanTheFirstBuffer", SQL_C_CHAR, SQL_VARCHAR, textBytes(std::string(300, 'x')), &kNts,
     [] {
         // Builds 600 hex digits, "78" for each of the 300 'x' bytes bound.
         std::string hex;
         for (int i = 0; i < 300; ++i) {
             hex += "78";
         }
         return hex;
     }()},
    {"Null", SQL_C_CHAR, SQL_VARCHAR, textBytes("ignored"), &kNull, "NULL"},
    {"NullValuePointer", SQL_C_CHAR, SQL_VARCHAR, {}, &kNts, ""},
    {"WideString", SQL_C_WCHAR, SQL_WVARCHAR, bytesOf(L"h\u00e9"), &kNts, "68000000e9000000"},
};

// Traced expectations: 42 is 0x2a, read as "2a000000" little-endian, and 258 is 0x102, read as
// "02010000". So SQL_C_DEFAULT on an SQL_INTEGER reads four bytes despite the SQL_NTS indicator.
// An indicator of 3 keeps "hel" of "hello", and SQL_NULL_DATA gives NULL whatever the buffer
// holds. A null value pointer is read as no bytes.
class ParameterTest : public ::testing::TestWithParam<ParameterCase> {};

// What the adapted driver read at SQLExecute and SQLExecDirect, on a DB2
// source (whose SQLExecute hands over the whole buffer) and another one.
TEST_P(ParameterTest, DriverReadsTheApplicationsValue) {
    const ParameterCase& c = GetParam();
    // Each case runs on a source reporting the first DBMS name, which the prefix test below
    // matches, and on "Other". It runs both prepared and direct, each time in a fresh session with
    // the name set through the library's info command.
    for (const std::string dbms : {"DB2/LINUXX8664", "Other"}) {
        for (const bool direct : {false, true}) {
            Session session("", {}, {"info SQL_DBMS_NAME|" + dbms});
            std::vector<unsigned char> value = c.value;
            // A null indicator in the case means no indicator pointer is bound, not a zero
            // indicator.
            SQLLEN indicator = c.indicator != nullptr ? *c.indicator : 0;
            ASSERT_EQ(
                session.statement->bindParameter(1, SQL_PARAM_INPUT, c.valueType, c.sqlType, 20, 0,
                                                 value.empty() ? nullptr : value.data(), 0,
                                                 c.indicator != nullptr ? &indicator : nullptr),
                SQL_SUCCESS);
            const std::string sql = "insert into t values (?)";
            if (direct) {
                ASSERT_EQ(session.statement->executeQuery(sql, 0), SQL_SUCCESS);
            } else {
                ASSERT_EQ(prepare(*session.statement, sql), SQL_SUCCESS);
                ASSERT_EQ(session.statement->execute(), SQL_SUCCESS);
            }
            ASSERT_EQ(session.parameterLines().size(), 1u);
            const std::string line = session.parameterLines()[0];
            const SQLLEN size = session.statement->boundParameter(1)->bufferSize();
            // The journaled buflen must equal the buffer the statement sized for parameter 1.
            EXPECT_EQ(item(line, "buflen"), std::to_string(size));
            // The rule applies only to prepared execution on a DBMS name the rfind test matches,
            // with a non-null value. The driver then reads the whole buffer and its indicator
            // equals the buffer size. The expected hex is therefore padded with '0' to two digits
            // per buffer byte: "2a000000" in a buffer of n bytes becomes 2n digits.
            const bool db2Rule = !direct && dbms.rfind("DB2", 0) == 0 && c.read != "NULL";
            std::string read = c.read;
            if (db2Rule) {
                read.resize(static_cast<std::size_t>(size) * 2, '0');  // the buffer's zeros
                EXPECT_EQ(item(line, "ind"), std::to_string(size));
            } else if (c.read == "NULL") {
                EXPECT_EQ(item(line, "ind"), "-1");
            }
            EXPECT_EQ(item(line, "data"), read) << dbms << (direct ? " direct" : " execute");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Repeater, ParameterTest, ::testing::ValuesIn(kParameterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RepeaterStatement, Db2LongTextBuffersFollowTheColumnSizeUpTo4096) {
    // For SQL_LONGVARCHAR the buffer follows the column size up to a cap: 100000 gives 4096 and 10
    // gives 10, whatever the value's length. The default session takes the prepared-execution
    // rule, so the journaled indicators equal these sizes.
    Session session;
    ODBCRepeaterStatement& statement = *session.statement;
    std::string big(5000, 'q');
    char small[] = "xy";
    SQLLEN nts = SQL_NTS;
    ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100000, 0,
                                      big.data(), 0, &nts),
              SQL_SUCCESS);
    ASSERT_EQ(statement.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 10, 0, small,
                                      0, &nts),
              SQL_SUCCESS);
    EXPECT_EQ(statement.boundParameter(1)->bufferSize(), 4096);
    EXPECT_EQ(statement.boundParameter(2)->bufferSize(), 10);
    ASSERT_EQ(prepare(statement, "insert into t values (?, ?)"), SQL_SUCCESS);
    ASSERT_EQ(statement.execute(), SQL_SUCCESS);
    const auto lines = session.parameterLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(item(lines[0], "ind"), "4096");
    EXPECT_EQ(item(lines[1], "ind"), "10");
    // The longer value is cut to the cap, its terminator included.
    EXPECT_EQ(statement.boundParameter(1)->copiedLength, 4095);
}

// Data at execution: the markers reach the driver unchanged (also under
// the DB2 rule), the application sees its own tokens, the pieces put
// make the value.
TEST(RepeaterStatement, DataAtExecutionKeepsMarkersAndTokens) {
    for (const bool direct : {false, true}) {
        Session session;
        ODBCRepeaterStatement& statement = *session.statement;
        SQLLEN marker = SQL_DATA_AT_EXEC;
        // SQL_DATA_AT_EXEC and SQL_LEN_DATA_AT_EXEC(10) ask for the value at execution. The
        // journal must show these same values as the indicators.
        SQLLEN lengthMarker = SQL_LEN_DATA_AT_EXEC(10);
        // The tokens are arbitrary pointer values that the test only compares. paramData must hand
        // back the application's token for each parameter in turn.
        auto* token1 = reinterpret_cast<SQLPOINTER>(0x11);
        auto* token2 = reinterpret_cast<SQLPOINTER>(0x22);
        ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                          token1, 0, &marker),
                  SQL_SUCCESS);
        ASSERT_EQ(statement.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 20, 0,
                                          token2, 0, &lengthMarker),
                  SQL_SUCCESS);
        const std::string sql = "insert into t values (?, ?)";
        if (direct) {
            ASSERT_EQ(execDirect(statement, sql), SQL_NEED_DATA);
        } else {
            ASSERT_EQ(prepare(statement, sql), SQL_SUCCESS);
            ASSERT_EQ(statement.execute(), SQL_NEED_DATA);
        }
        SQLPOINTER asked = nullptr;
        ASSERT_EQ(statement.paramData(&asked), SQL_NEED_DATA);
        EXPECT_EQ(asked, token1);
        // Two pieces, "abc" by length 3 and "de" by SQL_NTS, join to "abcde", journaled as hex
        // "6162636465". The second parameter gets a single NULL piece.
        char pieces[] = "abcde";
        EXPECT_EQ(statement.putData(pieces, 3), SQL_SUCCESS);
        EXPECT_EQ(statement.putData(pieces + 3, SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(statement.paramData(&asked), SQL_NEED_DATA);
        EXPECT_EQ(asked, token2);
        EXPECT_EQ(statement.putData(nullptr, SQL_NULL_DATA), SQL_SUCCESS);
        // After the last parameter paramData returns SQL_SUCCESS, and only then does the journal
        // hold both parameter lines.
        EXPECT_EQ(statement.paramData(&asked), SQL_SUCCESS);

        const auto lines = session.parameterLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(item(lines[0], "ind"), std::to_string(SQL_DATA_AT_EXEC));
        EXPECT_EQ(item(lines[0], "data"), "6162636465");
        EXPECT_EQ(item(lines[1], "ind"), std::to_string(SQL_LEN_DATA_AT_EXEC(10)));
        EXPECT_EQ(item(lines[1], "data"), "NULL");
        // The trace pairs the token the driver saw, which is the address of the statement's
        // internal buffer for parameter 1, with the application's token1.
        char traced[128] = {};
        std::snprintf(traced, sizeof traced, "// driver token: %p new value: %p",
                      static_cast<const void*>(statement.boundParameter(1)->buffer.data()), token1);
        EXPECT_TRUE(session.environment.traced(traced));
    }
}

// --- Execution ------------------------------------------------------------------------

// Rows of a parameter array go one text each when values are spliced here.
TEST(RepeaterStatement, SplicedParameterArraysRunOneTextPerRow) {
    // ParameterBinding NO makes the statement splice values into the text itself, and a parameter
    // set of three rows is then accepted.
    Session session("", {{"ParameterBinding", "NO"}});
    ODBCRepeaterStatement& statement = *session.statement;
    SQLINTEGER values[3] = {1, 2, 3};
    SQLLEN indicators[3] = {0, 0, 0};
    ASSERT_EQ(statement.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
              SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER,
                                                      0, 0, values, 0, indicators)));
    // One execDirect with three rows sends three texts, each with its row's value in place of the
    // marker.
    EXPECT_EQ(execDirect(statement, "insert into t values (?)"), SQL_SUCCESS);
    const auto executed = session.calls("SQLExecDirect");
    ASSERT_EQ(executed.size(), 3u);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(item(executed[row], "text"),
                  "insert into t values (" + std::to_string(row + 1) + ")");
    }
    // An empty array sends nothing.
    statement.getAttrAppParamDesc()->setDescField(0, SQL_DESC_ARRAY_SIZE, nullptr, 0);
    std::string sql = "insert into t values (?)";
    // The application descriptor's array size was set to 0 through the pointer-valued field.
    // executeStatement then sends no text, and the count stays at 3.
    EXPECT_EQ(statement.executeStatement(sql), SQL_SUCCESS);
    EXPECT_EQ(session.calls("SQLExecDirect").size(), 3u);
}

TEST(RepeaterStatement, SplicedRowsOfADirectRunAllReachTheDriverAndAFailureStays) {
    // The library is scripted so that the text for row 2 fails with 23505, native -803.
    Session session("", {{"ParameterBinding", "NO"}},
                    {"result insert into t values (2)", "error 23505|-803|duplicate"});
    ODBCRepeaterStatement& statement = *session.statement;
    SQLINTEGER values[3] = {1, 2, 3};
    SQLLEN indicators[3] = {0, 0, 0};
    ASSERT_EQ(statement.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
              SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER,
                                                      0, 0, values, 0, indicators)));
    // The MySQL face runs its rewritten text so, not through execDirect.
    EXPECT_EQ(statement.executeQuery("insert into t values (?)", 0), SQL_ERROR);
    // All three rows reach the driver although row 2 failed, and the call still returns SQL_ERROR
    // after row 3 ran.
    EXPECT_EQ(session.calls("SQLExecDirect").size(), 3u);
    // Cleared so the count below belongs to execDirect alone.
    session.dsns.library.clearJournal();
    EXPECT_EQ(execDirect(statement, "insert into t values (?)"), SQL_ERROR);
    EXPECT_EQ(session.calls("SQLExecDirect").size(), 3u);
}

TEST(RepeaterStatement, DescribeParamReportsLongTextAsWide) {
    // The library describes parameter 1 as SQL_LONGVARCHAR of size 32000 and parameter 2 as
    // VARCHAR of 20.
    Session session(
        "", {},
        {"result insert into t values (?, ?)", "param SQL_LONGVARCHAR|32000", "param VARCHAR|20"});
    ODBCRepeaterStatement& statement = *session.statement;
    ASSERT_EQ(prepare(statement, "insert into t values (?, ?)"), SQL_SUCCESS);
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    EXPECT_EQ(statement.describeParam(1, &type, &size, nullptr, nullptr), SQL_SUCCESS);
    // Long text is reported as its wide type with its size kept, while plain VARCHAR is unchanged.
    // The second call also shows a null size pointer is accepted.
    EXPECT_EQ(type, SQL_WLONGVARCHAR);
    EXPECT_EQ(size, 32000u);
    EXPECT_EQ(statement.describeParam(2, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_VARCHAR);
}

TEST(RepeaterStatement, PreparedTextQuotesNamesButKeepsLiteralData) {
    Session session;
    // Backtick-quoted names become double-quoted, while a backtick inside a single-quoted literal
    // stays. The expected text keeps the journal's backslashes because item keeps escapes.
    ASSERT_EQ(prepare(*session.statement, "select `a` from t where b = 'x`y'"), SQL_SUCCESS);
    ASSERT_EQ(session.calls("SQLPrepare").size(), 1u);
    // The journal keeps its escapes.
    EXPECT_EQ(item(session.calls("SQLPrepare")[0], "text"),
              R"(select \"a\" from t where b = 'x`y')");
}

// --- Diagnostics ---------------------------------------------------------------------

TEST(RepeaterStatement, NativeRecordsAreReadInTurn) {
    // The library makes execution of "bad" fail with 42601, native -104.
    Session session("", {}, {"result bad", "error 42601|-104|first problem"});
    ODBCRepeaterStatement& statement = *session.statement;
    ASSERT_EQ(prepare(statement, "bad"), SQL_SUCCESS);
    EXPECT_EQ(statement.execute(), SQL_ERROR);  // reposts nothing
    // The driver's record is not copied into the statement's own records. getDiagRec and
    // getDiagField read it from the native statement, and record 2 gives SQL_NO_DATA.
    ASSERT_TRUE(ownRecords(statement).empty());

    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    ASSERT_EQ(statement.getDiagRec(1, state, &native, message, sizeof message, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(message), "first problem");
    EXPECT_EQ(statement.getDiagRec(2, state, &native, message, sizeof message, nullptr),
              SQL_NO_DATA);
    EXPECT_EQ(statement.getDiagField(1, SQL_DIAG_NATIVE, &native, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(native, -104);
    EXPECT_EQ(statement.getDiagField(2, SQL_DIAG_NATIVE, &native, 0, nullptr), SQL_NO_DATA);
    // SQLError hands each record out once.
    EXPECT_EQ(statement.error(state, &native, message, sizeof message, nullptr), SQL_SUCCESS);
    // A second SQLError call finds nothing, whereas getDiagRec above could read record 1 more than
    // once.
    EXPECT_EQ(statement.error(state, &native, message, sizeof message, nullptr), SQL_NO_DATA);

    // A binding the driver refuses is refused to the application too.
    session.dsns.library.control("fail", "SQLBindParameter|HY004|-99|bad type");
    // The library is told to fail SQLBindParameter. The repeater returns SQL_ERROR, and the
    // driver's record, native -99, is readable as record 1.
    EXPECT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &native, 0,
                                      nullptr),
              SQL_ERROR);
    EXPECT_EQ(statement.getDiagField(1, SQL_DIAG_NATIVE, &native, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(native, -99);
}

TEST(RepeaterStatement, MessagesAreCutOnAWholeCharacter) {
    // Each variant gets 300 characters of two bytes each, 600 bytes in all.
    for (const std::string variant : {"", "wonly"}) {
        std::string message;
        for (int i = 0; i < 300; ++i) {
            message += "\u00e9";  // two bytes each
        }
        Session session(variant, {}, {"result bad", "error 42601|-104|" + message});
        ODBCRepeaterStatement& statement = *session.statement;
        ASSERT_EQ(prepare(statement, "bad"), SQL_SUCCESS);
        ASSERT_EQ(statement.execute(), SQL_ERROR);

        // The 512-byte buffer holds 255 whole characters and the terminator.
        SQLCHAR state[6] = {};
        // Filled with 0xAA so a write past the expected end shows; getDiagRecU takes no buffer
        // length.
        std::vector<SQLCHAR> buffer(600, 0xAA);
        SQLSMALLINT length = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(statement.getDiagRecU(state, nullptr, buffer.data(), &length)));
        EXPECT_STREQ(reinterpret_cast<char*>(state), "42601");
        // The reported length is the whole message, 600 bytes, not what was written. Only 510
        // bytes are copied, because a 511th would split a character. The terminator goes at 510,
        // leaving byte 511 as filled.
        EXPECT_EQ(length, 600) << variant;
        EXPECT_EQ(std::strlen(reinterpret_cast<char*>(buffer.data())), 510u) << variant;
        EXPECT_EQ(buffer[511], 0xAA);
        // A caller's small buffer is never overrun.
        std::vector<SQLCHAR> small(16, 0xAA);
        // An 8-byte buffer cuts the message and returns SQL_SUCCESS_WITH_INFO; byte 8 must still
        // hold 0xAA.
        EXPECT_EQ(statement.getDiagRec(1, state, nullptr, small.data(), 8, &length),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(small[8], 0xAA);
    }
}

// --- Fetching and freeing ----------------------------------------------------------------

TEST(RepeaterStatement, FetchTraceReadsOnlyTheBoundBuffers) {
    // One row with four columns; column A holds six characters, though only 4 bytes are bound for
    // it.
    Session session(
        "", {},
        {"result select * from t", "column A|VARCHAR|10", "column B|INTEGER", "column C|TIMESTAMP",
         "column D|INTEGER", "row abcdef|7|2024-01-05 09:05:00|9"});
    ODBCRepeaterStatement& statement = *session.statement;
    ASSERT_EQ(execDirect(statement, "select * from t"), SQL_SUCCESS);
    char text[4] = {};
    SQLINTEGER number = 0;
    SQL_TIMESTAMP_STRUCT stamp{};
    SQLLEN lengths[4] = {};
    ASSERT_EQ(statement.bindCol(1, SQL_C_CHAR, text, sizeof text, &lengths[0]), SQL_SUCCESS);
    ASSERT_EQ(statement.bindCol(2, SQL_C_LONG, &number, 0, &lengths[1]), SQL_SUCCESS);
    ASSERT_EQ(statement.bindCol(3, SQL_C_TYPE_TIMESTAMP, &stamp, 0, &lengths[2]), SQL_SUCCESS);
    // Column 4 is bound with a null target and only a length slot.
    ASSERT_EQ(statement.bindCol(4, SQL_C_LONG, nullptr, 0, &lengths[3]), SQL_SUCCESS);
    // The text is cut to the 4 bytes bound: its length says 6, the trace
    // shows the buffer; a column without a target is left out.
    EXPECT_EQ(statement.fetch(), SQL_SUCCESS_WITH_INFO);
    const RecordingEnvironment& trace = session.environment;
    // "(6)" is the length indicator, the full length of "abcdef". The bytes shown are the 4 bound
    // ones, "abc" and the terminator, in hex with blanks between. Column 2 shows 7 as its four
    // little-endian bytes.
    EXPECT_TRUE(trace.traced("// repeater fetch column (6): 1: 61 62 63 0 "));
    EXPECT_TRUE(trace.traced("// repeater fetch column (4): 2: 7 0 0 0 "));
    // The timestamp is traced with unpadded fields and a fraction of 0.
    EXPECT_TRUE(trace.traced("// repeater fetch timestamp: 2024-1-5 9:5:0.0"));
    EXPECT_EQ(trace.trace().find("): 4: "), std::string::npos);
    EXPECT_EQ(statement.fetch(), SQL_NO_DATA);
    // The end of data is traced as its return value, 100, which is SQL_NO_DATA.
    EXPECT_TRUE(trace.traced("// repeater fetch return: 100"));
    // Neither the truncation on the first fetch nor the end of data leaves a record of the
    // statement's own.
    EXPECT_TRUE(ownRecords(statement).empty());
}

// Which bindings each free option keeps: SQL_CLOSE keeps both, SQL_UNBIND drops columns,
// SQL_RESET_PARAMS drops parameters and SQL_DROP drops both.
struct FreeCase {
    SQLUSMALLINT option;
    bool keepsParameters;
    bool keepsColumns;
};

class FreeTest : public ::testing::TestWithParam<FreeCase> {};

TEST_P(FreeTest, ReleasesTheRecordsOfTheOption) {
    const FreeCase& c = GetParam();
    Session session;
    ODBCRepeaterStatement& statement = *session.statement;
    SQLINTEGER number = 0;
    ASSERT_EQ(statement.bindCol(1, SQL_C_LONG, &number, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &number, 0,
                                      nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(statement.freeStmt(c.option), SQL_SUCCESS);
    EXPECT_EQ(statement.boundParameterCount(), c.keepsParameters ? 1u : 0u);
    EXPECT_EQ(statement.boundColumnCount(), c.keepsColumns ? 1u : 0u);
    const bool drop = c.option == SQL_DROP;
    // SQL_DROP is expected to free the native statement with SQLFreeHandle; each other option
    // reaches the driver once as SQLFreeStmt.
    EXPECT_EQ(session.calls(drop ? "SQLFreeHandle" : "SQLFreeStmt").size(), 1u);
    // Destruction frees what SQL_DROP did not.
    session.statement.reset();
    // Exactly one SQLFreeHandle is journaled after destruction for every option. Destruction sends
    // it when SQL_DROP did not, and does not send it again when SQL_DROP did.
    EXPECT_EQ(session.calls("SQLFreeHandle").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Repeater, FreeTest,
                         ::testing::Values(FreeCase{SQL_CLOSE, true, true},
                                           FreeCase{SQL_UNBIND, true, false},
                                           FreeCase{SQL_RESET_PARAMS, false, true},
                                           FreeCase{SQL_DROP, false, false}));

// --- Catalog calls ------------------------------------------------------------------------

struct CatalogCase {
    const char* name;
    const char* function;
    // The text expected after the last tab of the query log's single line.
    const char* logged;
    std::function<SQLRETURN(ODBCRepeaterStatement&)> call;
};

// Statistics passes "EMPLOYEE" with length 3, so "EMP" reaches the driver and the log. The Tables
// line logs nothing after its colon.
const CatalogCase kCatalogCases[] = {
    {"Tables", "SQLTables", "SQLTables: ",
     [](ODBCRepeaterStatement& s) {
         return s.tables(nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, text("TABLE"), SQL_NTS);
     }},
    {"Columns", "SQLColumns", "SQLColumns: EMP",
     [](ODBCRepeaterStatement& s) {
         return s.columns(nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, nullptr, 0);
     }},
    {"Statistics", "SQLStatistics", "SQLStatistics: EMP",
     [](ODBCRepeaterStatement& s) {
         return s.statistics(nullptr, 0, nullptr, 0, text("EMPLOYEE"), 3, SQL_INDEX_ALL, SQL_QUICK);
     }},
    {"SpecialColumns", "SQLSpecialColumns", "SQLSpecialColumns: EMP",
     [](ODBCRepeaterStatement& s) {
         return s.specialColumns(SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS,
                                 SQL_SCOPE_SESSION, SQL_NULLABLE);
     }},
    {"PrimaryKeys", "SQLPrimaryKeys", "SQLPrimaryKeys: EMP",
     [](ODBCRepeaterStatement& s) {
         return s.primaryKeys(nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS);
     }},
    {"ColumnPrivileges", "SQLColumnPrivileges", "SQLColumnPrivileges: EMP",
     [](ODBCRepeaterStatement& s) {
         return s.columnPrivileges(nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, text("%"),
                                   SQL_NTS);
     }},
};

class CatalogTest : public ::testing::TestWithParam<CatalogCase> {};

// Narrow or W, the call reaches the driver once; a success is logged with
// its text, a refusal comes back as the statement's record and is not.
TEST_P(CatalogTest, ReachesTheDriverAndTheQueryLog) {
    const CatalogCase& c = GetParam();
    for (const std::string variant : {"", "wonly"}) {
        for (const bool refused : {false, true}) {
            // A refusal is scripted with "fail <function>|42S02|-204|no table"; the success run
            // sends a command with no argument instead.
            Session session(variant, {},
                            {refused ? std::string("fail ") + c.function + "|42S02|-204|no table"
                                     : "journal-clear"});
            // The log goes into the sandbox root, so whether the file exists shows whether
            // anything was logged.
            const auto log = session.dsns.sandbox.root() / "query.log";
            session.connection.setQueryLog(0, log.string());
            EXPECT_EQ(c.call(*session.statement), refused ? SQL_ERROR : SQL_SUCCESS);
            // The W suffix is added for the "wonly" variant only.
            const auto calls = session.calls(c.function + std::string(variant.empty() ? "" : "W"));
            ASSERT_EQ(calls.size(), 1u) << variant;
            EXPECT_EQ(item(calls[0], "table"), "EMP");
            // A null catalog pointer reaches the driver as null, journaled as "null".
            EXPECT_EQ(item(calls[0], "catalog"), "null");
            if (refused) {
                // Unlike a failed execute, a refused catalog call posts the driver's record as the
                // statement's own. The log file is never created.
                EXPECT_EQ(ownRecords(*session.statement),
                          std::vector<std::string>{"42S02 -204 no table"});
                EXPECT_FALSE(std::filesystem::exists(log));
                continue;
            }
            const auto logged = lines(OdbcSandbox::readFile(log));
            ASSERT_EQ(logged.size(), 1u);
            // The expected text is whatever follows the line's last tab.
            EXPECT_EQ(logged[0].substr(logged[0].rfind('\t') + 1), c.logged);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Repeater, CatalogTest, ::testing::ValuesIn(kCatalogCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RepeaterStatement, ColumnsIsTracedAsSource) {
    Session session;
    // The catalog "CAT" is given length 2, so the trace shows "CA". The null schema is traced as
    // NULL with SQL_NTS, and "A%" with its length of 2. The return is traced as 0, SQL_SUCCESS.
    EXPECT_EQ(session.statement->columns(text("CAT"), 2, nullptr, SQL_NTS, text("EMP"), SQL_NTS,
                                         text("A%"), 2),
              SQL_SUCCESS);
    EXPECT_TRUE(session.environment.traced(
        "// repeater columns: \"CA\", 2, NULL, SQL_NTS, \"EMP\", SQL_NTS, \"A%\", 2"));
    EXPECT_TRUE(session.environment.traced("// repeater columns return: 0"));
}

// A value for the IncludeViews key, the host name, the type list asked for (null means none) and
// the types the driver is expected to receive.
struct TypesCase {
    const char* name;
    const char* includeViews;
    const char* host;
    const char* asked;  // null: no list
    const char* sent;
};

// Expected: the first case's host name, also with a version suffix after it, gets "TABLE,VIEW"
// when IncludeViews is yes in any letter case, even when it asked for no list. Another host, the
// same name in lower case, or "No" leaves the list as asked. No list is sent as null.
const TypesCase kTypesCases[] = {
    {"QueryGetsViewsToo", "Yes", "Microsoft Query", "TABLE", "TABLE,VIEW"},
    {"QueryWithSuffixAskingForNothing", "YES", "Microsoft Query 16.1", nullptr, "TABLE,VIEW"},
    {"ViewsNotIncluded", "No", "Microsoft Query", "TABLE", "TABLE"},
    {"OtherHost", "Yes", "Microsoft Excel", "TABLE", "TABLE"},
    {"HostNameInOtherCase", "Yes", "microsoft query", "TABLE", "TABLE"},
    {"NoListStaysNone", "No", "tests", nullptr, "null"},
};

class TypesTest : public ::testing::TestWithParam<TypesCase> {};

TEST_P(TypesTest, SendsTheTypes) {
    const TypesCase& c = GetParam();
    for (const std::string variant : {"", "wonly"}) {
        // The IncludeViews key goes to the DSN and the host name to the environment; both are
        // fixed before connecting.
        Session session(variant, {{"IncludeViews", c.includeViews}}, {}, c.host);
        EXPECT_EQ(session.statement->tables(nullptr, 0, nullptr, 0, text("%"), SQL_NTS,
                                            c.asked != nullptr ? text(c.asked) : nullptr, SQL_NTS),
                  SQL_SUCCESS);
        const auto calls = session.calls(variant.empty() ? "SQLTables" : "SQLTablesW");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(item(calls[0], "types"), c.sent) << variant;
    }
}

INSTANTIATE_TEST_SUITE_P(Repeater, TypesTest, ::testing::ValuesIn(kTypesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A table name, the length passed with it (SQL_NTS or a count) and the table text the W call must
// receive.
struct NameCase {
    const char* name;
    std::string table;
    SQLSMALLINT length;
    std::string sent;
};

// A 64-character name passes whole, while a 70-character one is cut to 63. A given length of 3
// keeps "EMP" of "EMPLOYEE", and a non-ASCII name comes through the wide conversion unchanged.
const NameCase kNameCases[] = {
    {"SixtyFourWhole", std::string(64, 'a'), SQL_NTS, std::string(64, 'a')},
    {"SeventyCutTo63", std::string(70, 'b'), SQL_NTS, std::string(63, 'b')},
    {"GivenLength", "EMPLOYEE", 3, "EMP"},
    {"NonAscii", "T\u00c4BLE", SQL_NTS, "T\u00c4BLE"},
};

class NameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTest, ReachesTheWideFunction) {
    const NameCase& c = GetParam();
    Session session("wonly");
    // The catalog is null with SQL_NTS and the schema null with 0; both must reach the driver as
    // null.
    EXPECT_EQ(session.statement->tables(nullptr, SQL_NTS, nullptr, 0, text(c.table.c_str()),
                                        c.length, text("TABLE"), SQL_NTS),
              SQL_SUCCESS);
    const auto calls = session.calls("SQLTablesW");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(item(calls[0], "table"), c.sent);
    EXPECT_EQ(item(calls[0], "catalog"), "null");
    EXPECT_EQ(item(calls[0], "schema"), "null");
}

INSTANTIATE_TEST_SUITE_P(Repeater, NameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Column text through the W functions -------------------------------------------------

struct ColumnTextCase {
    const char* name;
    const char* column;
    // Whether the name is read with describeCol instead of colAttribute.
    bool describe;
    SQLSMALLINT buffer;  // 0: no buffer
    const char* expected;
    SQLSMALLINT length;
    SQLRETURN rc;
};

// "ÄÖÜ" is six bytes of UTF-8.
const ColumnTextCase kColumnTextCases[] = {
    {"AttributeWithoutBuffer", "ABCDEF", false, 0, "", 24, SQL_SUCCESS},
    {"AttributeWithBuffer", "ABCDEF", false, 32, "ABCDEF", 6, SQL_SUCCESS},
    {"DescribeWithBuffer", "ABCDEF", true, 32, "ABCDEF", 6, SQL_SUCCESS},
    {"AttributeCutOnAWholeCharacter", "\u00c4\u00d6\u00dc", false, 6, "\u00c4\u00d6", 6,
     SQL_SUCCESS_WITH_INFO},
    {"AttributeOneByte", "\u00c4\u00d6\u00dc", false, 1, "", 6, SQL_SUCCESS_WITH_INFO},
    {"DescribeCutOnAWholeCharacter", "\u00c4\u00d6\u00dc", true, 4, "\u00c4", 6,
     SQL_SUCCESS_WITH_INFO},
};

// "ÄÖÜ" in a 6-byte buffer keeps "ÄÖ", 4 bytes and the terminator, since Ü would need 7. In 4
// bytes it keeps "Ä", and in 1 byte only the terminator. The length always reports the full 6
// bytes. Without a buffer colAttribute reports 24 for "ABCDEF"; with one it reports 6.
class ColumnTextTest : public ::testing::TestWithParam<ColumnTextCase> {};

TEST_P(ColumnTextTest, ConvertedWithinTheBuffer) {
    const ColumnTextCase& c = GetParam();
    // A "wonly" library with one VARCHAR column named by the case.
    Session session("wonly", {},
                    {"result select * from t", std::string("column ") + c.column + "|VARCHAR|10"});
    ODBCRepeaterStatement& statement = *session.statement;
    ASSERT_EQ(execDirect(statement, "select * from t"), SQL_SUCCESS);
    // 8 bytes of 0x7f beyond the buffer expose any write past it. A buffer size of 0 passes a null
    // pointer.
    std::vector<char> buffer(c.buffer + 8, '\x7f');
    char* out = c.buffer > 0 ? buffer.data() : nullptr;
    SQLSMALLINT length = 0;
    SQLSMALLINT type = 0;
    const SQLRETURN rc =
        c.describe ? statement.describeCol(1, reinterpret_cast<SQLCHAR*>(out), c.buffer, &length,
                                           &type, nullptr, nullptr, nullptr)
                   : statement.colAttribute(1, SQL_DESC_NAME, out, c.buffer, &length, nullptr);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(length, c.length);
    if (out != nullptr) {
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(buffer[c.buffer], '\x7f');  // nothing past the buffer
    }
    // A cut name posts one record of the statement's own; a whole one posts none.
    EXPECT_EQ(ownRecords(statement).size(), c.rc == SQL_SUCCESS ? 0u : 1u);

    // A numeric field fills the number and leaves the length alone.
    SQLLEN number = 0;
    // length starts at -7 so that a numeric field writing the length would show. SQL_DESC_TYPE
    // must fill number with SQL_VARCHAR instead.
    length = -7;
    EXPECT_EQ(statement.colAttribute(1, SQL_DESC_TYPE, nullptr, 0, &length, &number), SQL_SUCCESS);
    EXPECT_EQ(number, SQL_VARCHAR);
    EXPECT_EQ(length, -7);
}

INSTANTIATE_TEST_SUITE_P(Repeater, ColumnTextTest, ::testing::ValuesIn(kColumnTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
