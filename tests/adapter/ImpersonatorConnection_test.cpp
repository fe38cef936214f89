// The impersonating connection: what really answers (DB2 LUW, DB2/400,
// Redshift) on the DB2 stand-in, the private information types, MySQL-style
// failure texts, the choice between own and inner diagnostics, the
// attributes that must reach the inner connection, the shared caches (also
// from several threads at once) and the driver identification's trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/adapter/IdentifyDriver.h"
#include "driver/adapter/TarvexConnection.h"
#include "tests/adapter/RepeaterTestSupport.h"

using namespace repeater_test;

namespace {

// An impersonating connection over an inner connection the test scripts.
class ScriptedImpersonator : public MySQLImpersonatorConnection {
  public:
    // Moves the test's scripted connection into `inner_` after the base constructor has run. From
    // then on, every call the impersonator forwards reaches the scripted object, and the caller
    // keeps a plain reference to it so it can change the script later.
    ScriptedImpersonator(Environment* environment, std::unique_ptr<ODBCRepeaterConnection> inner)
        : MySQLImpersonatorConnection(environment) {
        inner_ = std::move(inner);
    }
};

// An inner connection whose connect, endTran and autocommit calls answer
// `result` after posting `posted` (record 1 first).
class ScriptedRepeater : public ODBCRepeaterConnection {
  public:
    using ODBCRepeaterConnection::ODBCRepeaterConnection;

    // All four arguments are ignored, so the DSN, user and password a test passes never matter;
    // only `result` and `posted` decide what the impersonator sees.
    SQLRETURN connectOptions(const std::string&, const ConnectionOptions&, const std::string&,
                             const std::string&) override {
        return answer();
    }
    // The output buffer and length are left untouched, so a driverConnect through this object
    // writes no completed connection string.
    SQLRETURN driverConnectOptions(SQLHWND, const ConnectionOptions&, SQLCHAR*, SQLSMALLINT,
                                   SQLSMALLINT*, SQLUSMALLINT) override {
        return answer();
    }
    // Transaction end and the autocommit setting answer from the same script as the connects,
    // which lets one failure table drive all four calls.
    SQLRETURN endTran(SQLSMALLINT) override { return answer(); }
    SQLRETURN setAttrAutocommit(SQLUINTEGER) override { return answer(); }

    // Starts at SQL_ERROR, so a test that never sets it sees every scripted call fail.
    SQLRETURN result = SQL_ERROR;
    // Appended in order, so `posted[0]` becomes record 1 of the inner connection.
    std::vector<Record> posted;

  private:
    // Clears first so each call posts exactly the current script; records from an earlier scripted
    // call never pile up behind the new ones.
    SQLRETURN answer() {
        diagnostics().clear();
        for (const Record& record : posted) {
            diagnostics().appendRecord(record.state, record.native, record.message, -1, -1);
        }
        return result;
    }
};

// One diagnostic record as read through getDiagRec. `rc` is that call's own return, so a read past
// the last record shows SQL_NO_DATA here.
struct Read {
    SQLRETURN rc;
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

// Both buffers start zeroed, so `state` and `message` come back as empty strings unless getDiagRec
// writes them. The state buffer holds five characters plus the terminator.
Read diagRec(Connection& connection, SQLSMALLINT number) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    const SQLRETURN rc =
        connection.getDiagRec(number, state, &native, message, sizeof message, nullptr);
    return {rc, reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)};
}

// The buffer is one byte longer than `size` and zero-filled, so the returned text always ends even
// when getInfo fills every byte it was given. `rc` and `length` are written only when the caller
// asks for them.
std::string infoText(Connection& connection, SQLUSMALLINT type, SQLSMALLINT size = 256,
                     SQLRETURN* rc = nullptr, SQLSMALLINT* length = nullptr) {
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    const SQLRETURN result = connection.getInfo(type, buffer.data(), size, length);
    if (rc != nullptr) {
        *rc = result;
    }
    return buffer.data();
}

