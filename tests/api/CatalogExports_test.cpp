// The catalog entry points as exported, compiled in here so that they run
// on a statement of the test's own that records what reached it.
#include "driver/api/exports/CatalogExports.cpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/core/TextEncoding.h"
#include "tests/support/ScopedEnv.h"
#include "tests/api/ConnectionTestDoubles.h"
#include "tests/api/TraceTestBuffers.h"
#include "tests/core/StatementTestSupport.h"

namespace {

using stmt_test::TestConnection;
using stmt_test::TestEnvironment;

// Casts away const so literals fit the non-const SQLCHAR* parameters of the ODBC entry points; the
// test relies on the exports only reading them.
SQLCHAR* text(const char* value) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value));
}

// The same cast for wchar_t literals. The byte lengths used below, such as 24 for "orders", count
// four bytes per character.
SQLWCHAR* wide(const wchar_t* value) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<wchar_t*>(value));
}

// Records each text argument as it arrived ("null" for a null pointer,
// else the text its length gives, then the length) and may throw.
class CatalogStatement : public Statement {
  public:
    using Statement::Statement;

    // One entry per text argument of the latest call, for example "null:0" or "\"sales\":-3". note
    // clears it first, so only the most recent call is kept.
    std::vector<std::string> received;
    // When set, it runs after the arguments are recorded and before the base operation. A throw
    // therefore aborts the call while leaving its record in place.
    std::function<void()> failure;

// Each override pastes its three parenthesised lists in place: it records the texts, runs failure
// if one is set, then forwards the same arguments to the base operation and returns the base
// operation's result.
#define RECORDING_CATALOG_OPERATION(Name, Parameters, Texts, Arguments) \
    SQLRETURN Name Parameters override {                                \
        note Texts;                                                     \
        if (failure) {                                                  \
            failure();                                                  \
        }                                                               \
        return Statement::Name Arguments;                               \
    }
    // clang-format off
    RECORDING_CATALOG_OPERATION(columnPrivileges, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl, const SQLCHAR* d, SQLSMALLINT dl), ({{a, al}, {b, bl}, {c, cl}, {d, dl}}), (a, al, b, bl, c, cl, d, dl))
    RECORDING_CATALOG_OPERATION(columns, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl, const SQLCHAR* d, SQLSMALLINT dl), ({{a, al}, {b, bl}, {c, cl}, {d, dl}}), (a, al, b, bl, c, cl, d, dl))
    RECORDING_CATALOG_OPERATION(foreignKeys, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl, const SQLCHAR* d, SQLSMALLINT dl, const SQLCHAR* e, SQLSMALLINT el, const SQLCHAR* f, SQLSMALLINT fl), ({{a, al}, {b, bl}, {c, cl}, {d, dl}, {e, el}, {f, fl}}), (a, al, b, bl, c, cl, d, dl, e, el, f, fl))
    RECORDING_CATALOG_OPERATION(primaryKeys, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl), ({{a, al}, {b, bl}, {c, cl}}), (a, al, b, bl, c, cl))
    RECORDING_CATALOG_OPERATION(procedureColumns, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl, const SQLCHAR* d, SQLSMALLINT dl), ({{a, al}, {b, bl}, {c, cl}, {d, dl}}), (a, al, b, bl, c, cl, d, dl))
    RECORDING_CATALOG_OPERATION(procedures, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl), ({{a, al}, {b, bl}, {c, cl}}), (a, al, b, bl, c, cl))
    RECORDING_CATALOG_OPERATION(specialColumns, (SQLUSMALLINT i, const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl, SQLUSMALLINT s, SQLUSMALLINT n), ({{a, al}, {b, bl}, {c, cl}}), (i, a, al, b, bl, c, cl, s, n))
    RECORDING_CATALOG_OPERATION(statistics, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl, SQLUSMALLINT u, SQLUSMALLINT r), ({{a, al}, {b, bl}, {c, cl}}), (a, al, b, bl, c, cl, u, r))
    RECORDING_CATALOG_OPERATION(tablePrivileges, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl), ({{a, al}, {b, bl}, {c, cl}}), (a, al, b, bl, c, cl))
    RECORDING_CATALOG_OPERATION(tables, (const SQLCHAR* a, SQLSMALLINT al, const SQLCHAR* b, SQLSMALLINT bl, const SQLCHAR* c, SQLSMALLINT cl, const SQLCHAR* d, SQLSMALLINT dl), ({{a, al}, {b, bl}, {c, cl}, {d, dl}}), (a, al, b, bl, c, cl, d, dl))
    // clang-format on
