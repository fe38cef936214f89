// Parameter values spliced into the text when parameter binding is off: the
// exact text the adapted driver receives (from the DB2 stand-in's journal),
// per database, for texts, numbers, dates, bytes and NULL; and the direct
// run that the MySQL face uses.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/adapter/ODBCRepeaterStatement.h"
#include "tests/adapter/RepeaterTestSupport.h"
#include "tests/support/SevrinJournalText.h"

using namespace repeater_test;

namespace {

enum class Database { PostgreSQL, Db2Luw, Db2400 };

// A repeater statement on the stand-in answering as `database`, with
// parameter binding off.
struct Session {
    // Members are built in declaration order, so dsns with its ParameterBinding=NO setting, then
    // environment, then connection all exist before this body connects. Members are destroyed in
    // reverse, so statement goes before the connection it points to.
    explicit Session(Database database) : dsns("", {{"ParameterBinding", "NO"}}) {
        // The control calls come before connectStrings, so the connection below already meets the
        // chosen answers. Db2Luw takes neither call.
        if (database == Database::Db2400) {
            dsns.library.control("identity", "400");
        } else if (database == Database::PostgreSQL) {
            dsns.library.control("info", "SQL_DBMS_NAME|PostgreSQL");
        }
        // EXPECT is used here, not ASSERT, because gtest's ASSERT needs a void function and cannot
        // leave a constructor early. A failed connect is recorded and the case goes on.
        EXPECT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
        statement = std::make_unique<ODBCRepeaterStatement>(&connection);
        // Clearing after the statement exists leaves only what the test itself runs in the
        // journal. That is why executed() can be compared with exactly the spliced texts.
        dsns.library.clearJournal();
    }
    // The texts the stand-in was asked to run directly.
    std::vector<std::string> executed() const { return journalTexts(dsns.calls("SQLExecDirect")); }