// Text without '=' is taken as a DSN name and goes through connectStrings with the fixed user "u"
// and password "p". Anything else is a connection text for driverConnect with no window and
// NOPROMPT, so no dialog can appear. For example, "Tarvex" takes the first path and
// "DSN=Tarvex;UID=u" takes the second.
SQLRETURN connectTo(MySQLImpersonatorConnection& connection, const std::string& text) {
    if (text.find('=') == std::string::npos) {
        return connection.connectStrings(text, "u", "p");
    }
    return connection.driverConnect(nullptr, sqlText(text), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
}

// --- What really answers -----------------------------------------------------------------

struct IdentityCase {
    const char* name;
    const char* identity;  // the stand-in's DB2 kind
    const char* dbmsName;  // replaces its DBMS name when set
    const char* dbmsVer;   // replaces its DBMS version when set
    // Extra keys written onto the DSN itself, as opposed to keys given in the connection text.
    OdbcSandbox::Keys keys;
    const char* connectWith;  // a DSN name (SQLConnect) or a connection text
    // Expected nativeDbmsType; empty when the answer is neither DB2 kind.
    const char* type;
    // Expected isRedshift result.
    bool redshift;
};

// The cases pin down these rules. A version of 07.04.0000 makes the type AS400 even when the
// identity is LUW. A DB2 answer is never Redshift, even with the key set. Redshift counts only for
// "yes" in any letter case, never for "1". A Redshift key in the connection text beats the DSN's
// own key, so "TextBeforeDsn" is false. A DSN named by "DSN=" in the text still contributes its
// keys.
const IdentityCase kIdentityCases[] = {
    {"Db2Luw", "luw", nullptr, nullptr, {}, "Tarvex", "DB2 LUW", false},
    {"Db2For400", "400", nullptr, nullptr, {}, "Tarvex", "DB2 AS400", false},
    {"VersionDecides", "luw", nullptr, "07.04.0000", {}, "Tarvex", "DB2 AS400", false},
    {"Db2IsNeverRedshift",
     "luw",
     nullptr,
     nullptr,
     {{"Redshift", "Yes"}},
     "Tarvex",
     "DB2 LUW",
     false},
    {"RedshiftYesInText",
     "luw",
     "PostgreSQL",
     nullptr,
     {},
     "DSN=Tarvex;UID=u;Redshift=yes",
     "",
     true},
    {"RedshiftOneInText",
     "luw",
     "PostgreSQL",
     nullptr,
     {},
     "DSN=Tarvex;UID=u;Redshift=1",
     "",
     false},
    {"RedshiftOnTheDsn", "luw", "PostgreSQL", nullptr, {{"Redshift", "YES"}}, "Tarvex", "", true},
    {"RedshiftOneOnTheDsn", "luw", "PostgreSQL", nullptr, {{"Redshift", "1"}}, "Tarvex", "", false},
    {"DsnOfTheText",
     "luw",
     "PostgreSQL",
     nullptr,
     {{"Redshift", "yes"}},
     "DSN=Tarvex;UID=u",
     "",
     true},
    {"TextBeforeDsn",
     "luw",
     "PostgreSQL",
     nullptr,
     {{"Redshift", "yes"}},
     "DSN=Tarvex;Redshift=no",
     "",
     false},
    {"PlainPostgres", "luw", "PostgreSQL", nullptr, {}, "Tarvex", "", false},
};

class IdentityTest : public ::testing::TestWithParam<IdentityCase> {};

// Each case sets how the library identifies itself, and optionally its DBMS name and version,
// before connecting by name or by text.
TEST_P(IdentityTest, RecordsWhatReallyAnswers) {
    const IdentityCase& c = GetParam();
    SevrinDsns dsns("", c.keys);
    dsns.library.control("identity", c.identity);
    if (c.dbmsName != nullptr) {
        dsns.library.control("info", std::string("SQL_DBMS_NAME|") + c.dbmsName);
    }
    if (c.dbmsVer != nullptr) {
        dsns.library.control("info", std::string("SQL_DBMS_VER|") + c.dbmsVer);
    }
    // Constructed with true, and the test later reads its trace.
    RecordingEnvironment environment(true);
    TarvexConnection connection(&environment);
    ASSERT_TRUE(SQL_SUCCEEDED(connectTo(connection, c.connectWith)))
        << describe(records(connection));
    EXPECT_EQ(connection.nativeDbmsType(), c.type);
    EXPECT_EQ(connection.isRedshift(), c.redshift);
    // The trace line is written even when the type is empty, so the non-DB2 cases expect "| "
    // followed by nothing.
    EXPECT_TRUE(environment.traced(std::string("// native DBMS Type: | ") + c.type));
    // The source name is "Tarvex" whether it came from a bare DSN name or from "DSN=Tarvex" inside
    // a text.
    EXPECT_EQ(connection.infoDataSourceName(), "Tarvex");
}

// The name generator uses each case's `name`, so a failure report names its case.
INSTANTIATE_TEST_SUITE_P(Impersonator, IdentityTest, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name answered while nothing is connected must not stand for the source
// later, nor must one kept from an earlier connect.
TEST(ImpersonatorConnection, NamesComeFromTheConnectThatSucceeded) {
    SevrinDsns dsns;
    dsns.library.control("credentials", "u|p");
    RecordingEnvironment environment;
    TarvexConnection connection(&environment);
    // Before any connect, the name is the impersonator's own and the native version is empty.
    EXPECT_EQ(connection.dbmsName(), "Vorlan Tarvex");
    EXPECT_EQ(connection.nativeDbmsVersion(), "");
    // Fails because the credentials control accepts only u/p. The failed attempt must leave the
    // unconnected name as it was.
    EXPECT_EQ(connection.connectStrings("Tarvex", "u", "wrong"), SQL_ERROR);
    EXPECT_EQ(connection.dbmsName(), "Vorlan Tarvex");
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    EXPECT_EQ(connection.dbmsName(), "DB2/LINUXX8664");
    EXPECT_EQ(connection.nativeDbmsVersion(), "SQL11050");
    EXPECT_EQ(connection.nativeDbmsType(), "DB2 LUW");

    // Switching the identity and reconnecting on the same object must replace the name, version
    // and type, not keep those of the first connect.
    dsns.library.control("identity", "400");
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    EXPECT_EQ(connection.dbmsName(), "DB2/400 SQL");
    EXPECT_EQ(connection.nativeDbmsVersion(), "07.04.0000");
    EXPECT_EQ(connection.nativeDbmsType(), "DB2 AS400");
}

// --- Information -------------------------------------------------------------------------

TEST(ImpersonatorConnection, PrivateInformationNamesTheAdaptedSource) {
    SevrinDsns dsns;
    // Makes the library answer the private information type 570 with "forwarded".
    dsns.library.control("info", "570|forwarded");
    RecordingEnvironment environment;
    TarvexConnection connection(&environment);
    // Unconnected, the request yields no text and a record with state 08003.
    EXPECT_EQ(infoText(connection, 570), "");
    EXPECT_EQ(diagRec(connection, 1).state, "08003");
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);

    struct Case {
        SQLUSMALLINT type;
        const char* answer;
    };
    // The adapted types report the inner driver's own names, type 570 passes through, and
    // SQL_DBMS_NAME and SQL_DBMS_VER give the MySQL face "MySQL" / "5.6". Every answer returns
    // SQL_SUCCESS with its exact length.
    for (const Case& c : {Case{INFO_ADAPTED_DRIVER_NAME, "sevrin.so"},
                          Case{INFO_ADAPTED_DRIVER_VERSION, "11.05.0000"},
                          Case{INFO_ADAPTED_DBMS_NAME, "DB2/LINUXX8664"},
                          Case{INFO_ADAPTED_DBMS_VERSION, "SQL11050"}, Case{570, "forwarded"},
                          Case{SQL_DBMS_NAME, "MySQL"}, Case{SQL_DBMS_VER, "5.6"}}) {
        SQLRETURN rc = SQL_ERROR;
        SQLSMALLINT length = -1;
        EXPECT_EQ(infoText(connection, c.type, 256, &rc, &length), c.answer) << c.type;
        EXPECT_EQ(rc, SQL_SUCCESS) << c.type;
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::string(c.answer).size())) << c.type;
    }
    // Assumes the INFO_ADAPTED_* constants are consecutive from DRIVER_NAME to DBMS_VERSION. Each
    // is reported as a pointer-valued type.
    for (SQLUSMALLINT type = INFO_ADAPTED_DRIVER_NAME; type <= INFO_ADAPTED_DBMS_VERSION; ++type) {
        EXPECT_EQ(connection.getInfoValueType(type), SQL_IS_POINTER) << type;
    }

    // Cut to the buffer, terminated, the whole length reported.
    SQLRETURN rc = SQL_ERROR;
    SQLSMALLINT length = 0;
    // A size of 4 leaves room for three characters and the terminator, giving "sev". The length is
    // still the whole 9 of "sevrin.so", and the return stays SQL_SUCCESS.
    EXPECT_EQ(infoText(connection, INFO_ADAPTED_DRIVER_NAME, 4, &rc, &length), "sev");
    EXPECT_EQ(rc, SQL_SUCCESS);
    EXPECT_EQ(length, 9);

    // The adapted driver's refusal of 570 comes back without its prefixes.
    dsns.library.control("fail", "SQLGetInfo:570|HY096|-5|[Sevrin][CLI Driver] Unknown type");
    // The library's refusal keeps its state and native code. Its two leading bracket prefixes are
    // replaced by the impersonator's own prefix and the connected DBMS name.
    EXPECT_EQ(infoText(connection, 570, 256, &rc), "");
    EXPECT_EQ(rc, SQL_ERROR);
    const Read record = diagRec(connection, 1);
    EXPECT_EQ(record.state + " " + std::to_string(record.native), "HY096 -5");
    EXPECT_EQ(record.message, "[Vorlan][DB2/LINUXX8664] Unknown type");
}

