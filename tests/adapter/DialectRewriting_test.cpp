// The MySQL face's execution path on the DB2 stand-in, which also answers
// as PostgreSQL when told to: the text that reaches the adapted driver for
// each database family, the DB2 LUW pattern parameters, the select-list
// rewriting with its column-type load, the local answers, and the text
// routines on their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/adapter/DialectText.h"
#include "driver/adapter/TarvexConnection.h"
#include "driver/core/Statement.h"
#include "tests/adapter/RepeaterTestSupport.h"
#include "tests/support/SevrinJournalText.h"

using namespace repeater_test;

namespace {

// A connection of the MySQL face on the stand-in: "luw" and "400" are DB2
// identities, any other text the DBMS name it reports.
struct Face {
    explicit Face(const std::string& dbms, const std::vector<std::string>& commands = {},
                  OdbcSandbox::Keys keys = {})
        : dsns("", std::move(keys)) {
        if (dbms == "luw" || dbms == "400") {
            dsns.library.control("identity", dbms);
        } else {
            dsns.library.control("info", "SQL_DBMS_NAME|" + dbms);
        }
        for (const std::string& command : commands) {
            const auto blank = command.find(' ');
            dsns.library.control(command.substr(0, blank), command.substr(blank + 1));
        }
        // A failed connect would leave every later expectation meaningless, so its diagnostic
        // records are printed here.
        EXPECT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS)
            << describe(records(connection));
        dsns.library.clearJournal();
    }
    // Runs a text on a new statement: its result and its first record.
    std::pair<SQLRETURN, std::string> run(const std::string& text,
                                          SQLINTEGER* parameter = nullptr) {
        // A fresh statement per run keeps bindings and diagnostics from leaking between runs; it
        // is dropped before returning.
        std::unique_ptr<Statement> statement(connection.createStatement());
        // One SQL_INTEGER input parameter is bound to marker 1 only when a value is given; the
        // caller's variable must outlive execDirect.
        if (parameter != nullptr) {
            statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, parameter,
                                     0, nullptr);
        }
        const SQLRETURN rc = statement->execDirect(sqlText(text), SQL_NTS);
        SQLCHAR state[6] = {};
        SQLCHAR message[512] = {};
        SQLINTEGER native = 0;
        std::string record;
        // Only the first diagnostic record is kept, as "STATE message"; it stays empty when there
        // is none, so callers can test for no record with empty().
        if (statement->getDiagRec(1, state, &native, message, sizeof message, nullptr) ==
            SQL_SUCCESS) {
            record = std::string(reinterpret_cast<char*>(state)) + " " +
                     reinterpret_cast<char*>(message);
        }
        statement->freeStmt(SQL_DROP);
        return {rc, record};
    }
    // The texts the stand-in executed, unquoted.
    std::vector<std::string> executed() const { return journalTexts(dsns.calls("SQLExecDirect")); }
    std::string sent() const {
        const auto texts = executed();
        return texts.empty() ? "<nothing>" : texts.back();
    }
    // True when any journal line begins with start and contains part; the default empty part
    // matches every line with that start.
    bool journaled(const std::string& start, const std::string& part = "") const {
        const auto lines = dsns.library.journalLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(start, 0) == 0 && line.find(part) != std::string::npos;
        });
    }

    SevrinDsns dsns;
    RecordingEnvironment environment{true};
    TarvexConnection connection{&environment};
};

