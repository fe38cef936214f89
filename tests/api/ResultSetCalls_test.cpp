/*
 * Tests the result set calls in both narrow and wide forms against a statement whose two-row,
 * two-column text result is held in memory: column counts, row counts, column description,
 * binding, fetching, data retrieval and column attributes. Each case builds its own Session, made
 * of a capturing environment, a recording connection and the statement, so the trace text and
 * diagnostics belong to one call. The table test pins each call's return code and exact trace
 * lines. The wide tests check how a column name is cut to fit the caller's buffer: counted in
 * characters by describeColW and in bytes by colAttributesW. They also check that 01004 is posted
 * only when the name is cut.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/api/HandleCalls.h"
#include "driver/api/ResultSetCalls.h"
#include "driver/core/Descriptor.h"
#include "driver/core/MemoryRecordset.h"
#include "driver/core/Statement.h"
#include "driver/core/TextEncoding.h"
#include "platform/PreferredLanguages.h"
#include "tests/support/ScopedEnv.h"
#include "tests/api/ConnectionTestDoubles.h"
#include "tests/api/TraceTestBuffers.h"

namespace {

// A statement over a two-row, two-column text result held in memory.
class ResultStatement : public Statement {
  public:
    // Builds the implementation row descriptor by hand, with two nullable VARCHAR records, then
    // fills a memory recordset, so no query ever runs.
    explicit ResultStatement(Connection* connection) : Statement(connection) {
        // The second row's second column is null; only the first row's "x" is read by the tests.
        const std::vector<std::optional<std::string>> rows[] = {{"r1", "x"}, {"r2", std::nullopt}};
        // The second name is the seven-byte UTF-8 "colümn" that the wide tests measure.
        for (const char* name : {"id", "col\xC3\xBCmn"}) {
            ird_->addRecord(name, SQL_VARCHAR, SQL_NULLABLE, 0);
            // Right after addRecord, the count equals the one-based number of the record just
            // added, which the pointer setters below need.
            const SQLSMALLINT number = ird_->getCount();
            ird_->setRecordDataPtr(number, std::calloc(1, sizeof(char*)));
            ird_->setRecordOctetLengthPtr(number,
                                          static_cast<SQLLEN*>(std::calloc(1, sizeof(SQLLEN))));
            ird_->setRecordIndicatorPtr(number,
                                        static_cast<SQLLEN*>(std::calloc(1, sizeof(SQLLEN))));
        }
        auto recordset = std::make_unique<MemoryRecordset>(this);
        for (const auto& row : rows) {
            recordset->appendRow();
            recordset->setTextCell(1, row[0]);
            recordset->setTextCell(2, row[1]);
        }
        setRecordset(std::move(recordset));
        // State and scrollability are set directly, so the fetch, scroll and data calls see an
        // executed statement with results.
        state_ = StatementState::ExecutedWithResults;
        cursorScrollable_ = SQL_SCROLLABLE;
    }
};

struct Session {
    CapturingEnvironment environment;
    ConnectionScript script;
    // Members are built in declaration order, and each refers to the one before it, so reordering
    // them would pass unconstructed objects.
    RecordingConnection connection{&environment, script};
    ResultStatement statement{&connection};

    // Clears whatever construction recorded, so a case's trace holds only the lines of its own
    // call.
    Session() { environment.trace.clear(); }
    SQLHSTMT handle() { return statementHandle(&statement); }
    std::string trace() const { return normalisedTrace(environment.trace); }
};

// Row status array handed to extendedFetch; the trace prints only the first entry's value.
SQLUSMALLINT arrayStatus[2];

TEST(ResultSetCalls, TraceLinesOfEachCall) {
    struct Case {
        const char* name;
        std::function<SQLRETURN(Session&)> call;
        SQLRETURN rc;
        std::string trace;
    };
    // Static, so the capture-free lambdas can reach them. Their values carry from one case to the
    // next, which is why cases reset indicator before reading it.
    static SQLCHAR name[32];
    static SQLSMALLINT length;
    static SQLSMALLINT type;
    static SQLULEN size;
    static SQLSMALLINT digits;
    static SQLSMALLINT nullable;
    static char value[8];
    static SQLLEN indicator;
    static SQLLEN number;
    static SQLULEN count;
    const std::vector<Case> cases = {
        {"SQLNumResultCols",
         [](Session& s) {
             static SQLSMALLINT columns = 0;
             return calls::numResultCols(s.handle(), &columns);
         },
         SQL_SUCCESS,
         "SQLSMALLINT cols<ptr> = 0;\n"
         "rc = SQLNumResultCols(stmt<ptr>, &cols<ptr>);\n"
         "// cols: 2\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLNumResultCols without a pointer",
         [](Session& s) { return calls::numResultCols(s.handle(), nullptr); }, SQL_SUCCESS,
         "SQLSMALLINT cols<ptr> = NULL;\n"
         "rc = SQLNumResultCols(stmt<ptr>, &cols<ptr>);\n"
         "// cols: NULL\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLRowCount",
         [](Session& s) {
             // The preset 7 shows that the trace records the initial value, while rowCount reports
             // -1 for this result.
             static SQLLEN rows = 7;
             return calls::rowCount(s.handle(), &rows);
         },
         SQL_SUCCESS,
         "SQLLEN rows<ptr> = 7;\n"
         "rc = SQLRowCount(stmt<ptr>, &rows<ptr>);\n"
         "// rows: -1\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLDescribeCol",
         [](Session& s) {
             return calls::describeCol(s.handle(), 1, name, 32, &length, &type, &size, &digits,
                                       &nullable);
         },
         SQL_SUCCESS,
         "SQLCHAR name<ptr>[32];\n"
         "SQLSMALLINT len<ptr> = 0;\n"
         "SQLSMALLINT type<ptr> = 0;\n"
         "SQLULEN size<ptr> = 0;\n"
         "SQLSMALLINT dig<ptr> = 0;\n"
         "SQLSMALLINT null<ptr> = 0;\n"
         "rc = SQLDescribeCol(stmt<ptr>, 1, name<ptr>, 32, &len<ptr>, &type<ptr>, &size<ptr>, "
         "&dig<ptr>, &null<ptr>);\n"
         "// name: \"id\"\n"
         "// *len: 2\n"
         "// *type: SQL_VARCHAR\n"
         "// *size: 255\n"
         "// *dig: 0\n"
         "// *null: SQL_NULLABLE\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLDescribeCol without outputs",
         [](Session& s) {
             return calls::describeCol(s.handle(), 1, nullptr, 0, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
         },
         SQL_SUCCESS,
         "rc = SQLDescribeCol(stmt<ptr>, 1, NULL, 0, NULL, NULL, NULL, NULL, NULL);\n"
         "// name: NULL\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLDescribeCol of a missing column",
         [](Session& s) {
             // Column 3 lies beyond the two columns, so the call fails with 07009 before writing
             // any output.
             return calls::describeCol(s.handle(), 3, nullptr, 0, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
         },
         SQL_ERROR,
         "rc = SQLDescribeCol(stmt<ptr>, 3, NULL, 0, NULL, NULL, NULL, NULL, NULL);\n"
         "// diagnostic: state: 07009  code: 0  msg: \n"
         "// rc: SQL_ERROR\n"},
        {"SQLBindCol of a character type",
         [](Session& s) {
             indicator = 0;
             return calls::bindCol(s.handle(), 1, SQL_C_CHAR, value, 8, &indicator);
         },
         SQL_SUCCESS,
         "char value<ptr>[8];\n"
         "SQLLEN len<ptr> = 0;\n"
         "rc = SQLBindCol(stmt<ptr>, 1, SQL_C_CHAR, value<ptr>, 8, &len<ptr>);\n"
         "// len: 0\n"
         "// changing size from 1 to 2\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLBindCol of SQL_C_LONG",
         [](Session& s) { return calls::bindCol(s.handle(), 1, SQL_C_LONG, value, 4, &indicator); },
         SQL_SUCCESS,
         "char value<ptr>[4];\n"
         "rc = SQLBindCol(stmt<ptr>, 1, SQL_C_LONG, value<ptr>, 4, <ptr>);\n"
         "// changing size from 1 to 2\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLFetch", [](Session& s) { return calls::fetch(s.handle()); }, SQL_SUCCESS,
         "rc = SQLFetch(stmt<ptr>);\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLFetchScroll",
         [](Session& s) { return calls::fetchScroll(s.handle(), SQL_FETCH_ABSOLUTE, 5); },
         SQL_NO_DATA,
         "rc = SQLFetchScroll(stmt<ptr>, SQL_FETCH_ABSOLUTE, 5);\n"
         "// rc: SQL_NO_DATA\n"},
        {"SQLExtendedFetch",
         [](Session& s) {
             // The first fetch-next returns one row, and the trace shows a row count of 1 and a
             // status of 0.
             return calls::extendedFetch(s.handle(), SQL_FETCH_NEXT, 0, &count, arrayStatus);
         },
         SQL_SUCCESS,
         "rc = SQLExtendedFetch(stmt<ptr>, SQL_FETCH_NEXT, 0, count<ptr>, status<ptr>);\n"
         "// count: 1\n"
         "// status: 0\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLGetData before a fetch",
         [](Session& s) {
             indicator = 0;
             // No row has been fetched in this fresh session, so retrieval fails with 24000.
             return calls::getData(s.handle(), 1, SQL_C_CHAR, value, 8, &indicator);
         },
         SQL_ERROR,
         "SQLCHAR value<ptr>[8];\n"
         "SQLLEN len<ptr> = 0;\n"
         "rc = SQLGetData(stmt<ptr>, 1, SQL_C_CHAR, value<ptr>, 8, &len<ptr>);\n"
         "// len: 0\n"
         "// diagnostic: state: 24000  code: 0  msg: \n"
         "// rc: SQL_ERROR\n"},
        {"SQLGetData with a null buffer",
         [](Session& s) {
             // Fetches row 1 directly on the statement, then clears the trace, so only getData's
             // lines are compared. Column 2 holds "x": one byte with no room in a zero-length
             // buffer gives length 1, 01004 and SQL_SUCCESS_WITH_INFO.
             s.statement.fetch();
             s.environment.trace.clear();
             indicator = 0;
             return calls::getData(s.handle(), 2, SQL_C_CHAR, nullptr, 0, &indicator);
         },
         SQL_SUCCESS_WITH_INFO,
         "SQLLEN len<ptr> = 0;\n"
         "rc = SQLGetData(stmt<ptr>, 2, SQL_C_CHAR, NULL, 0, &len<ptr>);\n"
         "// len: 0\n"
         // The conversion's own lines come between the call and its results.
         "// enter convertImpToAppValue: value address: <ptr>\n"
         "// length address: <ptr>\n"
         "// indicator address: <ptr>\n"
         "// buffer length: 0\n"
         "// type: 12 target type: 1\n"
         "// indicator value: 0\n"
         "// calculated len: 0\n"
         "// no conversion \n"
         "// ---> |x| to SQL_C_CHAR: ||\n"
         "// bytesRemaining: 1  nextByte: 0 impOctetLength: 1\n"
         "// length value: 1\n"
         "// isTextType 2: 1  isBinaryType: 0\n"
         "// octetLength: 1  bufferLength: 0\n"
         "// diagnostic: state: 01004  code: 0  msg: \n"
         "// len: 1\n"
         "// rc: SQL_SUCCESS_WITH_INFO\n"},
        {"SQLColAttribute",
         [](Session& s) {
             // Column 1's name "id" fits in 16 bytes; the length comes back as 2 and the numeric
             // output as 0.
             return calls::colAttribute(s.handle(), 1, SQL_DESC_NAME, name, 16, &length, &number);
         },
         SQL_SUCCESS,
         "SQLCHAR char<ptr>[16];\n"
         "SQLSMALLINT len<ptr> = 0;\n"
         "SQLLEN num<ptr> = 0;\n"
         "rc = SQLColAttribute(stmt<ptr>, 1, SQL_DESC_NAME, char<ptr>, 16, &len<ptr>, "
         "&num<ptr>);\n"
         "// value: id\n"
         "// len: 2\n"
         "// num: 0\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLColAttributes",
         [](Session& s) {
             // SQL_COLUMN_COUNT writes the column count, 2, into the numeric output. The trace
             // prints the attribute as "unknown (0)".
             return calls::colAttributes(s.handle(), 1, SQL_COLUMN_COUNT, nullptr, 0, nullptr,
                                         &number);
         },
         SQL_SUCCESS,
         "SQLLEN num<ptr> = 0;\n"
         "rc = SQLColAttributes(stmt<ptr>, 1, unknown (0), NULL, 0, NULL, &num<ptr>);\n"
         "// num: 2\n"
         "// rc: SQL_SUCCESS\n"},
        {"SQLMoreResults", [](Session& s) { return calls::moreResults(s.handle()); }, SQL_NO_DATA,
         "rc = SQLMoreResults(stmt<ptr>);\n"
         "// rc: SQL_NO_DATA\n"},
    };
    for (const Case& c : cases) {
        // A fresh Session per case keeps earlier fetches and bindings from affecting later cases.
        Session session;
        EXPECT_EQ(c.call(session), c.rc) << c.name;
        EXPECT_EQ(session.trace(), c.trace) << c.name;
    }
}

TEST(ResultSetCalls, ColAttributeStoresItsNumberEvenWhenTheCallFails) {
    Session session;
    SQLLEN number = 77;
    // Column 9 does not exist, yet the numeric output is overwritten with 0 before the call fails
    // with 07009.
    EXPECT_EQ(
        calls::colAttribute(session.handle(), 9, SQL_DESC_COUNT, nullptr, 0, nullptr, &number),
        SQL_ERROR);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(stateOf(session.statement.diagnostics()), "07009");
}

// --- Wide forms ---------------------------------------------------------------------------

struct WideCase {
    // Passed to the call unchanged, negative values included.
    SQLSMALLINT bufferLength;
    std::wstring held;  // what the caller's buffer holds
    SQLRETURN rc;
};

TEST(ResultSetCalls, DescribeColWFitsTheNameToTheCallersCharacters) {
    // The name is "colümn": six characters, seven UTF-8 bytes.
    const WideCase cases[] = {
        {-1, L"", SQL_SUCCESS_WITH_INFO},  {0, L"", SQL_SUCCESS_WITH_INFO},
        {1, L"", SQL_SUCCESS_WITH_INFO},   {2, L"c", SQL_SUCCESS_WITH_INFO},
        {3, L"co", SQL_SUCCESS_WITH_INFO}, {6, L"col\u00fcm", SQL_SUCCESS_WITH_INFO},
        {7, L"col\u00fcmn", SQL_SUCCESS},  {9000, L"col\u00fcmn", SQL_SUCCESS},
    };
    for (const WideCase& c : cases) {
        Session session;
        // A negative or zero length gets an empty buffer, and its contents are never read.
        const std::size_t characters = c.bufferLength > 0 ? c.bufferLength : 0;
        GuardedBuffer name(characters * sizeof(SQLWCHAR));
        // A byte pattern fills the buffer, so any character the call did not write stays
        // recognisable.
        std::memset(name.data(), 0x55, name.size());
        SQLSMALLINT length = -1;
        SQLSMALLINT type = 0;
        EXPECT_EQ(calls::describeColW(session.handle(), 2, name.as<SQLWCHAR>(), c.bufferLength,
                                      &length, &type, nullptr, nullptr, nullptr),
                  c.rc)
            << c.bufferLength;
        // The reported length is always the full name's six characters, however much fitted.
        EXPECT_EQ(length, 6) << c.bufferLength;
        EXPECT_EQ(type, SQL_VARCHAR) << c.bufferLength;
        if (characters > 0) {
            EXPECT_EQ(std::wstring(name.as<wchar_t>()), c.held) << c.bufferLength;
        }
        // "none" means no diagnostic was posted, which holds only when the whole name fitted.
        EXPECT_EQ(stateOf(session.statement.diagnostics()), c.rc == SQL_SUCCESS ? "none" : "01004")
            << c.bufferLength;
    }
}

TEST(ResultSetCalls, DescribeColWTraceAndNameReading) {
    // The host's encoding follows the locale variables: fixed here, so that
    // the host's LANG cannot change it.
    const ScopedEnv all("LC_ALL", "ja_JP.SJIS");
    struct Case {
        const char* name;
        bool wideApi;
        bool languageEncoding;
        std::wstring held;
    };
    const Case cases[] = {
        {"UTF-8 host", false, false, L"col\u00fcmn"},
        {"wide host", true, true, L"col\u00fcmn"},
        // A name as the host's Shift JIS holds it, which has no "ü".
        {"language-encoding host", false, true, L"col?mn"},
    };
    for (const Case& c : cases) {
        Session session;
        // The wide-API flag and the receive encoding together decide how the column name's bytes
        // are decoded before they are widened.
        session.connection.setWideApi(c.wideApi);
        session.connection.setReceiveEncodingId(c.languageEncoding ? getPreferredLanguageEncoding()
                                                                   : kEncodingUtf8);
        session.environment.trace.clear();
        SQLWCHAR name[16] = {};
        SQLSMALLINT nullable = 0;
        EXPECT_EQ(calls::describeColW(session.handle(), 2, name, 16, nullptr, nullptr, nullptr,
                                      nullptr, &nullable),
                  SQL_SUCCESS)
            << c.name;
        EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(name)), c.held) << c.name;
        // The trace is compared only in the UTF-8 case. It prints the name in UTF-8 and "*len:
        // NULL" because no length pointer was passed.
        if (std::string(c.name) == "UTF-8 host") {
            EXPECT_EQ(session.trace(),
                      "SQLTCHAR name<ptr>[16];\n"
                      "SQLSMALLINT len<ptr> = 0;\n"
                      "SQLSMALLINT null<ptr> = 0;\n"
                      "rc = SQLDescribeColW(stmt<ptr>, 2, name<ptr>, 16, &len<ptr>, &type<ptr>, "
                      "&size<ptr>, &dig<ptr>, &null<ptr>);\n"
                      "// name: \"col\xC3\xBCmn\"\n"
                      "// *len: NULL\n"
                      "// *null: 1\n"
                      "// rc: SQL_SUCCESS\n");
        }
    }
}

// Each SQLWCHAR here takes four bytes, so whole units are floor(bytes / 4), one of them kept for
// the terminator. 8 bytes hold "c"; 27 bytes hold 6 units and thus "colüm"; 28 bytes hold
// everything; 1 or 3 bytes hold nothing.
TEST(ResultSetCalls, ColAttributesWCountsBytes) {
    // SQL_DESC_NAME of column 2, "colümn": 24 bytes as wide characters.
    const WideCase cases[] = {
        {-1, L"", SQL_SUCCESS_WITH_INFO},  {0, L"", SQL_SUCCESS_WITH_INFO},
        {1, L"", SQL_SUCCESS_WITH_INFO},   {3, L"", SQL_SUCCESS_WITH_INFO},
        {8, L"c", SQL_SUCCESS_WITH_INFO},  {27, L"col\u00fcm", SQL_SUCCESS_WITH_INFO},
        {28, L"col\u00fcmn", SQL_SUCCESS}, {32000, L"col\u00fcmn", SQL_SUCCESS},
    };
    for (const WideCase& c : cases) {
        Session session;
        const std::size_t bytes = c.bufferLength > 0 ? c.bufferLength : 0;
        GuardedBuffer text(bytes);
        std::memset(text.data(), 0x55, text.size());
        SQLSMALLINT length = -1;
        SQLLEN number = -1;
        EXPECT_EQ(calls::colAttributesW(session.handle(), 2, SQL_DESC_NAME, text.data(),
                                        c.bufferLength, &length, &number),
                  c.rc)
            << c.bufferLength;
        // The reported length is the full 24 bytes in every case, whatever was cut.
        EXPECT_EQ(length, 24) << c.bufferLength;
        // The text is read only when at least one whole wide unit fitted, because smaller buffers
        // cannot hold a terminator.
        if (bytes >= sizeof(SQLWCHAR)) {
            EXPECT_EQ(std::wstring(text.as<wchar_t>()), c.held) << c.bufferLength;
        }
    }

    Session session;
    SQLSMALLINT length = -1;
    // Without a buffer, the call reports only the length and succeeds with no truncation warning.
    EXPECT_EQ(
        calls::colAttributesW(session.handle(), 2, SQL_DESC_NAME, nullptr, 0, &length, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(length, 24) << "the length alone";
    SQLWCHAR untouched[4] = {L'x', 0, 0, 0};
    SQLLEN number = 0;
    length = -1;
    // A numeric attribute writes only number: the test checks that the length stays -1 and the
    // text buffer keeps its 'x'.
    EXPECT_EQ(calls::colAttributesW(session.handle(), 2, SQL_DESC_COUNT, untouched,
                                    sizeof untouched, &length, &number),
              SQL_SUCCESS);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(length, -1) << "a number leaves the text outputs alone";
    EXPECT_EQ(untouched[0], static_cast<SQLWCHAR>(L'x'));
}

}  // namespace