// --- Failures ----------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    // Chooses which scripted call the test makes. Anything not matching the first three names
    // falls through to autocommit.
    const char* call;  // connect, driverConnect, endTran, autocommit
    SQLRETURN result;
    std::vector<Record> inner;
    // Null means the call must leave no own record at all.
    const char* state;  // own record 1, null when there is none
    SQLINTEGER native;
    const char* message;  // its text, without prefixes
};

// Past any fixed buffer of the reading: the advice at its end is kept.
const std::string kLongText = std::string(1500, 'x') + " Turn Debug off there.";
// The expected own message when the long text comes with state 08001: the denial prefix plus the
// whole text, nothing cut.
const std::string kLongDenial = "Access denied: " + kLongText;

// Traced through the cases: 08001 gives "Access denied: " plus the text after the last ']', so
// "[a][b]" leaves only the prefix. 08S01, and 28000 without brackets, give "Lost connection to
// MySQL: ". HY000 keeps the bare text with its leading space dropped. A failed connect with no
// inner record still gets 08001 and a reason. A declined prompt (SQL_NO_DATA) posts nothing.
// endTran and autocommit keep only the text after the brackets, and an endTran failure with no
// record gets HY000 "General error".
const FailureCase kFailureCases[] = {
    {"AccessDenied",
     "connect",
     SQL_ERROR,
     {{"08001", -30082, "[vendor][driver]password authentication failed"}},
     "08001",
     -30082,
     "Access denied: password authentication failed"},
    {"LostConnection",
     "driverConnect",
     SQL_ERROR,
     {{"08S01", -30081, "[vendor][driver]password authentication failed"}},
     "08S01",
     -30081,
     "Lost connection to MySQL: password authentication failed"},
    {"NoBracket",
     "connect",
     SQL_ERROR,
     {{"28000", 1, "no brackets"}},
     "28000",
     1,
     "Lost connection to MySQL: no brackets"},
    {"EndsInBracket",
     "connect",
     SQL_ERROR,
     {{"08001", 2, "[a][b]"}},
     "08001",
     2,
     "Access denied: "},
    {"GeneralErrorStandsAlone",
     "connect",
     SQL_ERROR,
     {{"HY000", 0, "[vendor][driver] " + kLongText}},
     "HY000",
     0,
     kLongText.c_str()},
    {"LongDenialWhole",
     "driverConnect",
     SQL_ERROR,
     {{"08001", 3, "[vendor][driver]" + kLongText}},
     "08001",
     3,
     kLongDenial.c_str()},
    {"NoRecordStillSaysWhy",
     "connect",
     SQL_ERROR,
     {},
     "08001",
     0,
     "Client unable to establish connection"},
    {"DeclinedPromptNeedsNone", "driverConnect", SQL_NO_DATA, {}, nullptr, 0, nullptr},
    {"EndTranTail",
     "endTran",
     SQL_ERROR,
     {{"40001", -911, "[x][y] SQL0911N deadlock"}},
     "40001",
     -911,
     "SQL0911N deadlock"},
    {"AutocommitTail",
     "autocommit",
     SQL_ERROR,
     {{"HY000", 7, "[x]refused"}},
     "HY000",
     7,
     "refused"},
    {"EndTranNoRecord", "endTran", SQL_ERROR, {}, "HY000", 0, "General error"},
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, RepostsRecordOneOfTheInnerConnection) {
    const FailureCase& c = GetParam();
    RecordingEnvironment environment;
    // The reference stays valid after the move because the impersonator now owns the object and
    // lives to the end of the test.
    auto inner = std::make_unique<ScriptedRepeater>(&environment);
    ScriptedRepeater& scripted = *inner;
    ScriptedImpersonator connection(&environment, std::move(inner));
    // The script is set after construction and before the call, which is the only moment the
    // scripted object reads it.
    scripted.result = c.result;
    scripted.posted = c.inner;

    const std::string call = c.call;
    SQLRETURN rc = SQL_SUCCESS;
    if (call == "connect") {
        rc = connection.connectStrings("dsn", "u", "p");
    } else if (call == "driverConnect") {
        rc = connectTo(connection, "DSN=dsn;UID=u");
    } else if (call == "endTran") {
        rc = connection.endTran(SQL_COMMIT);
    } else {
        rc = connection.setAttrAutocommit(SQL_AUTOCOMMIT_OFF);
    }
    // The return code is passed through unchanged, including SQL_NO_DATA for a declined prompt.
    EXPECT_EQ(rc, c.result);
    const auto own = records(connection);
    if (c.state == nullptr) {
        EXPECT_TRUE(own.empty()) << describe(own);
        return;
    }
    // Exactly one own record: the inner connection's first record reworded, never a copy of all of
    // them.
    ASSERT_EQ(own.size(), 1u) << describe(own);
    EXPECT_EQ(own[0].state, c.state);
    EXPECT_EQ(own[0].native, c.native);
    EXPECT_EQ(own[0].message, c.message);
    // The own record hides the inner ones.
    EXPECT_EQ(diagRec(connection, 1).state, c.state);
    EXPECT_EQ(diagRec(connection, 2).rc, SQL_NO_DATA);
}