    SevrinDsns dsns;
    RecordingEnvironment environment;
    ODBCRepeaterConnection connection{&environment};
    std::unique_ptr<ODBCRepeaterStatement> statement;
};

// One bound value: its bytes as the application's buffer holds them.
struct Value {
    // The C type of the application's buffer, passed as bindParameter's value type.
    SQLSMALLINT cType;
    // The declared SQL type decides the literal's form. For example, an SLONG declared SQL_VARCHAR
    // comes out quoted, as '12'.
    SQLSMALLINT sqlType;
    // bindParameter gets a pointer into this vector, so the Value must stay alive and unmoved
    // until the statement runs.
    std::vector<unsigned char> bytes;
    // Either the byte length or SQL_NULL_DATA. bindCase copies it into a separate variable that
    // stays bound.
    SQLLEN indicator;
};

// Copies the raw object bytes of the value and uses its size as the indicator. An SQLINTEGER, for
// example, gives 4 bytes and indicator 4.
template <typename T>
Value fixed(SQLSMALLINT cType, SQLSMALLINT sqlType, const T& value) {
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return {cType, sqlType, bytes, static_cast<SQLLEN>(sizeof value)};
}

// Character text without a terminator: the indicator, not a NUL, gives the length. "O'Brien" gives
// 7 bytes and indicator 7.
Value text(const std::string& value, SQLSMALLINT sqlType = SQL_VARCHAR) {
    return {SQL_C_CHAR, sqlType, {value.begin(), value.end()}, static_cast<SQLLEN>(value.size())};
}

// The fraction field counts nanoseconds, so 5000000 is written .005000000 in the expected
// literals. 29 February checks that a leap day passes through unchanged.
Value timestamp() {
    SQL_TIMESTAMP_STRUCT value{2024, 2, 29, 13, 14, 15, 5000000};
    return fixed(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, value);
}

// Builds an ODBC numeric. val holds the magnitude little-endian, sign 1 is positive and 0
// negative, and scale moves the decimal point. For example, {0x39, 0x30} is 0x3039 = 12345, and
// scale 2 with sign 0 gives -123.45. {0x0c} is 12, and scale -3 gives 12000. A ninth byte of 1
// gives 2^64. magnitude must fit the 16 bytes of val.
Value numeric(SQLCHAR sign, SQLSCHAR scale, std::vector<unsigned char> magnitude) {
    SQL_NUMERIC_STRUCT value{};
    value.precision = 20;
    value.scale = scale;
    value.sign = sign;
    std::memcpy(value.val, magnitude.data(), magnitude.size());
    return fixed(SQL_C_NUMERIC, SQL_NUMERIC, value);
}

// Each row holds the bound value and the exact text expected in place of the first marker, one
// column for PostgreSQL and one shared by both DB2 answers. PostgreSQL doubles backslashes inside
// E'...', and DB2 keeps them single. A negative number gets a leading space, as in " -5", so it
// can never join a minus before the marker.
struct LiteralCase {
    const char* name;
    Value value;
    const char* postgres;
    const char* db2;
};

// Each value goes first, a plain 7 second: a literal that left its quoted
// run open would keep the second marker from being replaced.
const LiteralCase kLiteralCases[] = {
    {"apostrophe", text("O'Brien"), "E'O''Brien'", "'O''Brien'"},
    {"backslash", text("a\\b"), "E'a\\\\b'", "'a\\b'"},
    {"trailing backslash", text("dir\\"), "E'dir\\\\'", "'dir\\'"},
    {"quoted question", text("'what?'"), "E'''what?'''", "'''what?'''"},
    {"quote after backslash", text("\\'; drop table t; --"), "E'\\\\''; drop table t; --'",
     "'\\''; drop table t; --'"},
    {"wide text",
     {SQL_C_WCHAR, SQL_WVARCHAR, {'O', 0, 0, 0, '\'', 0, 0, 0, 'B', 0, 0, 0}, 12},
     "E'O''B'",
     "'O''B'"},
    {"text as number", text(" 42 ", SQL_INTEGER), "42", "42"},
    {"text not a number", text("1 or 1=1", SQL_INTEGER), "E'1 or 1=1'", "'1 or 1=1'"},
    {"big integer", fixed(SQL_C_SBIGINT, SQL_BIGINT, SQLBIGINT{3000000000}), "3000000000",
     "3000000000"},
    {"negative integer", fixed(SQL_C_SLONG, SQL_INTEGER, SQLINTEGER{-5}), " -5", " -5"},
    {"double", fixed(SQL_C_DOUBLE, SQL_DOUBLE, 0.1234567), "0.1234567", "0.1234567"},
    {"real", fixed(SQL_C_FLOAT, SQL_REAL, 0.1234567f), "0.1234567", "0.1234567"},
    {"number into text column", fixed(SQL_C_SLONG, SQL_VARCHAR, SQLINTEGER{12}), "E'12'", "'12'"},
    {"bit", fixed(SQL_C_BIT, SQL_BIT, static_cast<unsigned char>(1)), "E'1'", "1"},
    {"numeric with scale", numeric(0, 2, {0x39, 0x30}), " -123.45", " -123.45"},
    {"numeric below one", numeric(1, 4, {0x05}), "0.0005", "0.0005"},
    {"numeric 2^64", numeric(1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1}), "18446744073709551616",
     "18446744073709551616"},
    {"numeric negative scale", numeric(1, -3, {0x0c}), "12000", "12000"},
    {"timestamp", timestamp(), "{ts '2024-02-29 13:14:15.005000000' }",
     "{ts '2024-02-29 13:14:15.005000000' }"},
    {"timestamp into text",
     {SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR, timestamp().bytes, 16},
     "E'2024-02-29 13:14:15.005000000'",
     "'2024-02-29 13:14:15.005000000'"},
    {"bytes",
     {SQL_C_BINARY, SQL_VARBINARY, {0x00, 0x27, 0x5c, 0xff}, 4},
     "E'\\\\x00275cff'::bytea",
     "X'00275cff'"},
    {"null", {SQL_C_CHAR, SQL_VARCHAR, {'x'}, SQL_NULL_DATA}, "NULL", "NULL"},
};

// Binds the case's value to marker 1 and the integer seven to marker 2. The indicator is copied
// into the caller's variable because a bound indicator is read when the statement runs, so it must
// outlive this call. A failed ASSERT returns only from this helper, not from the calling test.
void bindCase(ODBCRepeaterStatement& statement, Value& value, SQLLEN& indicator, SQLINTEGER& seven,
              SQLLEN& sevenIndicator) {
    indicator = value.indicator;
    ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, value.cType, value.sqlType, 30, 4,
                                      value.bytes.data(), static_cast<SQLLEN>(value.bytes.size()),
                                      &indicator),
              SQL_SUCCESS);
    // Buffer length 0 is passed because an SLONG buffer has a fixed size.
    ASSERT_EQ(statement.bindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &seven, 0,
                                      &sevenIndicator),
              SQL_SUCCESS);
}

// INSTANTIATE_TEST_SUITE_P below runs each TEST_P once per database.
class SplicedLiteralTest : public ::testing::TestWithParam<Database> {};