#undef RECORDING_CATALOG_OPERATION

  private:
    struct Argument {
        const SQLCHAR* text;
        SQLSMALLINT length;
    };
    // Each text is rebuilt from its pointer and length with makeSqlString; the raw length is
    // appended after it. SQL_NTS thus shows as -3 in the record, while the text itself is read to
    // its terminator.
    void note(std::initializer_list<Argument> arguments) {
        received.clear();
        for (const Argument& a : arguments) {
            received.push_back((a.text == nullptr ? std::string("null")
                                                  : "\"" + makeSqlString(a.text, a.length) + "\"") +
                               ":" + std::to_string(a.length));
        }
    }
};

// Members are built in declaration order: the connection takes the environment's address and the
// statement the connection's, so this order must stay.
struct Session {
    TestEnvironment environment;
    TestConnection connection{&environment};
    CatalogStatement statement{&connection};

    // Tracing is switched on at construction, so every call made through stmt() is traced.
    Session() { environment.tracing = true; }
    SQLHSTMT stmt() { return statementHandle(&statement); }
    // The trace without the descriptor's and diagnostics' own lines.
    std::string calls() const {
        std::string out;
        std::size_t start = 0;
        // The expected lines below show the time and the handle as <time> and <ptr> after
        // normalisation.
        const std::string trace = normalisedTrace(environment.trace);
        while (start < trace.size()) {
            const std::size_t end = trace.find('\n', start);
            const std::string line = trace.substr(start, end - start + 1);
            // rfind at position 0 is a prefix test: only lines that begin with one of these two
            // texts are dropped.
            if (line.rfind("// changing size", 0) != 0 && line.rfind("// diagnostic:", 0) != 0) {
                out += line;
            }
            start = end + 1;
        }
        return out;
    }
};

// One catalog function: its narrow and wide export called with the same
// texts (null, "sales" with SQL_NTS, "orders" with a length, then nulls),
// and how its call line places the options.
struct CatalogFunction {
    const char* name;
    // The number of text arguments the function takes, from 3 to 6; the lambdas read that many
    // entries from the arrays.
    int texts;
    // before and after hold the trace text of the options that come ahead of the first text and
    // after the last one.
    const char* before;
    const char* after;
    std::function<SQLRETURN(SQLHSTMT, SQLCHAR* const*, const SQLSMALLINT*)> narrow;
    std::function<SQLRETURN(SQLHSTMT, SQLWCHAR* const*, const SQLSMALLINT*)> wideForm;
};