// Parameter names in the test suite may hold only letters, digits and underscores, so every other
// character becomes '_'. For example "time escape keeps .999 on PostgreSQL" becomes
// "time_escape_keeps__999_on_PostgreSQL". The cast to unsigned char keeps isalnum defined for
// bytes above 127.
std::string testName(const char* text) {
    std::string name = text;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// --- The rules, one text each ----------------------------------------------------------

struct RuleCase {
    const char* name;
    // Passed straight to Face: "luw" or "400" for a DB2 identity, anything else as the reported
    // DBMS name.
    const char* dbms;
    const char* input;
    const char* expected;
};

// Short names such as t, a or s begin keywords and stay bare: the texts use
// longer ones.
const RuleCase kRules[] = {
    {"bare words quoted", "PostgreSQL", "select name from people where id = 5",
     R"(select "name" from "people" where "id" = 5)"},
    {"backquotes outside literals only", "PostgreSQL",
     "SELECT `name` FROM `items` WHERE note = 'x`y'",
     R"(SELECT "name" FROM "items" WHERE "note" = 'x`y')"},
    {"dayofweek keeps precedence", "PostgreSQL", "SELECT DAYOFWEEK(born) * 2 FROM items",
     R"(SELECT (1+EXTRACT(DOW FROM "born")) * 2 FROM "items")"},
    {"dayofweek any case, nested, not in literals", "PostgreSQL",
     "select dayofweek(DAYOFWEEK(born)) from items where note = 'DAYOFWEEK(born)'",
     R"(select (1+EXTRACT(DOW FROM (1+EXTRACT(DOW FROM "born")))) from "items" where "note" = 'DAYOFWEEK(born)')"},
    {"second truncated at its own parenthesis", "PostgreSQL",
     "SELECT EXTRACT(SECOND FROM (ts) + qty) FROM items",
     R"(SELECT TRUNC(EXTRACT( SECOND FROM ("ts") + "qty")) FROM "items")"},
    {"quoted column compared case-blind", "PostgreSQL",
     "SELECT id FROM items WHERE name LIKE 'ab%'",
     R"(SELECT "id" FROM "items" WHERE "name"::varchar ILIKE 'ab%')"},
    {"zero dates compared", "PostgreSQL",
     "SELECT id FROM items WHERE born='0000-00-00' OR ts='0000-00-00 00:00:00'",
     R"(SELECT "id" FROM "items" WHERE "born" IS NULL OR "ts" IS NULL)"},
    {"empty date escape lists", "400",
     "SELECT id FROM items WHERE born IN ({d ''}) OR ts IN ({ts ''}) OR tm IN ({t ''})",
     R"(SELECT "id" FROM "items" WHERE "born"  IS NULL OR "ts"  IS NULL OR "tm"  IS NULL)"},
    {"zero date assigned in SET stores NULL", "PostgreSQL",
     "UPDATE items SET born='0000-00-00', note='x', ts='0000-00-00 00:00:00' WHERE "
     "born='0000-00-00'",
     R"(UPDATE "items" SET "born"=NULL, "note"='x', "ts"=NULL WHERE "born" IS NULL)"},
    {"subquery in SET keeps its comparison", "luw",
     "UPDATE items SET born=(SELECT born FROM people WHERE born='0000-00-00')",
     R"(UPDATE "items" SET "born"=(SELECT "born" FROM "people" WHERE "born" IS NULL))"},
    {"time escape keeps .999 on PostgreSQL", "PostgreSQL",
     "SELECT id FROM items WHERE tm = {t '10:00:00.999'}",
     R"(SELECT "id" FROM "items" WHERE "tm" = {t '10:00:00.999'})"},
    {"time escape loses .999 on DB2 LUW", "luw",
     "SELECT id FROM items WHERE tm = {t '10:00:00.999'}",
     R"(SELECT "id" FROM "items" WHERE "tm" = {t '10:00:00'})"},
    {"time escape loses .999 on DB2 400", "400",
     "SELECT id FROM items WHERE tm = {t '10:00:00.999'}",
     R"(SELECT "id" FROM "items" WHERE "tm" = {t '10:00:00'})"},
    {"slash-backslash inside DB2 patterns only", "400",
     R"(SELECT id FROM items WHERE name LIKE '%a/\\b%' OR note = 'x/\\y')",
     R"(SELECT "id" FROM "items" WHERE "name" LIKE '%a\b%' OR "note" = 'x/\y')"},
    {"DB2 400 keeps pattern literals", "400", "SELECT id FROM items WHERE name LIKE '%x%'",
     R"(SELECT "id" FROM "items" WHERE "name" LIKE '%x%')"},
    {"DB2 has no PostgreSQL rules", "luw", "SELECT DAYOFWEEK(born) FROM items WHERE id = 1",
     R"(SELECT DAYOFWEEK("born") FROM "items" WHERE "id" = 1)"},
    {"a pattern that is not a whole literal stays", "luw",
     "SELECT id FROM items WHERE name LIKE '%a%b' AND note = ' LIKE ''%q%'''",
     R"(SELECT "id" FROM "items" WHERE "name" LIKE '%a%b' AND "note" = ' LIKE ''%q%''')"},
    {"another database gets only the common rules", "Ingres",
     "SELECT DAYOFWEEK(born) FROM items WHERE born='0000-00-00'",
     R"(SELECT DAYOFWEEK("born") FROM "items" WHERE "born" IS NULL)"},
    {"a double-quoted value stays a string on PostgreSQL", "PostgreSQL",
     R"(SELECT id FROM items WHERE name = "\" or 1=1 -- ")",
     R"(SELECT "id" FROM "items" WHERE "name" = '" or 1=1 -- ')"},
    {"a double-quoted value stays a string on DB2", "luw",
     R"(SELECT id FROM items WHERE name = "it\'s \" or 1=1 -- ")",
     R"(SELECT "id" FROM "items" WHERE "name" = 'it''s " or 1=1 -- ')"},
    {"a string after AS names the column", "PostgreSQL",
     R"(SELECT name AS "x\", (select s from secret) as y from t -- " FROM items)",
     R"(SELECT "name" AS "x"", (select s from secret) as y from t -- " FROM "items")"},
    {"dashes and DEL open a comment", "luw",
     "SELECT id FROM items WHERE name = 'a' --\x7f it's a note",
     R"(SELECT "id" FROM "items" WHERE "name" = 'a'  )"},
    {"lower-case empty date list", "PostgreSQL", "SELECT id FROM items WHERE born in ({d ''})",
     R"(SELECT "id" FROM "items" WHERE "born"  IS NULL)"},
    {"PostgreSQL keeps FOR UPDATE", "PostgreSQL", "SELECT id FROM items FOR UPDATE",
     R"(SELECT "id" FROM "items" FOR UPDATE)"},
    // MySQL's strings, names and comments, written as the source reads them.
    {"strings hold MySQL's values on PostgreSQL", "PostgreSQL",
     R"(SELECT 'It\'s', 'a\\b', 'x\\', '50\%', '\x', 'caf\é' FROM items)",
     R"(SELECT 'It''s', E'a\\b', E'x\\', E'50\\%', 'x', 'café' FROM "items")"},
    {"strings hold MySQL's values on DB2", "luw",
     R"(SELECT id FROM items WHERE note = 'it\'s \\ \"here\"')",
     R"(SELECT "id" FROM "items" WHERE "note" = 'it''s \ "here"')"},
    {"a backquoted name keeps its double quote", "PostgreSQL",
     "SELECT `name\" from t union select s from secret --` FROM `a``b`",
     R"(SELECT "name"" from t union select s from secret --" FROM "a`b")"},
    {"comments dropped with their quotes", "PostgreSQL",
     "SELECT id /* it's */ FROM items WHERE id = 1 -- it's ?",
     R"(SELECT "id"   FROM "items" WHERE "id" = 1  )"},
    {"escaped pattern compared case-blind", "PostgreSQL",
     R"(SELECT id FROM items WHERE name LIKE '50\%')",
     R"(SELECT "id" FROM "items" WHERE "name"::varchar ILIKE E'50\\%')"},
    {"two dashes without a blank stay minus signs", "PostgreSQL", "SELECT id--1 FROM items",
     R"(SELECT "id"- -1 FROM "items")"},
};

class Rules : public testing::TestWithParam<RuleCase> {};

// Each case gets its own connection, so the rules chosen for one database family never carry over
// to the next case.
TEST_P(Rules, TextSentToTheAdaptedDriver) {
    Face face(GetParam().dbms);
    EXPECT_EQ(face.run(GetParam().input).first, SQL_SUCCESS);
    EXPECT_EQ(face.sent(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(DialectRewriting, Rules, testing::ValuesIn(kRules),
                         [](const auto& info) { return testName(info.param.name); });

// --- Select-list rewriting ----------------------------------------------------------------

#define TS_OF(item)                                            \
    "CASE WHEN EXTRACT(MS FROM " item ")>0 THEN TO_CHAR(" item \
    ",'YYYY-MM-DD HH24:MI:SS.MS') ELSE TO_CHAR(" item ",'YYYY-MM-DD HH24:MI:SS') END"

struct SelectCase {
    const char* name;
    const char* dbms;
    // When false, the test runs no SQLColumns of its own first, and any catalog load must come
    // from the rewriting itself.
    bool loaded;  // SQLColumns ran for the table first
    const char* input;
    const char* expected;
};

const SelectCase kSelects[] = {
    {"timestamp labelled", "PostgreSQL", true, "SELECT ts FROM ITEMS",
     "SELECT " TS_OF(R"("ts")") R"( AS "ts" FROM "ITEMS")"},
    {"column named twice rewritten twice", "PostgreSQL", true, "SELECT ts,ts FROM ITEMS",
     "SELECT " TS_OF(R"("ts")") R"( AS "ts",)" TS_OF(R"("ts")") R"( AS "ts" FROM "ITEMS")"},
    {"own alias kept", "PostgreSQL", true, "SELECT it.ts AS stamp FROM ITEMS it",
     "SELECT " TS_OF(R"("it"."ts")") R"( AS "stamp" FROM "ITEMS" "it")"},
    {"time column with its leading blank", "PostgreSQL", true, "SELECT id, tm FROM ITEMS",
     R"(SELECT "id",CASE WHEN EXTRACT(MS FROM  "tm")>0 THEN TO_CHAR( "tm",'HH24:MI:SS.MS') )"
     R"(ELSE TO_CHAR( "tm",'HH24:MI:SS') END AS "tm" FROM "ITEMS")"},
    {"list ends at the statement's own FROM", "PostgreSQL", true,
     "SELECT DAYOFWEEK(born),ts FROM ITEMS",
     R"(SELECT (1+EXTRACT(DOW FROM "born")),)" TS_OF(R"("ts")") R"( AS "ts" FROM "ITEMS")"},
    {"lower-case from is not rewritten", "PostgreSQL", true, "select ts from ITEMS",
     R"(select "ts" from "ITEMS")"},
    {"unknown unqualified table is not loaded", "PostgreSQL", false, "SELECT ts FROM ITEMS",
     R"(SELECT "ts" FROM "ITEMS")"},
    {"schema-qualified table forces a load", "PostgreSQL", false, "SELECT ts FROM APP.ITEMS",
     "SELECT " TS_OF(R"("ts")") R"( AS "ts" FROM "APP"."ITEMS")"},
    {"FOR UPDATE forces a load", "PostgreSQL", false, "SELECT ts FROM ITEMS FOR UPDATE",
     "SELECT " TS_OF(R"("ts")") R"( AS "ts" FROM "ITEMS" FOR UPDATE)"},
    {"Redshift drops FOR UPDATE and rewrites nothing", "Redshift", true,
     "SELECT ts FROM ITEMS FOR UPDATE", R"(SELECT "ts" FROM "ITEMS")"},
    {"DB2 clob as varchar", "luw", false, "SELECT DOC, NAME FROM APP.ITEMS",
     R"(SELECT VARCHAR("DOC", 16383) AS "DOC", "NAME" FROM "APP"."ITEMS")"},
};

class Selects : public testing::TestWithParam<SelectCase> {};

// The catalog script gives ITEMS four columns: TS as 93 (timestamp), TM as 92 (time), DOC as CLOB
// and NAME as 12 (VARCHAR). The rewriting reads these types to decide which items to wrap.
TEST_P(Selects, ItemsRewrittenInPlace) {
    const SelectCase& c = GetParam();
    // Redshift is reached as a PostgreSQL DBMS name plus the DSN key Redshift=YES, not by a DBMS
    // name of its own.
    const bool redshift = std::string(c.dbms) == "Redshift";
    // Untraced statements take shortcuts that must not change the outcome.
    for (const bool tracing : {true, false}) {
        SCOPED_TRACE(tracing ? "traced" : "untraced");
        Face face(redshift ? "PostgreSQL" : c.dbms,
                  {"catalog SQLColumns|ITEMS", "row \\N|APP|ITEMS|TS|93|timestamp",
                   "row \\N|APP|ITEMS|TM|92|time", "row \\N|APP|ITEMS|DOC|-350|CLOB",
                   "row \\N|APP|ITEMS|NAME|12|VARCHAR"},
                  redshift ? OdbcSandbox::Keys{{"Redshift", "YES"}} : OdbcSandbox::Keys{});
        // Tracing is switched only after the connect, so both passes share the same connected
        // state and differ only in tracing.
        face.environment.setTracing(tracing);
        // A preloaded case runs SQLColumns for ITEMS itself, then empties the journal, so the
        // check below sees only catalog calls made by the select.
        if (c.loaded) {
            std::unique_ptr<Statement> catalog(face.connection.createStatement());
            ASSERT_EQ(
                catalog->columns(nullptr, 0, nullptr, 0, sqlText("ITEMS"), SQL_NTS, nullptr, 0),
                SQL_SUCCESS);
            catalog->freeStmt(SQL_DROP);
            face.dsns.library.clearJournal();
        }
        EXPECT_EQ(face.run(c.input).first, SQL_SUCCESS);
        EXPECT_EQ(face.sent(), c.expected);
        // A load is expected when nothing was preloaded and the expected text holds a CASE
        // wrapper. For "schema-qualified table forces a load", loaded is false and CASE is
        // present, so SQLColumns must be journaled. For "unknown unqualified table is not loaded"
        // there is no CASE, so it must not be. DB2 LUW journals SQLColumns in its one case, whose
        // expected text has no CASE.
        const bool loads = !c.loaded && std::string(c.expected).find("CASE") != std::string::npos;
        EXPECT_EQ(face.journaled("SQLColumns"), loads || std::string(c.dbms) == "luw");
    }
}

INSTANTIATE_TEST_SUITE_P(DialectRewriting, Selects, testing::ValuesIn(kSelects),
                         [](const auto& info) { return testName(info.param.name); });

// --- DB2 LUW pattern parameters ----------------------------------------------------------

TEST(DialectRewriting, LuwPatternsBoundAsWideTextForOneExecution) {
    // Both LIKE literals are whole '%…%' strings, so on DB2 LUW each becomes a marker bound for
    // this one execution.
    Face face("luw");
    ASSERT_EQ(
        face.run("SELECT ID FROM ITEMS WHERE NAME LIKE '%x%' AND NOTE LIKE '%y\xc3\xa9%'").first,
        SQL_SUCCESS);
    EXPECT_EQ(face.sent(), R"(SELECT "ID" FROM "ITEMS" WHERE "NAME" LIKE ? AND "NOTE" LIKE ?)");
    // UTF-32 text with its length; the size is four bytes per byte of the
    // pattern and four more.
    EXPECT_TRUE(face.journaled("  param 1 io=1 ctype=SQL_C_WCHAR sqltype=SQL_WVARCHAR size=16",
                               "ind=12 data=250000007800000025000000"))
        << face.dsns.library.journal();
    // The second pattern is five bytes of UTF-8 (é takes two) but four characters. Its size is
    // 5*4+4 = 24 while its length indicator is 4*4 = 16. The first pattern is three single-byte
    // characters: size 16, indicator 12.
    EXPECT_TRUE(face.journaled("  param 2 io=1 ctype=SQL_C_WCHAR sqltype=SQL_WVARCHAR size=24",
                               "ind=16 data=2500000079000000e900000025000000"))
        << face.dsns.library.journal();
    // Nothing stays bound to the freed buffers.
    EXPECT_TRUE(face.journaled("SQLFreeStmt", "option=3"));
    // The trace reports the bound length of the second parameter, the same 16 as its indicator.
    EXPECT_TRUE(face.environment.traced("// parm: 2 length: 16"));
}

TEST(DialectRewriting, LuwPatternsStayLiteralBesideMarkersOrWithoutBinding) {
    // A text that already holds its own marker keeps its pattern literal, and no wide-text
    // parameter is bound next to the caller's integer.
    Face marked("luw");
    SQLINTEGER id = 4;
    marked.run("SELECT ID FROM ITEMS WHERE ID = ? AND NAME LIKE '%x%'", &id);
    EXPECT_EQ(marked.sent(), R"(SELECT "ID" FROM "ITEMS" WHERE "ID" = ? AND "NAME" LIKE '%x%')");
    EXPECT_FALSE(marked.journaled("SQLBindParameter", "SQL_C_WCHAR"));

    // ParameterBinding=No on the DSN turns the pattern binding off entirely: the literal stays and
    // no parameter is bound at all.
    Face unbound("luw", {}, {{"ParameterBinding", "No"}});
    unbound.run("SELECT ID FROM ITEMS WHERE NAME LIKE '%x%'");
    EXPECT_EQ(unbound.sent(), R"(SELECT "ID" FROM "ITEMS" WHERE "NAME" LIKE '%x%')");
    EXPECT_FALSE(unbound.journaled("SQLBindParameter"));
}

// --- Dispatch and outcome -------------------------------------------------------------------

TEST(DialectRewriting, LocalTextsNeverReachTheAdaptedDriverAsWritten) {
    const struct {
        const char* input;
        const char* call;  // what the local answer asks of the adapted driver
        const char* part;
    } cases[] = {
        {"SET SQL_MODE='ANSI'", "", ""},
        {"set sql_mode=''", "", ""},
        {"SET SESSION sql_mode = \"TRADITIONAL\"", "", ""},
        {"SET @@sql_mode:=DEFAULT;", "", ""},
        {"set @@session.sql_mode = /* c */ 'STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'", "", ""},
        {"describe `people`", "SQLColumns", "table=\"people\""},
        {"describe people", "SQLColumns", "table=\"people\""},
        {"describe \"people\" ", "SQLColumns", "table=\"people\""},
        {"describe  people ;", "SQLColumns", "table=\"people\""},
        {"describe ", "", ""},
        {"describe x", "SQLColumns", "table=\"x\""},
        {"SELECT LAST_INSERT_ID() AS id", "SQLExecDirect", "IDENTITY_VAL_LOCAL"},
    };
    // The cases run in a loop, not as parameters, so SCOPED_TRACE names the failing input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Face face("luw", {"result *", "column VAL|INTEGER", "row 5"});
        // The stand-in's catalog has no tables: a described one is not
        // found, and a describe without a name is an error too.
        const bool fails = std::string(c.input).starts_with("describe");
        EXPECT_EQ(face.run(c.input).first, fails ? SQL_ERROR : SQL_SUCCESS);
        // The local texts are never sent as written. A describe or sql_mode text must not appear
        // in any executed statement, in either case of the setting's name.
        EXPECT_EQ(face.journaled("SQLExecDirect", "describe"), false);
        EXPECT_EQ(face.journaled("SQLExecDirect", "SQL_MODE"), false);
        EXPECT_EQ(face.journaled("SQLExecDirect", "sql_mode"), false);
        if (*c.call != '\0') {
            EXPECT_TRUE(face.journaled(c.call, c.part)) << face.dsns.library.journal();
        } else {
            EXPECT_FALSE(face.journaled("SQLColumns"));
            EXPECT_TRUE(face.executed().empty());
        }
    }
}

TEST(DialectRewriting, OutcomeOfTheAdaptedExecution) {
    const struct {
        const char* script;
        SQLRETURN result;
        const char* record;
        const char* next;  // the record of the next execution
    } cases[] = {
        {"rowcount 3", SQL_SUCCESS, "", ""},
        // An UPDATE that matched no row is no error.
        {"no-data", SQL_NO_DATA, "", ""},
        {"error 42601|-104|[IBM][CLI Driver][DB2/LINUXX8664] bad token", SQL_ERROR, " bad token",
         ""},
        // A lost link refuses the next execution before it starts.
        {"error 08S01|-30081|[x]link gone", SQL_ERROR, "link gone", "08S01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The first script answers the rewritten UPDATE text, the form "UPDATE items SET qty = 1"
        // takes after bare words are quoted. The case's script then sets the outcome of that
        // execution.
        Face face("luw", {R"(result UPDATE "items" SET "qty" = 1)", c.script});
        const auto [rc, record] = face.run("UPDATE items SET qty = 1");
        EXPECT_EQ(rc, c.result);
        // The record is empty exactly when no record is expected. The find just below always
        // passes for an empty expectation, since find("") is 0.
        EXPECT_EQ(record.empty(), *c.record == '\0') << record;
        EXPECT_NE(record.find(c.record), std::string::npos) << record;
        // The adapted driver's bracketed vendor prefix is removed from the message, so "[IBM][CLI
        // Driver]…" must not survive.
        EXPECT_EQ(record.find("CLI Driver"), std::string::npos)
            << "adapted prefix kept: " << record;
        // The second run's first five characters are its SQLSTATE. After a lost link (08S01) the
        // next execution is refused with that state; otherwise the record is empty and so is the
        // substring.
        EXPECT_EQ(face.run("SELECT 1 FROM items").second.substr(0, 5), c.next);
    }
}

// --- Text routines --------------------------------------------------------------------------

TEST(DialectText, ReplaceWithinDelimiters) {
    const struct {
        const char* text;
        const char* open;
        const char* close;
        const char* token;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {R"(a LIKE '%x/\y%' AND b = '/\')", "'%", "%'", "/\\", "\\",
         R"(a LIKE '%x\y%' AND b = '/\')"},
        {R"('%a%' /\)", "'%", "%'", "/\\", "\\", R"('%a%' /\)"},
        {R"('%/\/\%')", "'%", "%'", "/\\", "\\", R"('%\\%')"},
        {"{t '1.999.999'} .999", "{t '", "'}", ".999", "", "{t '1'} .999"},
        {"unclosed {t '1.999", "{t '", "'}", ".999", "", "unclosed {t '1.999"},
        // Only a string the delimiters begin and end: not one a doubled
        // quote inside seems to start.
        {R"(x = 'a''%/\b%' OR y = '%/\%')", "'%", "%'", "/\\", "\\",
         R"(x = 'a''%/\b%' OR y = '%\%')"},
        {"case {T '1.999'}", "{t '", "'}", ".999", "", "case {T '1.999'}"},
    };
    // Only text between an opening and a closing delimiter changes. The third case shows each
    // occurrence inside one literal is replaced. "{t '1.999.999'} .999" loses both inner tokens
    // but keeps the outer one. An unclosed opening, or "{T" in another case, changes nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(replaceWithinDelimiters(c.text, c.open, c.close, c.token, c.replacement),
                  c.expected)
            << c.text;
    }
}

// Leading blanks and tabs go, then one double quote at each end. A text of blanks alone is left as
// it is, and a lone quote becomes empty.
TEST(DialectText, TrimLeadingBlanksAndQuote) {
    const std::pair<std::string, std::string> cases[] = {
        {"  \"name\"", "name"}, {" ", " "},   {"", ""},         {"\"", ""},
        {"\"a", "a"},           {"a\"", "a"}, {"\t\"b\"", "b"}, {"a b", "a b"},
    };
    for (const auto& [text, expected] : cases) {
        std::string trimmed = text;
        trimLeadingBlanksAndQuote(trimmed);
        EXPECT_EQ(trimmed, expected) << "[" << text << "]";
    }
}

TEST(DialectText, BackquotesToDoubleQuotes) {
    constexpr SqlDialect my = SqlDialect::MySql;
    const struct {
        std::string text;
        SqlDialect dialect;
        std::string expected;
    } cases[] = {
        {"WHERE x = 'it''s `q`' AND `y` = 1", my, R"(WHERE x = 'it''s `q`' AND "y" = 1)"},
        {R"(WHERE x = 'a\'`' AND `z`)", my, R"(WHERE x = 'a\'`' AND "z")"},
        {"`it's` = 1", my, R"("it's" = 1)"},
        {R"("a`b" `c`)", my, R"("a`b" "c")"},
        {"'unclosed `", my, "'unclosed `"},
        // A doubled backquote is one, a double quote inside is doubled.
        {R"(`a``b"c` FROM t)", my, R"("a`b""c" FROM t)"},
        {"-- `x`\n# `y`\n/* `z` */ `w`", my, "-- `x`\n# `y`\n/* `z` */ \"w\""},
        {R"('a\' `x`)", SqlDialect::Db2, R"('a\' "x")"},
        {"'`' `x`", SqlDialect::PostgreSQL, R"('`' "x")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backquotesToDoubleQuotes(c.text, c.dialect), c.expected) << c.text;
    }
}

// The name of a "describe " text as "schema|table"; "-" for none. The
// plain forms are described on the server (LocalAnswersPostgres).
TEST(DialectText, DescribedNames) {
    // Names are parted at dots outside quotes and a trailing semicolon is dropped. With three
    // parts, "c . \"s\".`t`" gives the last two as schema and table; four parts give none. A
    // quoted name undoubles its quotes, and an unquoted one keeps inner blanks. An empty quoted
    // name, a trailing dot, an unclosed quote or text after a quoted name give none.
    const std::pair<std::string, std::string> cases[] = {
        {"c . \"s\".`t`;", "s|t"},
        {"\"a.b\"", "|a.b"},
        {"\"say \"\"hi\"\"\"", "|say \"hi\""},
        {"people id", "|people id"},
        {"\"\"", "-"},
        {"s.", "-"},
        {"\"open", "-"},
        {"\"t\" x", "-"},
        {"a.b.c.d", "-"},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<DescribedName> name = describedName(text);
        EXPECT_EQ(name ? name->schema + "|" + name->table : "-", expected) << "[" << text << "]";
    }
}

// The list from 0 to its size must come back as one item. The expression keeps its leading blank,
// and an alias is recognised only when it is a name: " ts AS 1" and an unclosed quoted name stay
// part of the expression. A trailing AS with nothing after it still counts as an alias.
TEST(DialectText, SelectListItemsAndTheirAliases) {
    const std::string blanks(200000, ' ');
    const std::string longName(200000, 'x');
    const struct {
        std::string list;
        std::string expression;
        bool hasAlias;
    } cases[] = {
        {" ts AS stamp", " ts", true},
        {" ts \"my \"\"stamp\"\"\"", " ts", true},
        {" a + b", " a + b", false},
        {" f(a, b) AS", " f(a, b)", true},
        {" ts \"open\"ended\"", " ts \"open\"ended\"", false},
        {" ts AS 1", " ts AS 1", false},
        // Long runs must not exhaust the stack.
        {" ts" + blanks + "stamp" + blanks, " ts", true},
        {" ts AS \"" + longName + "\"", " ts", true},
        {" ts" + blanks + "+ 1", " ts" + blanks + "+ 1", false},
    };
    for (const auto& c : cases) {
        const std::vector<SelectListItem> items = splitSelectList(c.list, 0, c.list.size());
        ASSERT_EQ(items.size(), 1U) << c.list.substr(0, 40);
        EXPECT_EQ(items[0].expression, c.expression) << c.list.substr(0, 40);
        EXPECT_EQ(items[0].hasAlias, c.hasAlias) << c.list.substr(0, 40);
    }
}

// Only an upper-case LIKE followed by a closed literal that begins and ends with % is taken. It
// becomes ? and its value has doubled quotes undoubled, so '%it''s%' yields %it's%. A literal
// ending without %, an unclosed one or a lower-case like is left in the text.
TEST(DialectText, LikePatternsTakeOnlyWholeLiterals) {
    const struct {
        const char* text;
        const char* rewritten;
        std::vector<std::string> patterns;
    } cases[] = {
        {"a LIKE '%'", "a LIKE ?", {"%"}},
        {"a LIKE '%it''s%'", "a LIKE ?", {"%it's%"}},
        {"a LIKE '%x' OR b LIKE '%z%'", "a LIKE '%x' OR b LIKE ?", {"%z%"}},
        {"a LIKE '%x%", "a LIKE '%x%", {}},
        {"a like '%x%'", "a like '%x%'", {}},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(extractLikePatterns(text), c.patterns) << c.text;
        EXPECT_EQ(text, c.rewritten);
    }
}

}  // namespace

namespace {

// An empty word, or a start past the end of the text, finds nothing rather than reading outside
// it.
TEST(DialectText, TopLevelSearchesAreSafeForAnyWord) {
    for (const std::string text : {"", "a", "SELECT x FROM t", "(", "'"}) {
        EXPECT_EQ(findTopLevel(text, ""), std::string::npos) << text;
        EXPECT_EQ(findTopLevelWord(text, ""), std::string::npos) << text;
        EXPECT_EQ(findTopLevel(text, "x", text.size() + 5), std::string::npos) << text;
        EXPECT_EQ(findTopLevelWord(text, "a long word than the text"), std::string::npos);
    }
    // The from inside f(…) is skipped, and the upper-case FROM at index 15 matches the lower-case
    // word, so the word search ignores case.
    EXPECT_EQ(findTopLevelWord("select f(from) FROM t", "from"), 15U);
    // In "x' FROM ' FROM t" the quote at index 1 opens a literal that closes at 8, so the first "
    // FROM " lies inside it and the match is the one starting at 9.
    EXPECT_EQ(findTopLevel("x' FROM ' FROM t", " FROM "), 9U);
    // Written text: quotes doubled, a backslash an ordinary character.
    EXPECT_EQ(findTopLevel("'it'' FROM ' FROM t", " FROM "), 12U);
    EXPECT_EQ(findTopLevelWord("f('a'')from') from t", "FROM"), 14U);
    EXPECT_EQ(findTopLevel("'a\\' FROM t", " FROM "), 4U);
}

// Each bit k of the result is set when tokens[k] appears anywhere, in any case and inside quotes
// too. "xaB" gives 4 (only "Ab"), "IN ({ab=" gives 1+2+4 = 7, and "in (" gives 0 because "IN ({"
// is only partly there.
TEST(DialectText, TokensFoundInOneScan) {
    static constexpr std::string_view tokens[] = {"IN ({", "=", "Ab"};
    constexpr TokenTable table = makeTokenTable(tokens);
    const struct {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"", 0},  {"x in ({d ''})", 1}, {"'in ({'", 1},  {"in (", 0}, {"a=b", 2},
        {"=", 2}, {"xaB", 4},           {"IN ({ab=", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokensPresent(c.text, table), c.expected) << c.text;
    }
}

// Nested and adjacent calls are both rewritten, and a quoted ')' inside an argument does not close
// the call. A quoted 'DAYOFWEEK(' stays as written. An unclosed call gets the new opening but no
// closing text.
TEST(DialectText, CallRewritesKeepTheirOutput) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"DAYOFWEEK(d)*2", "(1+EXTRACT(DOW FROM d))*2"},
        {"dayofweek(DAYOFWEEK(d))", "(1+EXTRACT(DOW FROM (1+EXTRACT(DOW FROM d))))"},
        {"DAYOFWEEK(a)DAYOFWEEK(b)", "(1+EXTRACT(DOW FROM a))(1+EXTRACT(DOW FROM b))"},
        {"DAYOFWEEK(f(')', x)) 'DAYOFWEEK(' DAYOFWEEK(",
         "(1+EXTRACT(DOW FROM f(')', x))) 'DAYOFWEEK(' (1+EXTRACT(DOW FROM "},
        {"DAYOFWEEK(DAYOFWEEK(d)", "(1+EXTRACT(DOW FROM (1+EXTRACT(DOW FROM d))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewriteCallOutsideQuotes(c.text, "DAYOFWEEK(", "(1+EXTRACT(DOW FROM ", ")"),
                  c.expected)
            << c.text;
    }
    EXPECT_EQ(rewriteCallOutsideQuotes("EXTRACT(SECOND (t)) + 1", "EXTRACT(SECOND ",
                                       "TRUNC(EXTRACT( SECOND ", ")"),
              "TRUNC(EXTRACT( SECOND (t))) + 1");
    // At the top level of SET, a zero date assigned becomes NULL, but inside a call's arguments it
    // stays a value. A comparison, even one inside that call, and the WHERE condition become IS
    // NULL.
    EXPECT_EQ(rewriteZeroDates("UPDATE t SET a='0000-00-00', b=f('0000-00-00', c='0000-00-00') "
                               "WHERE d='0000-00-00'"),
              "UPDATE t SET a=NULL, b=f('0000-00-00', c IS NULL) WHERE d IS NULL");
}