TEST_P(SplicedLiteralTest, EachValueBecomesTheDatabasesLiteral) {
    const Database database = GetParam();
    // A fresh Session for each case keeps each journal to the one statement just run. The case
    // name on each message tells which row failed.
    for (const LiteralCase& c : kLiteralCases) {
        Session session(database);
        // The case is copied so the binding points at this loop's own buffer, since kLiteralCases
        // is const.
        Value value = c.value;
        SQLLEN indicator = 0;
        SQLINTEGER seven = 7;
        SQLLEN sevenIndicator = 0;
        bindCase(*session.statement, value, indicator, seven, sevenIndicator);
        EXPECT_EQ(session.statement->execDirect(sqlText("insert into t values (?, ?)"), SQL_NTS),
                  SQL_SUCCESS)
            << c.name;
        const std::string literal = database == Database::PostgreSQL ? c.postgres : c.db2;
        // The whole text is compared, so a wrong literal fails the case, and so does a second
        // marker left bare.
        EXPECT_EQ(session.executed(),
                  std::vector<std::string>{"insert into t values (" + literal + ", 7)"})
            << c.name;
    }
}

// A quote or marker inside a comment opens nothing: each value goes to
// the application's own marker, DB2's unnested comments included.
TEST_P(SplicedLiteralTest, CommentsHideQuotesAndMarkers) {
    const Database database = GetParam();
    Session session(database);
    Value value = text("O'Brien");
    SQLLEN indicator = 0;
    SQLINTEGER seven = 7;
    SQLLEN sevenIndicator = 0;
    bindCase(*session.statement, value, indicator, seven, sevenIndicator);
    const std::string statement = "insert into t /* ' */ values (' ? ' /* ' */ , ?, ?) -- ?'";
    EXPECT_EQ(session.statement->execDirect(sqlText(statement), SQL_NTS), SQL_SUCCESS);
    // The bound value lands on the first real marker and 7 on the second. Everything else is sent
    // exactly as written.
    const std::string literal = database == Database::PostgreSQL ? "E'O''Brien'" : "'O''Brien'";
    EXPECT_EQ(session.executed(),
              std::vector<std::string>{"insert into t /* ' */ values (' ? ' /* ' */ , " + literal +
                                       ", 7) -- ?'"});
}

INSTANTIATE_TEST_SUITE_P(Databases, SplicedLiteralTest,
                         ::testing::Values(Database::PostgreSQL, Database::Db2Luw,
                                           Database::Db2400));

// A negative value after a minus sign must not open a comment.
TEST(SplicedLiterals, NegativeValueAfterMinusStaysAnExpression) {
    Session session(Database::PostgreSQL);
    SQLINTEGER value = -5;
    SQLLEN indicator = 0;
    ASSERT_EQ(session.statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                               &value, 0, &indicator),
              SQL_SUCCESS);
    // Splicing -5 straight after the minus gives "total- -5". The space keeps the two minus signs
    // from forming a -- comment that would hide the rest of the statement.
    EXPECT_EQ(session.statement->execDirect(
                  sqlText("update t set flag=1, total=total-? where id=3"), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(session.executed(),
              std::vector<std::string>{"update t set flag=1, total=total- -5 where id=3"});
}

// The MySQL face runs its rewritten text through executeQuery directly: the
// values are spliced there, once, and only without parameter binding.
TEST(SplicedLiterals, DirectRunSplicesTheFirstRowOnce) {
    // Only the PostgreSQL and Db2Luw answers are run here.
    for (const Database database : {Database::PostgreSQL, Database::Db2Luw}) {
        Session session(database);
        ODBCRepeaterStatement& statement = *session.statement;
        char name[] = "O'Brien";
        SQLLEN nameIndicator = SQL_NTS;
        ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name,
                                          0, &nameIndicator),
                  SQL_SUCCESS);
        // executeQuery takes plain text. The one bound value fills its single marker.
        EXPECT_EQ(statement.executeQuery("select * from \"t\" where n = ?", 0), SQL_SUCCESS);
        // Two markers, one value: refused, never sent with a bare marker.
        EXPECT_EQ(statement.execDirect(sqlText("insert into t values (?, ?)"), SQL_NTS), SQL_ERROR);
        const std::string literal = database == Database::PostgreSQL ? "E'O''Brien'" : "'O''Brien'";
        EXPECT_EQ(session.executed(),
                  (std::vector<std::string>{"select * from \"t\" where n = " + literal}));
    }
}

