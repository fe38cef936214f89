/*
 * Drives a Statement from the shared StatementFixture through prepare, bind and execute, and
 * checks the exact SQL text that lands in the fixture's connection log `connection.sent`. Most
 * tests bind with bindParameter, run execDirect or prepare then execute, and compare the spliced
 * text. Together they fix how each C type becomes a literal, and how quotes, lengths, indicators
 * and parameter arrays are read at execution time. They also cover data at execution through
 * paramData and putData, diagnostics passed on from a scripted descriptor, state after execution,
 * server cursor declare/open/close, and number formatting under a foreign process locale.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/CursorRecordset.h"
#include "driver/core/Descriptor.h"
#include "driver/core/DescriptorRecord.h"
#include "driver/core/Statement.h"
#include "tests/core/StatementTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace stmt_test;

namespace {

// Reinterprets a C string as the unsigned-character pointer the Statement API takes, with no copy,
// so the literal must outlive the call that receives it.
const SQLCHAR* sql(const char* text) {
    return reinterpret_cast<const SQLCHAR*>(text);
}

// Mixes gtest's fixture with StatementFixture, so each TEST_F gets a fresh statement, connection
// and environment; spliced adds a one-marker round trip for the table-driven cases.
class ExecutionTest : public ::testing::Test, public StatementFixture {
  protected:
    // Runs "v = ?" with one parameter and returns the text that was sent,
    // or "" when nothing was.
    std::string spliced(SQLSMALLINT cType, SQLSMALLINT sqlType, void* value, SQLLEN bufferLength,
                        SQLLEN* indicator) {
        // Clearing the log first means back() below can only hold this call's text, and resetting
        // parameters drops the previous case's binding so only marker 1 is bound.
        connection.sent.clear();
        statement.freeStmt(SQL_RESET_PARAMS);
        EXPECT_TRUE(SQL_SUCCEEDED(statement.bindParameter(1, SQL_PARAM_INPUT, cType, sqlType, 0, 0,
                                                          value, bufferLength, indicator)));
        // The return code is kept in lastResult, because a refused value yields SQL_ERROR with
        // nothing sent, and the empty string alone can't tell that apart from other outcomes.
        lastResult = statement.execDirect(sql("v = ?"), SQL_NTS);
        return connection.sent.empty() ? std::string() : connection.sent.back();
    }

    // Return code of the most recent spliced call; meaningful only after spliced has run.
    SQLRETURN lastResult = SQL_SUCCESS;
};

TEST_F(ExecutionTest, PrepareCountsMarkersOutsideQuotes) {
    // Question marks inside single, double or backtick quotes are not markers, and a
    // backslash-escaped quote keeps the literal open, so 'it\'s ?' hides its marker; empty text
    // yields zero.
    const struct {
        const char* text;
        SQLSMALLINT markers;
    } cases[] = {
        {"select * from t where a = ?", 1},
        {"select '?' , ? from t", 1},
        {"insert into t values (?, ?, \"col?\", `x?`)", 2},
        {"select 'it\\'s ?', ?", 1},
        {"select 1", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every text prepares, the empty one included, and each leaves the statement in the
        // Prepared state.
        EXPECT_EQ(statement.prepare(sql(c.text), SQL_NTS), SQL_SUCCESS);
        SQLSMALLINT count = -1;
        EXPECT_EQ(statement.numParams(&count), SQL_SUCCESS);
        EXPECT_EQ(count, c.markers);
        EXPECT_EQ(statement.state(), StatementState::Prepared);
    }
}

// Every application type's literal, spliced for one SQL type.
struct LiteralCase {
    const char* name;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    // Raw value bytes, copied into a buffer sized exactly to them; that size is also passed to
    // bindParameter as the buffer length.
    std::vector<unsigned char> bytes;
    // Passed through as the length/indicator: 0 makes text and binary empty but a fixed-size value
    // still uses all its bytes, as the integer and date cases show.
    SQLLEN indicator;
    const char* expected;  // null: refused with `state`
    // SQLSTATE expected as the first diagnostic when expected is null; unused otherwise.
    const char* state = "";
};

// Copies the object representation of value, so the vector holds exactly sizeof(T) bytes,
// including any padding inside a struct.
template <typename T>
std::vector<unsigned char> bytesOf(T value) {
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Copies the characters plus a NUL unless terminated is false; the unterminated form gives buffers
// where only the length or buffer end can bound the read.
std::vector<unsigned char> textBytes(const char* text, bool terminated = true) {
    std::vector<unsigned char> bytes(text, text + std::strlen(text));
    if (terminated) {
        bytes.push_back(0);
    }
    return bytes;
}

// Copies the wide string with its terminator; since wchar_t width differs by platform, byte
// lengths in the cases are written with sizeof(wchar_t).
std::vector<unsigned char> wideBytes(const wchar_t* text) {
    std::vector<unsigned char> bytes((std::wcslen(text) + 1) * sizeof(wchar_t));
    std::memcpy(bytes.data(), text, bytes.size());
    return bytes;
}

// Builds a date struct in its year, month, day field order.
SQL_DATE_STRUCT date(SQLSMALLINT y, SQLUSMALLINT m, SQLUSMALLINT d) {
    return {y, m, d};
}

// Fixes every field but the fraction, counted in nanoseconds and printed as nine digits: 5000000
// shows as .005000000 and 123 as .000000123.
SQL_TIMESTAMP_STRUCT timestamp(SQLUINTEGER fraction) {
    return {2024, 3, 5, 1, 2, 3, fraction};
}

TEST_F(ExecutionTest, EveryApplicationTypeHasItsLiteral) {
    // The SQL type picks the literal's form: an integer for SQL_VARCHAR is quoted as '42', a date
    // for a date column becomes a {d ...} escape but a plain quoted string for varchar, a
    // timestamp for SQL_DATE or SQL_TYPE_TIME keeps only that part, and a time for a timestamp
    // gets an all-zero date part.
    const LiteralCase cases[] = {
        {"long for integer", SQL_C_LONG, SQL_INTEGER, bytesOf<SQLINTEGER>(42), 0, "v = 42"},
        {"long for varchar", SQL_C_LONG, SQL_VARCHAR, bytesOf<SQLINTEGER>(42), 0, "v = '42'"},
        {"slong negative", SQL_C_SLONG, SQL_INTEGER, bytesOf<SQLINTEGER>(-5), 0, "v = -5"},
        {"ulong above 2^31", SQL_C_ULONG, SQL_BIGINT, bytesOf<SQLUINTEGER>(4000000000u), 0,
         "v = 4000000000"},
        {"utinyint", SQL_C_UTINYINT, SQL_TINYINT, bytesOf<unsigned char>(255), 0, "v = 255"},
        {"stinyint", SQL_C_STINYINT, SQL_TINYINT, bytesOf<signed char>(-128), 0, "v = -128"},
        {"tinyint", SQL_C_TINYINT, SQL_TINYINT, bytesOf<signed char>(7), 0, "v = 7"},
        {"bit", SQL_C_BIT, SQL_BIT, bytesOf<unsigned char>(1), 0, "v = 1"},
        {"ushort", SQL_C_USHORT, SQL_SMALLINT, bytesOf<SQLUSMALLINT>(65535), 0, "v = 65535"},
        {"sshort", SQL_C_SSHORT, SQL_SMALLINT, bytesOf<SQLSMALLINT>(-32768), 0, "v = -32768"},
        {"short", SQL_C_SHORT, SQL_SMALLINT, bytesOf<SQLSMALLINT>(12), 0, "v = 12"},
        {"ubigint max", SQL_C_UBIGINT, SQL_BIGINT,
         bytesOf<SQLUBIGINT>(std::numeric_limits<SQLUBIGINT>::max()), 0,
         "v = 18446744073709551615"},
        {"sbigint min", SQL_C_SBIGINT, SQL_BIGINT,
         bytesOf<SQLBIGINT>(std::numeric_limits<SQLBIGINT>::min()), 0, "v = -9223372036854775808"},
        {"double", SQL_C_DOUBLE, SQL_DOUBLE, bytesOf(2.5), 0, "v = 2.5"},
        {"double huge", SQL_C_DOUBLE, SQL_DOUBLE, bytesOf(-1.7976931348623157e308), 0,
         "v = -1.7976931348623157e+308"},
        {"double full precision", SQL_C_DOUBLE, SQL_DOUBLE, bytesOf(0.1 + 0.2), 0,
         "v = 0.30000000000000004"},
        {"double tiny", SQL_C_DOUBLE, SQL_DOUBLE, bytesOf(1e-300), 0, "v = 1e-300"},
        {"float", SQL_C_FLOAT, SQL_REAL, bytesOf(2.5f), 0, "v = 2.5"},
        {"float shortest", SQL_C_FLOAT, SQL_REAL, bytesOf(0.1f), 0, "v = 0.1"},
        {"double infinite", SQL_C_DOUBLE, SQL_DOUBLE,
         bytesOf(std::numeric_limits<double>::infinity()), 0, nullptr, "22003"},
        {"char escaped", SQL_C_CHAR, SQL_VARCHAR, textBytes("O'Brien\\x"), SQL_NTS,
         "v = 'O\\'Brien\\\\x'"},
        {"binary hex", SQL_C_BINARY, SQL_VARBINARY, textBytes("O'Brien\\x", false), 9,
         "v = X'4f27427269656e5c78'"},
        {"binary empty", SQL_C_BINARY, SQL_VARBINARY, textBytes("ab", false), 0, "v = X''"},
        {"binary up to the NUL", SQL_C_BINARY, SQL_VARBINARY, textBytes("ab"), SQL_NTS,
         "v = X'6162'"},
        {"char with length", SQL_C_CHAR, SQL_VARCHAR, textBytes("abcdef"), 3, "v = 'abc'"},
        {"char empty", SQL_C_CHAR, SQL_VARCHAR, textBytes("abc"), 0, "v = ''"},
        {"injection into integer", SQL_C_CHAR, SQL_INTEGER, textBytes("1); DROP TABLE t; --"),
         SQL_NTS, "v = '1); DROP TABLE t; --'"},
        {"number text into integer", SQL_C_CHAR, SQL_INTEGER, textBytes(" 42 "), SQL_NTS, "v = 42"},
        {"exponent text into double", SQL_C_CHAR, SQL_DOUBLE, textBytes("-1.5e3"), SQL_NTS,
         "v = -1.5e3"},
        {"quote in text for integer", SQL_C_CHAR, SQL_INTEGER, textBytes("1' OR '1'='1"), SQL_NTS,
         "v = '1\\' OR \\'1\\'=\\'1'"},
        {"wide text", SQL_C_WCHAR, SQL_WVARCHAR, wideBytes(L"h\u00e9 'x'"), SQL_NTS,
         "v = 'h\xc3\xa9 \\'x\\''"},
        {"wide with byte length", SQL_C_WCHAR, SQL_VARCHAR, wideBytes(L"abcd"), 2 * sizeof(wchar_t),
         "v = 'ab'"},
        {"date", SQL_C_TYPE_DATE, SQL_TYPE_DATE, bytesOf(date(2024, 3, 5)), 0,
         "v = {d '2024-03-05' }"},
        {"date for varchar quoted once", SQL_C_TYPE_DATE, SQL_VARCHAR, bytesOf(date(2024, 3, 5)), 0,
         "v = '2024-03-05'"},
        {"time for timestamp", SQL_C_TYPE_TIME, SQL_TYPE_TIMESTAMP,
         bytesOf(SQL_TIME_STRUCT{7, 8, 9}), 0, "v = {ts '   0-00-00 07:08:09.000000000' }"},
        {"timestamp nine digits", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
         bytesOf(timestamp(5000000)), 0, "v = {ts '2024-03-05 01:02:03.005000000' }"},
        {"timestamp for date", SQL_C_TIMESTAMP, SQL_DATE, bytesOf(timestamp(0)), 0,
         "v = {d '2024-03-05' }"},
        {"timestamp for time", SQL_C_TIMESTAMP, SQL_TYPE_TIME, bytesOf(timestamp(0)), 0,
         "v = {t '01:02:03' }"},
        {"timestamp for char", SQL_C_TYPE_TIMESTAMP, SQL_CHAR, bytesOf(timestamp(123)), 0,
         "v = '2024-03-05 01:02:03.000000123'"},
        {"date for integer", SQL_C_TYPE_DATE, SQL_INTEGER, bytesOf(date(2024, 3, 5)), 0, nullptr,
         "07006"},
        {"numeric", SQL_C_NUMERIC, SQL_NUMERIC, std::vector<unsigned char>(19, 0), 0, nullptr,
         "07006"},
        {"guid", SQL_C_GUID, SQL_GUID, std::vector<unsigned char>(16, 0), 0, nullptr, "07006"},
        {"null", SQL_C_LONG, SQL_INTEGER, bytesOf<SQLINTEGER>(1), SQL_NULL_DATA, "v = NULL"},
    };
    // Text escapes each quote and backslash with a backslash; text bound to a numeric SQL type is
    // sent trimmed and unquoted only when it reads as a number (" 42 " becomes 42), otherwise it
    // stays a quoted, escaped string.
    for (const LiteralCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the value's bytes, so the sanitizer build sees any overread.
        std::vector<unsigned char> value = c.bytes;
        // A local copy because the driver reads the indicator through the pointer when the
        // statement runs, not when it is bound.
        SQLLEN indicator = c.indicator;
        // For binary values SQL_NTS reads up to the NUL, so textBytes("ab") gives X'6162', and a
        // byte count of 9 hexes all nine bytes; wide text is sent as UTF-8.
        const std::string sent = spliced(c.cType, c.sqlType, value.data(),
                                         static_cast<SQLLEN>(value.size()), &indicator);
        // Doubles and floats print with the fewest digits that still round-trip: 0.1 + 0.2 needs
        // seventeen significant digits, 0.1f prints as 0.1, and very large or small values use
        // exponent form.
        if (c.expected != nullptr) {
            EXPECT_EQ(lastResult, SQL_SUCCESS);
            EXPECT_EQ(sent, c.expected);
        } else {
            // Refused values, such as an infinite double (22003) or a date, numeric or guid value
            // with no literal for that SQL type (07006), fail before anything reaches the
            // connection, so the log stays empty.
            EXPECT_EQ(lastResult, SQL_ERROR);
            EXPECT_EQ(firstState(), c.state);
            EXPECT_EQ(sent, "");
        }
    }
}

// Hosts that send 16-bit wide parameters: lengths count 2-byte units.
TEST_F(ExecutionTest, SixteenBitWideParameters) {
    // With 16-bit wide parameters the buffer is read as 2-byte units whatever the size of wchar_t,
    // and a surrogate pair is joined into one four-byte UTF-8 sequence.
    connection.setWideParameter16Bits(true);
    // "h", e with acute, U+1D11E as a surrogate pair, "'", then a zero unit.
    std::vector<std::uint16_t> units = {0x68, 0xE9, 0xD834, 0xDD1E, 0x27, 0, 0x41};
    // SQL_NTS stops at the zero unit, so the unit after it is never sent even though the 14-byte
    // buffer covers all seven units.
    SQLLEN nts = SQL_NTS;
    EXPECT_EQ(spliced(SQL_C_WCHAR, SQL_VARCHAR, units.data(), 14, &nts),
              "v = 'h\xc3\xa9\xf0\x9d\x84\x9e\\''");
    // A byte length of 4 is two 2-byte units, so only "h" and the accented e are sent.
    SQLLEN two = 4;
    EXPECT_EQ(spliced(SQL_C_WCHAR, SQL_VARCHAR, units.data(), 14, &two), "v = 'h\xc3\xa9'");
}

TEST_F(ExecutionTest, DefaultTypeFollowsTheConnection) {
    SQLINTEGER value = 9;
    SQLLEN indicator = 0;
    // SQL_C_DEFAULT is resolved through the connection's mapping, which gives SQL_C_SLONG for
    // SQL_INTEGER, so the buffer is read as a signed 32-bit integer even with buffer length 0.
    ASSERT_EQ(connection.defaultCType(SQL_INTEGER), SQL_C_SLONG);
    EXPECT_EQ(spliced(SQL_C_DEFAULT, SQL_INTEGER, &value, 0, &indicator), "v = 9");
}

TEST_F(ExecutionTest, MarkersInsideLiteralsStayPut) {
    char first[] = "why?";
    char second[] = "it's";
    SQLLEN nts = SQL_NTS;
    statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, first, 0, &nts);
    statement.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, second, 0, &nts);
    // The first ? is inside quotes and stays literal text, so parameters 1 and 2 fill the second
    // and third markers, and the apostrophe in it's is escaped.
    ASSERT_EQ(statement.execDirect(sql("select '?', ? , ?"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0], "select '?', 'why?' , 'it\\'s'");
}

// The length or indicator is read when the statement runs, not when the
// parameter was bound.
TEST_F(ExecutionTest, LengthIsReadAtExecution) {
    char text[] = "abcdef";
    SQLLEN indicator = SQL_NULL_DATA;
    statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text, 0,
                            &indicator);
    const struct {
        SQLLEN indicator;
        const char* expected;
    } steps[] = {{3, "v = 'abc'"}, {SQL_NULL_DATA, "v = NULL"}, {SQL_NTS, "v = 'abcdef'"}};
    for (const auto& step : steps) {
        // Only the indicator changes between runs: 3 truncates to 'abc', SQL_NULL_DATA sends NULL,
        // SQL_NTS sends the whole text, proving the pointer is dereferenced on each execution.
        indicator = step.indicator;
        connection.sent.clear();
        ASSERT_EQ(statement.execDirect(sql("v = ?"), SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(connection.sent.size(), 1u);
        EXPECT_EQ(connection.sent[0], step.expected);
    }
    // The same binding, now marked data-at-execution, makes execDirect stop with SQL_NEED_DATA
    // instead of sending.
    indicator = SQL_DATA_AT_EXEC;
    EXPECT_EQ(statement.execDirect(sql("v = ?"), SQL_NTS), SQL_NEED_DATA);
}

TEST_F(ExecutionTest, TextWithoutLengthStopsAtTheBufferEnd) {
    // No NUL inside the buffer: the buffer length bounds the read.
    std::vector<char> text = {'a', 'b', 'c'};
    // With a null indicator the text has no explicit length, so the NUL search is bounded by the
    // 3-byte buffer length.
    statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3, 0, text.data(), 3,
                            nullptr);
    ASSERT_EQ(statement.execDirect(sql("v = ?"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(connection.sent.back(), "v = 'abc'");
}

TEST_F(ExecutionTest, ColumnWiseParameterArrays) {
    SQLINTEGER values[3] = {1, 2, 3};
    SQLLEN indicators[3] = {0, SQL_NULL_DATA, 0};
    // A parameter set size of 3 turns each bound pointer into an array; in the default column-wise
    // layout values and indicators advance by their own element size, and each row is sent as its
    // own statement.
    statement.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
    statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0,
                            indicators);
    ASSERT_EQ(statement.execDirect(sql("v = ?"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(connection.sent, (TextLog{"v = 1", "v = NULL", "v = 3"}));
}

TEST_F(ExecutionTest, RowWiseParameterArraysWithBindOffset) {
    struct Row {
        char name[6];
        SQLLEN nameLength;
        double amount;
        SQLLEN amountIndicator;
    };
    Row rows[4] = {{"zero", SQL_NTS, 0.0, 0},
                   {"ann", SQL_NTS, 1.5, 0},
                   {"bo'b", 2, 2.25, 0},
                   {"cy", SQL_NTS, 0.0, SQL_NULL_DATA}};
    SQLLEN offset = sizeof(Row);  // start at the second row
    statement.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
    // Row-wise binding: row i of a bound field is read at its bound address plus offset plus i
    // times sizeof(Row), so with the offset of one row the set covers rows 1 to 3 and row 0 is
    // never read.
    statement.setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
    // Passed by pointer, so the offset is read at execution and offset must stay alive through
    // execDirect.
    statement.setStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0);
    statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 6, 0, rows[0].name,
                            sizeof rows[0].name, &rows[0].nameLength);
    statement.bindParameter(2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &rows[0].amount, 0,
                            &rows[0].amountIndicator);
    ASSERT_EQ(statement.execDirect(sql("insert into t values (?, ?)"), SQL_NTS), SQL_SUCCESS);
    // Row 2's length of 2 truncates bo'b to 'bo', dropping the quote, and row 3's SQL_NULL_DATA
    // sends NULL for the amount.
    EXPECT_EQ(connection.sent,
              (TextLog{"insert into t values ('ann', 1.5)", "insert into t values ('bo', 2.25)",
                       "insert into t values ('cy', NULL)"}));
}

TEST_F(ExecutionTest, DataAtExecutionCollectsPieces) {
    SQLLEN indicator = SQL_DATA_AT_EXEC;
    char token[] = "token";
    statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, token, 0,
                            &indicator);
    // The first data-at-execution parameter suspends execution before anything is sent.
    ASSERT_EQ(statement.execDirect(sql("v = ?"), SQL_NTS), SQL_NEED_DATA);
    EXPECT_TRUE(connection.sent.empty());
    SQLPOINTER asked = nullptr;
    // paramData names the parameter that needs data by handing back its bound data pointer, here
    // token, so an application can tell parameters apart.
    ASSERT_EQ(statement.paramData(&asked), SQL_NEED_DATA);
    EXPECT_EQ(asked, token);
    char first[] = "abc";
    char second[] = "de'";
    // Pieces are appended: the first is read to its NUL, the second for only 2 bytes, so the quote
    // in de' is never sent.
    EXPECT_EQ(statement.putData(first, SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(statement.putData(second, 2), SQL_SUCCESS);
    // With no parameter left needing data, this paramData splices the collected text, sends it and
    // moves the statement to Executed.
    EXPECT_EQ(statement.paramData(&asked), SQL_SUCCESS);
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0], "v = 'abcde'");
    EXPECT_EQ(statement.state(), StatementState::Executed);

    // The next execution starts without the collected data.
    EXPECT_EQ(statement.execDirect(sql("v = ?"), SQL_NTS), SQL_NEED_DATA);
}

TEST_F(ExecutionTest, DataAtExecutionPieces) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, SQLLEN>> pieces;
        SQLRETURN lastPut;
        const char* state;
        const char* expected;
    } cases[] = {
        {"null first", {{"x", SQL_NULL_DATA}}, SQL_SUCCESS, "", "v = NULL"},
        {"empty piece", {{"zzz", 0}}, SQL_SUCCESS, "", "v = ''"},
        {"empty then text", {{"zzz", 0}, {"ab", 2}}, SQL_SUCCESS, "", "v = 'ab'"},
        {"null after data is ignored",
         {{"ab", 2}, {"x", SQL_NULL_DATA}},
         SQL_SUCCESS,
         "",
         "v = 'ab'"},
        {"bad length", {{"ab", -7}}, SQL_ERROR, "HY090", nullptr},
        {"no data for a length", {{nullptr, 2}}, SQL_ERROR, "HY009", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps each case's diagnostics and sent log apart.
        StatementFixture f;
        // The length-carrying form of the data-at-execution marker is treated as data at execution
        // just like SQL_DATA_AT_EXEC.
        SQLLEN indicator = SQL_LEN_DATA_AT_EXEC(10);
        char token[] = "t";
        f.statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, token, 0,
                                  &indicator);
        ASSERT_EQ(f.statement.execDirect(sql("v = ?"), SQL_NTS), SQL_NEED_DATA);
        SQLPOINTER asked = nullptr;
        ASSERT_EQ(f.statement.paramData(&asked), SQL_NEED_DATA);
        SQLRETURN rc = SQL_SUCCESS;
        // Only the last putData's return is checked: SQL_NULL_DATA first gives NULL but is ignored
        // after data, a 0 length gives '', a negative length that is not a special value fails
        // with HY090, and a null pointer with a nonzero length fails with HY009.
        for (const auto& [text, length] : c.pieces) {
            std::string piece = text != nullptr ? text : "";
            rc = f.statement.putData(text != nullptr ? piece.data() : nullptr, length);
        }
        EXPECT_EQ(rc, c.lastPut);
        EXPECT_EQ(f.firstState(), c.state);
        if (c.expected != nullptr) {
            EXPECT_EQ(f.statement.paramData(&asked), SQL_SUCCESS);
            ASSERT_EQ(f.connection.sent.size(), 1u);
            EXPECT_EQ(f.connection.sent[0], c.expected);
        }
    }
}

TEST_F(ExecutionTest, DataAtExecutionOfAFixedSizeType) {
    SQLLEN indicator = SQL_DATA_AT_EXEC;
    SQLINTEGER token = 0;
    statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &token, 0,
                            &indicator);
    ASSERT_EQ(statement.execDirect(sql("v = ?"), SQL_NTS), SQL_NEED_DATA);
    SQLPOINTER asked = nullptr;
    ASSERT_EQ(statement.paramData(&asked), SQL_NEED_DATA);
    SQLINTEGER value = 77;
    // The length of a fixed-size value is its type's; a second piece is refused.
    EXPECT_EQ(statement.putData(&value, 0), SQL_SUCCESS);
    EXPECT_EQ(statement.putData(&value, 4), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY019");
    // The one accepted piece supplied the whole fixed-size value, so the integer is spliced
    // unquoted; the refused second piece left it untouched.
    EXPECT_EQ(statement.paramData(&asked), SQL_SUCCESS);
    EXPECT_EQ(connection.sent.back(), "v = 77");
}

TEST_F(ExecutionTest, DataAtExecutionWithSeveralParameterRowsIsRefused) {
    SQLLEN indicators[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    char tokens[2][4] = {"a", "b"};
    statement.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0);
    statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4, 0, tokens, 4,
                            indicators);
    // Data at execution with more than one parameter row is refused with HYC00 before any row is
    // sent.
    EXPECT_EQ(statement.execDirect(sql("v = ?"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(firstState(), "HYC00");
    EXPECT_TRUE(connection.sent.empty());
}

TEST_F(ExecutionTest, DescribeParam) {
    statement.prepare(sql("v = ? and w = ?"), SQL_NTS);
    SQLINTEGER value = 0;
    statement.bindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_DECIMAL, 12, 3, &value, 0,
                            nullptr);
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = -1;
    // describeParam reports the SQL type, column size and decimal digits that bindParameter stored
    // for marker 2.
    ASSERT_EQ(statement.describeParam(2, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_DECIMAL);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(digits, 3);
    // The statement was prepared with two markers, so marker 3 is out of range, and parameter
    // number 0 is refused the same way when binding.
    EXPECT_EQ(statement.describeParam(3, &type, &size, &digits, &nullable), SQL_ERROR);
    EXPECT_EQ(firstState(), "07009");
    SQLINTEGER unused = 0;
    EXPECT_EQ(statement.bindParameter(0, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &unused,
                                      0, nullptr),
              SQL_ERROR);
    EXPECT_EQ(firstState(), "07009");
}

// A parameter descriptor that warns or fails on chosen fields, to watch
// which diagnostics bindParameter hands on.
class ScriptedDescriptor : public Descriptor {
  public:
    using Descriptor::Descriptor;

    // The base class stores the field first, then its result is replaced: the warned field adds
    // 01000 and returns SQL_SUCCESS_WITH_INFO, the failed field adds HY091 and returns SQL_ERROR;
    // each record is put ahead of earlier ones.
    SQLRETURN setDescField(SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                           SQLINTEGER length) override {
        const SQLRETURN rc = Descriptor::setDescField(record, field, value, length);
        if (field == warnField) {
            diagnostics().prependRecord("01000", 0, "warned", -1, -1);
            return SQL_SUCCESS_WITH_INFO;
        }
        if (field == failField) {
            diagnostics().prependRecord("HY091", 0, "", -1, -1);
            return SQL_ERROR;
        }
        return rc;
    }

    // Field identifiers to script; the cases use 0 to mean no field is scripted.
    SQLSMALLINT warnField = 0;
    SQLSMALLINT failField = 0;
};

TEST_F(ExecutionTest, BindParameterHandsOnEveryDescriptorDiagnostic) {
    const struct {
        const char* name;
        SQLSMALLINT warn;
        SQLSMALLINT fail;
        SQLRETURN result;
        std::vector<std::string> states;
    } cases[] = {
        {"warning of an early field", SQL_DESC_CONCISE_TYPE, 0, SQL_SUCCESS_WITH_INFO, {"01000"}},
        {"warning then failure",
         SQL_DESC_CONCISE_TYPE,
         SQL_DESC_DATA_PTR,
         SQL_ERROR,
         {"HY091", "01000"}},
        {"failure stops the sequence", 0, SQL_DESC_OCTET_LENGTH, SQL_ERROR, {"HY091"}},
        {"clean", 0, 0, SQL_SUCCESS, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatementFixture f;
        ScriptedDescriptor apd(&f.connection, Descriptor::Explicit);
        apd.warnField = c.warn;
        apd.failField = c.fail;
        // An explicit application parameter descriptor makes bindParameter write its fields
        // through this object, so it sees the scripted results.
        ASSERT_EQ(f.statement.setStmtAttr(SQL_ATTR_APP_PARAM_DESC, &apd, 0), SQL_SUCCESS);
        SQLINTEGER value = 1;
        // bindParameter sets several fields in turn: a warning is kept and passed on, while a
        // failure stops later fields and returns SQL_ERROR along with every diagnostic gathered so
        // far, newest first.
        EXPECT_EQ(f.statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                            &value, 0, nullptr),
                  c.result);
        std::vector<std::string> states;
        // Diagnostic records are read from 1 up to the first empty state.
        for (SQLSMALLINT rec = 1; !StatementFixture::stateOf(f.statement, rec).empty(); ++rec) {
            states.push_back(StatementFixture::stateOf(f.statement, rec));
        }
        EXPECT_EQ(states, c.states);
        // A failure on the octet length leaves the data pointer unset, which shows the data
        // pointer is written after the octet length.
        if (c.fail == SQL_DESC_OCTET_LENGTH) {
            EXPECT_EQ(apd.record(1)->getDataPtr(), nullptr);
        }
    }
}

TEST_F(ExecutionTest, ExecutionStatesAndWarnings) {
    // Success moves Prepared to Executed, or to ExecutedWithResults when a recordset was made;
    // SQL_SUCCESS_WITH_INFO still counts as success, while SQL_ERROR and SQL_NO_DATA leave the
    // statement Prepared.
    const struct {
        bool result;
        SQLRETURN hook;
        SQLRETURN expected;
        StatementState state;
    } cases[] = {
        {false, SQL_SUCCESS, SQL_SUCCESS, StatementState::Executed},
        {true, SQL_SUCCESS, SQL_SUCCESS, StatementState::ExecutedWithResults},
        {false, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, StatementState::Executed},
        {false, SQL_ERROR, SQL_ERROR, StatementState::Prepared},
        {false, SQL_NO_DATA, SQL_NO_DATA, StatementState::Prepared},
    };
    for (const auto& c : cases) {
        StatementFixture f;
        // makeResult decides whether execution produces a recordset, and executeResult is what the
        // execution step returns.
        f.statement.makeResult = c.result;
        f.statement.executeResult = c.hook;
        ASSERT_EQ(f.statement.prepare(sql("select 1"), SQL_NTS), SQL_SUCCESS);
        EXPECT_EQ(f.statement.execute(), c.expected);
        EXPECT_EQ(f.statement.state(), c.state);
        EXPECT_EQ(f.statement.recordset() != nullptr, c.result);
    }
}

TEST_F(ExecutionTest, ANewExecutionDropsTheOldResult) {
    statement.makeResult = true;
    ASSERT_EQ(statement.execDirect(sql("select 1"), SQL_NTS), SQL_SUCCESS);
    ASSERT_NE(statement.recordset(), nullptr);
    statement.makeResult = false;
    // A new execution frees the old recordset, so with no new result there is none, moreResults
    // reports SQL_NO_DATA and the position is back before the start.
    ASSERT_EQ(statement.execDirect(sql("delete from t"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(statement.recordset(), nullptr);
    EXPECT_EQ(statement.state(), StatementState::Executed);
    EXPECT_EQ(statement.moreResults(), SQL_NO_DATA);
    EXPECT_TRUE(statement.beforeStart());
}

TEST_F(ExecutionTest, PreparedTextIsKeptAndTraced) {
    // With tracing on, prepare and execute each append a line holding the prepared text to
    // environment.trace.
    environment.tracing = true;
    statement.prepare(sql("select ? from t"), SQL_NTS);
    statement.execute();
    EXPECT_NE(environment.trace.find("// prepared SQL: select ? from t\n"), std::string::npos);
    EXPECT_NE(environment.trace.find("// executing prepared SQL: select ? from t\n"),
              std::string::npos);
    EXPECT_EQ(statement.sqlText(), "select ? from t");
}

// Server-side cursors: only a connection that allows them declares one.
TEST_F(ExecutionTest, ServerCursorDeclaredOpenedAndClosed) {
    connection.serverCursors = true;
    // A cursor name set before execution is the name used in the declare and open statements.
    statement.setCursorName(sql("c1"), SQL_NTS);
    // Leading spaces before SELECT still count as a query; the declare wraps the text unchanged,
    // spaces included, and that becomes the statement's stored SQL.
    ASSERT_EQ(statement.execDirect(sql("  SELECT a from t"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(statement.sqlText(), "declare c1 cursor for   SELECT a from t");
    EXPECT_NE(dynamic_cast<CursorRecordset*>(statement.recordset()), nullptr);
    EXPECT_EQ(statement.state(), StatementState::ExecutedWithResults);
    // The row count is unknown, reported as -1, while the server cursor is open.
    EXPECT_EQ(statement.storedRowCount(), -1);
    ASSERT_FALSE(connection.sent.empty());
    EXPECT_EQ(connection.sent.front(), "declare c1 cursor for   SELECT a from t");
    // Only the presence of open c1 in the log is checked, not its position after the declare.
    EXPECT_NE(std::find(connection.sent.begin(), connection.sent.end(), "open c1"),
              connection.sent.end());

    connection.sent.clear();
    // Closing sends close with the cursor's name and drops the recordset.
    EXPECT_EQ(statement.closeCursor(), SQL_SUCCESS);
    EXPECT_EQ(connection.sent, (TextLog{"close c1"}));
    EXPECT_EQ(statement.recordset(), nullptr);
}

TEST_F(ExecutionTest, PreparedCursorIsDeclaredWithTheNameItOpens) {
    connection.serverCursors = true;
    connection.cursorSensitivity = SQL_INSENSITIVE;
    ASSERT_EQ(statement.setStmtAttr(SQL_ATTR_CONCURRENCY,
                                    reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0),
              SQL_SUCCESS);
    statement.prepare(sql("select a from t"), SQL_NTS);
    for (int round = 0; round < 2; ++round) {
        connection.sent.clear();
        ASSERT_EQ(statement.execute(), SQL_SUCCESS);
        // No name was set, so the statement supplies one; on each of two rounds the declare and
        // open must use that same name, after the previous cursor was closed.
        const std::string name = statement.cursorName();
        EXPECT_EQ(connection.sent.front(), "declare " + name + " cursor for select a from t");
        EXPECT_NE(std::find(connection.sent.begin(), connection.sent.end(), "open " + name),
                  connection.sent.end());
        EXPECT_EQ(statement.closeCursor(), SQL_SUCCESS);
    }
}

TEST_F(ExecutionTest, NoCursorWithoutServerCursors) {
    statement.setCursorName(sql("c1"), SQL_NTS);
    // Without serverCursors the cursor name is ignored: the text is sent as is, no recordset is
    // made and the state is Executed.
    ASSERT_EQ(statement.execDirect(sql("select a from t"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(statement.sqlText(), "select a from t");
    EXPECT_EQ(statement.recordset(), nullptr);
    EXPECT_EQ(statement.state(), StatementState::Executed);
}

// Numbers are written the same whatever the process locale.
TEST(ExecutionLocale, DoublesUseAPointUnderAGermanLocale) {
    // localedef builds the German locale into a temporary folder and LOCPATH points setlocale
    // there, so the test does not rely on locales installed on the host.
    const TempFolder folder("stmt-locale");
    const std::filesystem::path& root = folder.path();
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + (root / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    // localedef may exit nonzero yet still write the locale, so the test skips only when the
    // output is missing as well.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(root / "de_DE.UTF-8")) {
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    }
    setenv("LOCPATH", root.c_str(), 1);
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The string setlocale returns may be overwritten by the next call, so it is copied before
    // switching.
    const std::string saved = previous != nullptr ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");  // the locale is really in force

    StatementFixture f;
    double value = 2.5;
    float single = 0.25f;
    f.statement.bindParameter(1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &value, 0,
                              nullptr);
    f.statement.bindParameter(2, SQL_PARAM_INPUT, SQL_C_FLOAT, SQL_REAL, 0, 0, &single, 0, nullptr);
    const SQLRETURN rc = f.statement.execDirect(sql("v = ? and w = ?"), SQL_NTS);

    // The locale and LOCPATH are restored before the checks below, so a failing EXPECT still
    // leaves later tests in the previous locale.
    std::setlocale(LC_ALL, saved.c_str());
    unsetenv("LOCPATH");
    EXPECT_EQ(rc, SQL_SUCCESS);
    ASSERT_EQ(f.connection.sent.size(), 1u);
    // Both values use a decimal point despite the comma-decimal locale, and 0.25f prints at its
    // shortest form.
    EXPECT_EQ(f.connection.sent[0], "v = 2.5 and w = 0.25");
}

}  // namespace