// Built once, as a function-local static. Its order must match the expected table in the
// conversion test, which checks names by index.
const std::vector<CatalogFunction>& catalogFunctions() {
    // clang-format off
    static const std::vector<CatalogFunction> all = {
        {"SQLColumnPrivileges", 4, "", "",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLColumnPrivileges(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3]); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLColumnPrivilegesW(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3]); }},
        {"SQLColumns", 4, "", "",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLColumns(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3]); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLColumnsW(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3]); }},
        {"SQLForeignKeys", 6, "", "",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLForeignKeys(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3], t[4], l[4], t[5], l[5]); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLForeignKeysW(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3], t[4], l[4], t[5], l[5]); }},
        {"SQLPrimaryKeys", 3, "", "",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLPrimaryKeys(h, t[0], l[0], t[1], l[1], t[2], l[2]); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLPrimaryKeysW(h, t[0], l[0], t[1], l[1], t[2], l[2]); }},
        {"SQLProcedureColumns", 4, "", "",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLProcedureColumns(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3]); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLProcedureColumnsW(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3]); }},
        {"SQLProcedures", 3, "", "",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLProcedures(h, t[0], l[0], t[1], l[1], t[2], l[2]); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLProceduresW(h, t[0], l[0], t[1], l[1], t[2], l[2]); }},
        {"SQLSpecialColumns", 3, ", SQL_BEST_ROWID", ", SQL_SCOPE_SESSION, SQL_NULLABLE",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLSpecialColumns(h, SQL_BEST_ROWID, t[0], l[0], t[1], l[1], t[2], l[2], SQL_SCOPE_SESSION, SQL_NULLABLE); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLSpecialColumnsW(h, SQL_BEST_ROWID, t[0], l[0], t[1], l[1], t[2], l[2], SQL_SCOPE_SESSION, SQL_NULLABLE); }},
        {"SQLStatistics", 3, "", ", SQL_INDEX_UNIQUE, SQL_QUICK",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLStatistics(h, t[0], l[0], t[1], l[1], t[2], l[2], SQL_INDEX_UNIQUE, SQL_QUICK); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLStatisticsW(h, t[0], l[0], t[1], l[1], t[2], l[2], SQL_INDEX_UNIQUE, SQL_QUICK); }},
        {"SQLTablePrivileges", 3, "", "",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLTablePrivileges(h, t[0], l[0], t[1], l[1], t[2], l[2]); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLTablePrivilegesW(h, t[0], l[0], t[1], l[1], t[2], l[2]); }},
        {"SQLTables", 4, "", "",
         [](SQLHSTMT h, SQLCHAR* const* t, const SQLSMALLINT* l) { return SQLTables(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3]); },
         [](SQLHSTMT h, SQLWCHAR* const* t, const SQLSMALLINT* l) { return SQLTablesW(h, t[0], l[0], t[1], l[1], t[2], l[2], t[3], l[3]); }},
    };
    // clang-format on
    return all;
}

TEST(CatalogExports, EveryFunctionTracesAndPassesItsTextsNarrowAndWide) {
    // Six entries, enough for SQLForeignKeys. Entries past the third are value-initialised to null
    // pointers and length 0.
    SQLCHAR* narrowTexts[6] = {nullptr, text("sales"), text("orders")};
    const SQLSMALLINT narrowLengths[6] = {0, SQL_NTS, 6};
    SQLWCHAR* wideTexts[6] = {nullptr, wide(L"sales"), wide(L"orders")};
    // 24 bytes of wide text is six characters. The wide trace line and the record both show 6, and
    // SQL_NTS appears as the measured length 5, unlike the narrow form's -3.
    const SQLSMALLINT wideLengths[6] = {0, SQL_NTS, 24};
    for (const CatalogFunction& f : catalogFunctions()) {
        const std::string name = f.name;
        const bool foreignKeys = name == "SQLForeignKeys";
        std::string narrowLine = "rc = " + name + "(stmt<ptr>" + f.before +
                                 ", (SQLCHAR *) NULL, 0, (SQLCHAR *) \"sales\", SQL_NTS, "
                                 "(SQLCHAR *) \"orders\", 6";
        std::string wideLine = "rc = " + name + "W(stmt<ptr>" + f.before +
                               ", (SQLTCHAR *) NULL, 0, (SQLTCHAR *) _T(\"sales\"), 5, "
                               "(SQLTCHAR *) _T(\"orders\"), 6";
        std::vector<std::string> narrowReceived = {"null:0", "\"sales\":-3", "\"orders\":6"};
        std::vector<std::string> wideReceived = {"null:0", "\"sales\":5", "\"orders\":6"};
        // Every text past the third is null with length 0, traced and recorded as such.
        for (int i = 3; i < f.texts; ++i) {
            // The sixth narrow text of SQLForeignKeys is traced with different spacing, and it is
            // matched exactly as traced.
            narrowLine += (foreignKeys && i == 5 ? ",(SQLCHAR *)  " : ", (SQLCHAR *) ");
            narrowLine += "NULL, 0";
            wideLine += ", (SQLTCHAR *) NULL, 0";
            narrowReceived.push_back("null:0");
            wideReceived.push_back("null:0");
        }
        narrowLine += std::string(f.after) + ");\n";
        wideLine += std::string(f.after) + ");\n";

        Session narrow;
        EXPECT_EQ(f.narrow(narrow.stmt(), narrowTexts, narrowLengths), SQL_SUCCESS) << name;
        EXPECT_EQ(narrow.calls(),
                  "// ENTER: <time>\n" + narrowLine + "// EXIT: <time>  rc: SQL_SUCCESS\n")
            << name;
        EXPECT_EQ(narrow.statement.received, narrowReceived) << name;
        // After a successful catalog call the statement holds a result set.
        EXPECT_EQ(narrow.statement.state(), StatementState::ExecutedWithResults) << name;

        Session wideSession;
        EXPECT_EQ(f.wideForm(wideSession.stmt(), wideTexts, wideLengths), SQL_SUCCESS) << name;
        EXPECT_EQ(wideSession.calls(),
                  "// ENTER: <time>\n" + wideLine + "// EXIT: <time>  rc: SQL_SUCCESS\n")
            << name;
        EXPECT_EQ(wideSession.statement.received, wideReceived) << name;

        // A null handle gives SQL_INVALID_HANDLE; no statement exists to record anything.
        EXPECT_EQ(f.narrow(SQL_NULL_HSTMT, narrowTexts, narrowLengths), SQL_INVALID_HANDLE);
        EXPECT_EQ(f.wideForm(SQL_NULL_HSTMT, wideTexts, wideLengths), SQL_INVALID_HANDLE);
    }
}