TEST(SplicedLiterals, DirectRunWithParameterBindingSendsTheMarker) {
    // There is no ParameterBinding setting here, unlike in Session, so binding stays on.
    SevrinDsns dsns;
    RecordingEnvironment environment;
    ODBCRepeaterConnection connection(&environment);
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    ODBCRepeaterStatement statement(&connection);
    dsns.library.clearJournal();
    char name[] = "O'Brien";
    SQLLEN indicator = SQL_NTS;
    ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name, 0,
                                      &indicator),
              SQL_SUCCESS);
    EXPECT_EQ(statement.executeQuery("select * from t where n = ?", 0), SQL_SUCCESS);
    // Exactly one direct run is expected, with the marker still in the text.
    const auto calls = dsns.calls("SQLExecDirect");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(journalText(calls[0]), "select * from t where n = ?");
    // The value has to travel as a bound parameter: some journal line must carry the data entry
    // for the bound bytes.
    bool sentNatively = false;
    for (const std::string& line : dsns.library.journalLines()) {
        sentNatively = sentNatively || line.find("data=4f27427269656e") != std::string::npos;
    }
    EXPECT_TRUE(sentNatively);
}

// SQLFreeStmt(SQL_RESET_PARAMS) forgets spliced bindings too (the MySQL
// face resets its pattern parameters so before freeing their buffers).
TEST(SplicedLiterals, ResetParametersForgetsSplicedValues) {
    Session session(Database::PostgreSQL);
    ODBCRepeaterStatement& statement = *session.statement;
    SQLINTEGER value = 5;
    SQLLEN indicator = 0;
    ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                                      &indicator),
              SQL_SUCCESS);
    // SQL_SUCCEEDED also accepts success with info.
    EXPECT_TRUE(SQL_SUCCEEDED(statement.freeStmt(SQL_RESET_PARAMS)));
    // The return value is not checked, because the journal below is what this test is about.
    statement.executeQuery("select ? from t", 0);
    // With no binding left, the marker goes out bare and numParams reports zero parameters.
    EXPECT_EQ(session.executed(), std::vector<std::string>{"select ? from t"});
    SQLSMALLINT count = -1;
    EXPECT_EQ(statement.numParams(&count), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
}

// Data at execution cannot follow a direct run: refused, nothing sent.
TEST(SplicedLiterals, DirectRunRefusesDataAtExecution) {
    Session session(Database::Db2Luw);
    ODBCRepeaterStatement& statement = *session.statement;
    // With SQL_DATA_AT_EXEC as the indicator, ODBC treats the buffer pointer as an
    // application-defined token; here it is 1.
    SQLLEN indicator = SQL_DATA_AT_EXEC;
    ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                      reinterpret_cast<SQLPOINTER>(1), 0, &indicator),
              SQL_SUCCESS);
    EXPECT_EQ(statement.executeQuery("insert into t values (?)", 0), SQL_ERROR);
    // Refused before anything is sent, so the journal stays empty.
    EXPECT_TRUE(session.executed().empty());
    // A state needs six bytes: five characters plus the NUL.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    ASSERT_EQ(statement.getDiagRec(1, state, &native, message, sizeof message, nullptr),
              SQL_SUCCESS);
    // HYC00 is ODBC's state for an optional feature that is not implemented.
    EXPECT_STREQ(reinterpret_cast<char*>(state), "HYC00");
}

// Data at execution serves one parameter row: with an array of rows it is
// refused for every value type, never left waiting for data no call asks for.
TEST(SplicedLiterals, DataAtExecutionWithParameterArraysIsRefused) {
    // Runs once with a character buffer type and once with a numeric one, each on a fresh Session.
    for (const SQLSMALLINT valueType : {SQLSMALLINT{SQL_C_CHAR}, SQLSMALLINT{SQL_C_NUMERIC}}) {
        Session session(Database::PostgreSQL);
        ODBCRepeaterStatement& statement = *session.statement;
        // The indicator is read as an array of two because the paramset size below is 2, so both
        // rows ask for data at execution.
        SQLLEN indicators[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        ASSERT_EQ(statement.bindParameter(1, SQL_PARAM_INPUT, valueType, SQL_NUMERIC, 20, 2,
                                          reinterpret_cast<SQLPOINTER>(1), 0, indicators),
                  SQL_SUCCESS);
        // The paramset size is set after binding and before running. The refusal below depends on
        // the size being 2.
        ASSERT_EQ(statement.setAttrParamsetSize(2), SQL_SUCCESS);
        EXPECT_EQ(statement.execDirect(sqlText("insert into t values (?)"), SQL_NTS), SQL_ERROR)
            << valueType;
        EXPECT_TRUE(session.executed().empty()) << valueType;
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[512] = {};
        ASSERT_EQ(statement.getDiagRec(1, state, &native, message, sizeof message, nullptr),
                  SQL_SUCCESS)
            << valueType;
        EXPECT_STREQ(reinterpret_cast<char*>(state), "HYC00") << valueType;
    }
}

}  // namespace