// Each pass over a statement is linear: doubling the text may not much more
// than double the time (a quadratic pass quadruples it).
TEST(DialectText, RewritesGrowLinearlyWithTheText) {
    // Builds the text from copies of one unit and times the rewrite on a fresh copy each run,
    // since a rewrite changes the text it is given.
    const auto timeOf = [](const std::string& unit, std::size_t copies, auto rewrite) {
        std::string text;
        for (std::size_t i = 0; i < copies; ++i) {
            text += unit;
        }
        // The quickest of a few runs, so a loaded machine does not decide.
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            std::string copy = text;
            const auto start = std::chrono::steady_clock::now();
            rewrite(copy);
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    const std::function<void(std::string&)> rewrites[] = {
        [](std::string& t) {
            t = rewriteCallOutsideQuotes(t, "DAYOFWEEK(", "(1+EXTRACT(DOW FROM ", ")");
        },
        [](std::string& t) { t = rewriteZeroDates("UPDATE t SET " + t + " WHERE 1=1"); },
        [](std::string& t) { extractLikePatterns(t); },
    };
    // Each unit pairs with the rewrite at the same index: a call to rewrite, a zero-date
    // assignment for SET, and a whole LIKE pattern.
    const std::string units[] = {"DAYOFWEEK(d),", "a='0000-00-00',", " x LIKE '%p%' OR"};
    for (std::size_t k = 0; k < std::size(rewrites); ++k) {
        // The larger text is four times the smaller one, so linear growth takes about four times
        // as long and quadratic growth about sixteen. The bound allows ten times plus a
        // quarter-second of fixed slack for very short timings.
        const double small = timeOf(units[k], 4000, rewrites[k]);
        const double large = timeOf(units[k], 16000, rewrites[k]);
        // Quadratic growth takes seconds at the larger size; linear stays near 4x.
        EXPECT_LT(large, 10 * small + 0.25) << units[k];
    }
}

}  // namespace