TEST(CatalogExports, TextsAreReadWithinTheirLengths) {
    // "orders" without a terminator, right before an inaccessible page.
    GuardedBuffer table = GuardedBuffer::holding("orders");
    Session session;
    // The length is 6 and there is no terminator, so any read past six bytes would touch the
    // guarded page. Success shows that both the trace and the record stop at the length.
    ASSERT_EQ(SQLTables(session.stmt(), nullptr, 0, nullptr, 0,
                        reinterpret_cast<SQLCHAR*>(table.data()), 6, nullptr, 0),
              SQL_SUCCESS);
    EXPECT_NE(session.calls().find("(SQLCHAR *) \"orders\", 6, (SQLCHAR *) NULL, 0);"),
              std::string::npos);
    EXPECT_EQ(session.statement.received[2], "\"orders\":6");
}

TEST(CatalogExports, WideLengthsCountBytes) {
    struct Case {
        SQLSMALLINT length;
        const char* received;
    };
    // Lengths count bytes at four per character: 24 gives six characters; 6 gives one, the two
    // bytes left over being dropped; 3 gives none. -4 and SQL_NTS read to the terminator, and 40,
    // ten characters' worth, still gives six because the text ends first.
    const Case cases[] = {
        {24, "\"orders\":6"}, {6, "\"o\":1"}, {-4, "\"orders\":6"}, {SQL_NTS, "\"orders\":6"},
        {0, "\"\":0"},        {3, "\"\":0"},  {40, "\"orders\":6"},
    };
    for (const Case& c : cases) {
        Session session;
        ASSERT_EQ(SQLColumnsW(session.stmt(), nullptr, 0, nullptr, 0, wide(L"orders"), c.length,
                              nullptr, 0),
                  SQL_SUCCESS);
        EXPECT_EQ(session.statement.received[2], c.received) << c.length;
    }
}