INSTANTIATE_TEST_SUITE_P(Impersonator, FailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures the inner connection passes on without a record of its own are
// read from the adapted driver.
TEST(ImpersonatorConnection, NativeTransactionFailuresKeepTheirRecord) {
    SevrinDsns dsns;
    RecordingEnvironment environment;
    TarvexConnection connection(&environment);
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);

    // Control format: function name, state, native code and message separated by '|'. Here the
    // real driver beneath the inner connection fails SQLEndTran.
    dsns.library.control("fail", "SQLEndTran|40001|-911|[Sevrin][CLI Driver] SQL0911N deadlock");
    EXPECT_EQ(connection.endTran(SQL_ROLLBACK), SQL_ERROR);
    Read record = diagRec(connection, 1);
    EXPECT_EQ(record.state + " " + std::to_string(record.native), "40001 -911");
    // The record arrives with the same prefix swap as the getInfo failure above, state and native
    // code unchanged.
    EXPECT_EQ(record.message, "[Vorlan][DB2/LINUXX8664] SQL0911N deadlock");

    // The part after ':' narrows the failure to one attribute of SQLSetConnectAttr, so other
    // attribute settings keep working.
    dsns.library.control("fail", "SQLSetConnectAttr:102|HY000|-99|[Sevrin][CLI Driver] refused");
    EXPECT_EQ(connection.setAttrAutocommit(SQL_AUTOCOMMIT_OFF), SQL_ERROR);
    record = diagRec(connection, 1);
    EXPECT_EQ(record.state + " " + std::to_string(record.native), "HY000 -99");
    EXPECT_EQ(record.message, "[Vorlan][DB2/LINUXX8664] refused");

    // Not connected: the inner connection's own record, without prefixes.
    ASSERT_EQ(connection.disconnect(), SQL_SUCCESS);
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_ERROR);
    const auto own = records(connection);
    ASSERT_EQ(own.size(), 1u) << describe(own);
    EXPECT_EQ(own[0].state, "08S01");
    EXPECT_EQ(own[0].message, "Communication link failure");
}

// --- Diagnostics -------------------------------------------------------------------------

TEST(ImpersonatorConnection, OwnRecordsElseInnerOnesUpToThree) {
    RecordingEnvironment environment;
    auto inner = std::make_unique<ScriptedRepeater>(&environment);
    ScriptedRepeater& scripted = *inner;
    ScriptedImpersonator connection(&environment, std::move(inner));
    // SQL_SUCCESS_WITH_INFO with five inner records and no own record, so reads fall through to
    // the inner records.
    scripted.result = SQL_SUCCESS_WITH_INFO;
    for (const char* state : {"01001", "01002", "01003", "01004", "01006"}) {
        scripted.posted.push_back({state, 0, "inner"});
    }
    ASSERT_EQ(connection.connectStrings("dsn", "u", "p"), SQL_SUCCESS_WITH_INFO);

    struct Case {
        SQLSMALLINT number;
        SQLRETURN rc;
        const char* state;
    };
    // Only three inner records are ever visible: records 4 and 5 answer SQL_NO_DATA although the
    // inner connection posted five. getDiagRec and getDiagField must agree on this limit.
    const Case innerCases[] = {{1, SQL_SUCCESS, "01001"},
                               {3, SQL_SUCCESS, "01003"},
                               {4, SQL_NO_DATA, ""},
                               {5, SQL_NO_DATA, ""}};
    for (const Case& c : innerCases) {
        const Read read = diagRec(connection, c.number);
        EXPECT_EQ(read.rc, c.rc) << c.number;
        EXPECT_EQ(read.state, c.state) << c.number;
        // Six bytes hold five state characters plus the terminator, and `sizeof state` passes
        // exactly that.
        char state[6] = {};
        EXPECT_EQ(
            connection.getDiagField(c.number, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr),
            c.rc)
            << c.number;
        EXPECT_STREQ(state, c.state) << c.number;
    }
    SQLCHAR state[6] = {};
    // error() reports record 1, the first inner record, while no own record exists.
    EXPECT_EQ(connection.error(state, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "01001");

    // Once an own record is there, only it shows.
    scripted.result = SQL_ERROR;
    // The first record carries a bracket prefix and becomes the own record 25000. The second is
    // inner only and must stay hidden behind it.
    scripted.posted = {{"25000", 3, "[p]own"}, {"01002", 0, "inner"}};
    ASSERT_EQ(connection.endTran(SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(diagRec(connection, 1).state, "25000");
    // Record 2 is SQL_NO_DATA although the inner connection holds two records: an own record shuts
    // out all inner ones.
    EXPECT_EQ(diagRec(connection, 2).rc, SQL_NO_DATA);
    EXPECT_EQ(connection.error(state, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "25000");
}

// --- Attributes the inner connection uses -------------------------------------------------

TEST(ImpersonatorConnection, AttributesSetBeforeConnectingReachTheInnerConnection) {
    SevrinDsns dsns;
    RecordingEnvironment environment;
    TarvexConnection connection(&environment);
    // Taken before connecting; the test expects the same inner object to be the one connected
    // afterwards.
    ODBCRepeaterConnection& inner = *connection.nativeConnection();
    // All four settings are made while unconnected and must succeed and be stored until the
    // connect hands them on.
    EXPECT_EQ(connection.setAttrAccessMode(SQL_MODE_READ_ONLY), SQL_SUCCESS);
    EXPECT_EQ(connection.setAttrAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    EXPECT_EQ(connection.setAttrCurrentCatalog("CATALOG"), SQL_SUCCESS);
    connection.setUnicodeTextTypes(true);
    connection.setWideApi(true);
    // The catalog reads back as set before any connect.
    EXPECT_EQ(connection.getAttrCurrentCatalog(), "CATALOG");
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);

    EXPECT_EQ(inner.getAttrAccessMode(), static_cast<SQLUINTEGER>(SQL_MODE_READ_ONLY));
    EXPECT_EQ(connection.getAttrAccessMode(), static_cast<SQLUINTEGER>(SQL_MODE_READ_ONLY));
    EXPECT_EQ(connection.getAttrAutocommit(), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
    bool autocommitOff = false;
    // Looks through the library's logged SQLSetConnectAttr calls for the line carrying the
    // autocommit-off value, proving it reached the real driver and not just a stored field.
    for (const std::string& line : dsns.calls("SQLSetConnectAttr")) {
        autocommitOff = autocommitOff || line.find("attr=102 value=0 ") != std::string::npos;
    }
    EXPECT_TRUE(autocommitOff);
    EXPECT_TRUE(inner.isUnicodeTextTypes());
    EXPECT_TRUE(connection.isWideApi());
    // The connect replaces the catalog with the database it reached.
    EXPECT_EQ(connection.getAttrCurrentCatalog(), "SAMPLE");
    // The information names come from the connect: database, server, and the user given to
    // connectStrings.
    EXPECT_EQ(connection.infoDatabaseName(), "SAMPLE");
    EXPECT_EQ(connection.infoServerName(), "SEVRIN");
    EXPECT_EQ(connection.infoUserName(), "u");

    // Once connected, the setting goes straight through and reads back changed.
    EXPECT_EQ(connection.setAttrAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
    EXPECT_EQ(connection.getAttrAutocommit(), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
}

// --- Caches ------------------------------------------------------------------------------

using Entry = MySQLImpersonatorConnection::ColumnType;

// Keeps the entries' order, so a "get" result can be compared with the cache's insertion order.
std::vector<std::string> columnsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const Entry& entry : entries) {
        names.push_back(entry.column);
    }
    return names;
}

// "e" is an integer column: no reader ever gets it back.
void fill(MySQLImpersonatorConnection& connection) {
    // The schema and table spellings differ in letter case on purpose, so the cases below can show
    // that both are compared case-insensitively.
    const Entry entries[] = {
        {"S1", "ORDERS", "a", SQL_TYPE_TIMESTAMP}, {"S2", "Orders", "b", SQL_TIMESTAMP},
        {"S1", "ORDERS", "c", SQL_LONGVARCHAR},    {"S1", "ITEMS", "d", SQL_TYPE_TIME},
        {"s1", "orders", "e", SQL_INTEGER},        {"S1", "ORDERS", "f", SQL_TIME}};
    for (const Entry& entry : entries) {
        connection.addColumnType(entry.schema, entry.table, entry.column, entry.type);
    }
}

struct CacheCase {
    // "get" reads one table. "clear" removes entries and then reads what is left.
    const char* operation;  // "get" or "clear"
    const char* schema;
    const char* table;
    bool includeTime;
    bool includeClob;
    // For "clear", the readable names of both tables after the removal, sorted.
    std::vector<std::string> columns;  // returned, or readable after clearing
};

// Worked examples: "" and "%" match every schema. Table and schema match case-insensitively, so
// "s1" finds S1 and "ORDERS" finds "Orders". Time includes both timestamp kinds and SQL_TIME, and
// clob means SQL_LONGVARCHAR. With neither flag nothing returns. "ORDER" is no prefix match.
// Clearing S2.ORDERS removes only "b", and clearing "%".Orders leaves only "d".
const CacheCase kCacheCases[] = {
    {"get", "", "orders", true, false, {"a", "b", "f"}},
    {"get", "%", "ORDERS", false, true, {"c"}},
    {"get", "s1", "Orders", true, true, {"a", "c", "f"}},
    {"get", "S2", "orders", true, true, {"b"}},
    {"get", "S3", "orders", true, true, {}},
    {"get", "", "items", true, false, {"d"}},
    {"get", "", "orders", false, false, {}},
    {"get", "S1", "ORDER", true, true, {}},
    {"clear", "%", "Orders", false, false, {"d"}},
    {"clear", "", "orders", false, false, {"d"}},
    {"clear", "s2", "ORDERS", false, false, {"a", "c", "d", "f"}},
    {"clear", "S1", "orders", false, false, {"b", "d"}},
    {"clear", "S1", "TABLE", false, false, {"a", "b", "c", "d", "f"}},
};

TEST(ImpersonatorConnection, ColumnTypeCache) {
    // Each case starts from a new connection and a fresh fill, so one case's clear never affects
    // the next.
    for (const CacheCase& c : kCacheCases) {
        RecordingEnvironment environment;
        TarvexConnection connection(&environment);
        fill(connection);
        std::vector<Entry> found;
        if (std::string(c.operation) == "get") {
            found = connection.getColumnsForTable(c.schema, c.table, c.includeTime, c.includeClob);
        } else {
            connection.clearColumnTypes(c.schema, c.table);
            // Reads both tables with every kind allowed. The integer "e" still never shows, so a
            // surviving "e" cannot be seen here.
            for (const char* table : {"ORDERS", "ITEMS"}) {
                for (const Entry& entry : connection.getColumnsForTable("", table, true, true)) {
                    found.push_back(entry);
                }
            }
        }
        std::vector<std::string> names = columnsOf(found);
        if (std::string(c.operation) == "clear") {
            std::sort(names.begin(), names.end());
        }
        // Cache order is kept, so "get" answers come sorted as added.
        EXPECT_EQ(names, c.columns) << c.operation << " " << c.schema << "." << c.table;
    }
}

TEST(ImpersonatorConnection, CacheTraceAndTableSchemas) {
    // Constructed with true for tracing. The inner scope ends the connection before the trace is
    // checked.
    RecordingEnvironment environment(true);
    {
        TarvexConnection connection(&environment);
        connection.addColumnType("S1", "ORDERS", "a", SQL_TYPE_TIMESTAMP);
        connection.addColumnType("S1", "ORDERS", "n", SQL_INTEGER);
        // Only "a" comes back; the integer "n" is cached but filtered out.
        EXPECT_EQ(connection.getColumnsForTable("", "orders", true, false).size(), 1u);
        // The trace below shows this deleting both S1.ORDERS entries, the integer one included.
        connection.clearColumnTypes("%", "Orders");
        // Nothing inside the scope clears this entry, yet the trace expects "clear all time
        // columns" deleting S2.T.t. The numbers printed in the trace are the type codes passed in,
        // so SQL_TYPE_TIMESTAMP shows as 93.
        connection.addColumnType("S2", "T", "t", SQL_TIME);

        EXPECT_EQ(connection.tableSchema("T"), "");
        connection.setTableSchema("T", "S2");
        // A second set for the same table replaces the first.
        connection.setTableSchema("T", "S3");
        // Unlike the column cache, table schemas are keyed case-sensitively: "T" and "t" keep
        // separate values.
        connection.setTableSchema("t", "lower");
        EXPECT_EQ(connection.tableSchema("T"), "S3");
        EXPECT_EQ(connection.tableSchema("t"), "lower");
    }
    for (const char* line : {"// add column type: S1.ORDERS.a: 93",
                             "// get columns for table: .orders include time: 1 include clob: 0",
                             "// --> S1.ORDERS.a: 93", "// clear column types for table: %.Orders",
                             "// --> delete:  S1.ORDERS.a: 93", "// --> delete:  S1.ORDERS.n: 4",
                             "// clear all time columns", "// --> delete:  S2.T.t: 10"}) {
        EXPECT_TRUE(environment.traced(line)) << line << "\n" << environment.trace();
    }
}

// Statements on several threads share the caches and read the names.
TEST(ImpersonatorConnection, CachesServeSeveralThreadsAtOnce) {
    SevrinDsns dsns;
    RecordingEnvironment environment;
    TarvexConnection connection(&environment);
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    // Enough rounds for writers, clearers and readers to overlap many times on the same four
    // tables.
    constexpr int kRounds = 2000;
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    // The only writer adds time columns named "column<i>" to T0..T3 in schema "S".
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string table = "T" + std::to_string(i % 4);
            connection.addColumnType("S", table, "column" + std::to_string(i), SQL_TYPE_TIME);
        }
    });
    // Clears alternately with "%" and with lowercase "s", which matches "S" case-insensitively.
    // Every 500 rounds it also drops all time columns at once.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string table = "T" + std::to_string(i % 4);
            connection.clearColumnTypes(i % 2 == 0 ? "%" : "s", table);
            connection.setTableSchema(table, "schema" + std::to_string(i));
            if (i % 500 == 0) {
                connection.clearTimeColumns();
            }
        }
    });
    // Two readers check that every entry they get is whole: the asked table, the time type and the
    // "column" name prefix. A schema must be empty or "schema"-prefixed, and the connected names
    // must never change. Any mismatch counts as damage.
    for (int reader = 0; reader < 2; ++reader) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string table = "T" + std::to_string(i % 4);
                for (const Entry& entry : connection.getColumnsForTable("", table, true, false)) {
                    if (entry.table != table || entry.type != SQL_TYPE_TIME ||
                        entry.column.rfind("column", 0) != 0) {
                        // Atomic, because both readers count into the same value.
                        ++damaged;
                    }
                }
                const std::string schema = connection.tableSchema(table);
                if (!schema.empty() && schema.rfind("schema", 0) != 0) {
                    ++damaged;
                }
                if (connection.dbmsName() != "DB2/LINUXX8664" ||
                    connection.nativeDbmsType() != "DB2 LUW") {
                    ++damaged;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(damaged.load(), 0);
}