// Which wide forms read their texts through the connection's send encoding,
// by its text settings: "café€" through Latin-1 loses its euro sign, through
// the Shift JIS of a Japanese host its "é" as well.
TEST(CatalogExports, WideFormsChooseTheirConversionByTheConnection) {
    // LC_ALL is set only while this test runs. The assert pins the host's language encoding to the
    // Japanese one that the third setting relies on.
    const ScopedEnv all("LC_ALL", "ja_JP.SJIS");
    ASSERT_EQ(getPreferredLanguageEncoding(), kEncodingDosJapanese);
    // The number after the colon is the length handed on after conversion: 8 here, against 6 and 5
    // after the two lossy conversions below.
    const std::string utf8 = "\"caf\xC3\xA9\xE2\x82\xAC\":8";
    struct Setting {
        const char* name;
        bool wideApi;
        std::uint32_t sendEncoding;
        std::string through;  // the text through the send encoding
    };
    // With the wide API set, every function takes UTF-8 whatever the send encoding, as the fourth
    // letter of each row below shows.
    const Setting settings[] = {
        {"UTF-8", false, kEncodingUtf8, utf8},
        {"Latin-1", false, kEncodingIsoLatin1, "\"caf\xC3\xA9?\":6"},
        {"language encoding", false, kEncodingDosJapanese, "\"caf??\":5"},
        {"wide API", true, kEncodingDosJapanese, utf8},
    };
    // Per function, the conversion under each setting: U for UTF-8, L through
    // the send encoding.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SQLColumnPrivileges", "UUUU"}, {"SQLColumns", "ULLU"},
        {"SQLForeignKeys", "UUUU"},      {"SQLPrimaryKeys", "ULLU"},
        {"SQLProcedureColumns", "UUUU"}, {"SQLProcedures", "UUUU"},
        {"SQLSpecialColumns", "ULLU"},   {"SQLStatistics", "ULLU"},
        {"SQLTablePrivileges", "UUUU"},  {"SQLTables", "UULU"},
    };
    // The same text in all six positions, so both the first and the last recorded argument can be
    // compared with one expectation.
    SQLWCHAR* texts[6] = {wide(L"caf\u00E9\u20AC"), wide(L"caf\u00E9\u20AC"),
                          wide(L"caf\u00E9\u20AC"), wide(L"caf\u00E9\u20AC"),
                          wide(L"caf\u00E9\u20AC"), wide(L"caf\u00E9\u20AC")};
    const SQLSMALLINT lengths[6] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
    for (std::size_t f = 0; f < catalogFunctions().size(); ++f) {
        const CatalogFunction& function = catalogFunctions()[f];
        // Fails as soon as the two tables fall out of step.
        ASSERT_EQ(expected[f].first, function.name);
        for (std::size_t s = 0; s < std::size(settings); ++s) {
            Session session;
            session.connection.setWideApi(settings[s].wideApi);
            session.connection.setSendEncodingId(settings[s].sendEncoding);
            ASSERT_EQ(function.wideForm(session.stmt(), texts, lengths), SQL_SUCCESS);
            const std::string& want = expected[f].second[s] == 'U' ? utf8 : settings[s].through;
            EXPECT_EQ(session.statement.received.front(), want)
                << function.name << ", " << settings[s].name;
            EXPECT_EQ(session.statement.received.back(), want)
                << function.name << ", " << settings[s].name;
            // Only SQLColumnsW names the table it converted on the way.
            const std::string table = settings[s].through.substr(1, settings[s].through.size() - 4);
            const bool named =
                session.calls().rfind("// converted tableName: " + table + "\n", 0) == 0;
            EXPECT_EQ(named,
                      function.name == std::string("SQLColumns") && expected[f].second[s] == 'L')
                << function.name << ", " << settings[s].name;
        }
    }
}

TEST(CatalogExports, AFailingOperationReportsItsExceptionAndFails) {
    struct Case {
        const char* name;
        std::function<void()> failure;
        std::function<SQLRETURN(SQLHSTMT)> call;
        const char* line;
        const char* state;
    };
    // bad_alloc maps to state HY001 and any other exception to HY000. Each writes "ODBC Err:", the
    // export's name and the exception's what() text.
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         [](SQLHSTMT h) {
             return SQLStatistics(h, nullptr, 0, nullptr, 0, text("t"), SQL_NTS, SQL_INDEX_ALL,
                                  SQL_QUICK);
         },
         "ODBC Err: SQLStatistics std::bad_alloc\n", "HY001"},
        {"other failure", [] { throw std::runtime_error("no catalog today"); },
         [](SQLHSTMT h) {
             return SQLTablesW(h, nullptr, 0, nullptr, 0, wide(L"t"), SQL_NTS, nullptr, 0);
         },
         "ODBC Err: SQLTablesW no catalog today\n", "HY000"},
    };
    for (const Case& c : cases) {
        Session session;
        session.statement.failure = c.failure;
        // gtest's capture collects whatever the failing call writes to stderr, so that text can be
        // compared with the expected line.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(session.stmt()), SQL_ERROR) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        const std::string trace = session.calls();
        // The same line ends the trace and no EXIT line is written, so the error line takes the
        // place of the normal exit record.
        EXPECT_EQ(trace.substr(trace.size() - std::strlen(c.line)), c.line) << c.name;
        EXPECT_EQ(trace.find("// EXIT:"), std::string::npos) << c.name;
        // The diagnostic's state tells the two kinds of failure apart.
        EXPECT_EQ(stateOf(session.statement.diagnostics()), c.state) << c.name;
    }
}

}  // namespace