// --- Driver identification ----------------------------------------------------------------

struct IdentifyCase {
    const char* text;
    // Passed as the name length; SQL_NTS means the text runs to its terminator.
    SQLSMALLINT length;
    std::vector<std::string> lines;  // traced, in this order
    // The test checks this by finding "connectionString: ***" anywhere in the trace.
    bool searchedFurther;            // a connection-string line follows the DSN line
};

// SQL_NTS is traced as -3. Length 5 cuts "PgDsnXYZ" to "PgDsn". A DSN of type MySQL is traced as
// unknown and searched further, while PostgreSQL stops at the DSN. The password in a text shows as
// "****" and the whole connection string as "***". A text naming a DSN gets a "dsn value" line
// with that DSN's type.
const IdentifyCase kIdentifyCases[] = {
    {"PgDsn", SQL_NTS, {"// identify driver: dsn: PgDsn; nameLen: -3 type: POSTGRESQL"}, false},
    {"PgDsnXYZ", 5, {"// identify driver: dsn: PgDsn; nameLen: 5 type: POSTGRESQL"}, false},
    {"MyDsn",
     SQL_NTS,
     {"// identify driver: dsn: MyDsn; nameLen: -3 type: MYSQL",
      "// unknown type, checking further", "// identify driver: connectionString: *** type: "},
     true},
    {"DSN=MyDsn;PWD=secret;Type=MySQL",
     SQL_NTS,
     {"// identify driver: dsn: DSN=MyDsn;PWD=****;Type=MySQL; nameLen: -3 type: ",
      "// identify driver: connectionString: *** type: MySQL"},
     true},
    {"DSN=Plain;UID=u",
     SQL_NTS,
     {"// identify driver: connectionString: *** type: ",
      "// identify driver: dsn value: Plain type: "},
     true},
    {"DSN=PgDsn",
     SQL_NTS,
     {"// identify driver: connectionString: *** type: ",
      "// identify driver: dsn value: PgDsn type: PostgreSQL"},
     true},
};

TEST(IdentifyDriver, EveryTypeGetsTheMySqlFace) {
    OdbcSandbox sandbox;
    // Three DSNs on one driver library, differing only in their Type key, with none for "Plain".
    sandbox.addDsn("PgDsn", "morvanex.so", {{"Type", "PostgreSQL"}});
    sandbox.addDsn("MyDsn", "morvanex.so", {{"Type", "MySQL"}});
    sandbox.addDsn("Plain", "morvanex.so", {});
    for (const IdentifyCase& c : kIdentifyCases) {
        RecordingEnvironment environment(true);
        const std::unique_ptr<Connection> connection =
            identifyDriver(&environment, sqlText(c.text), c.length);
        // Whatever type is found, the connection built is a TarvexConnection.
        EXPECT_NE(dynamic_cast<TarvexConnection*>(connection.get()), nullptr) << c.text;
        const std::vector<std::string> traced = lines(environment.trace());
        // Each expected line is searched from the previous match onwards, so the lines must appear
        // in the listed order.
        auto at = traced.begin();
        for (const std::string& line : c.lines) {
            at = std::find(at, traced.end(), line);
            EXPECT_NE(at, traced.end()) << c.text << ": " << line << "\n" << environment.trace();
        }
        const bool further = environment.trace().find("connectionString: ***") != std::string::npos;
        EXPECT_EQ(further, c.searchedFurther) << c.text;
        // The password given in the text must never reach the trace, masked or not.
        EXPECT_EQ(environment.trace().find("secret"), std::string::npos) << c.text;
    }
    RecordingEnvironment environment(true);
    // A null text still yields a connection, traced with an empty DSN and length -3.
    EXPECT_NE(identifyDriver(&environment, nullptr, SQL_NTS), nullptr);
    EXPECT_TRUE(environment.traced("// identify driver: dsn:  nameLen: -3 type: "));
}

}  // namespace
