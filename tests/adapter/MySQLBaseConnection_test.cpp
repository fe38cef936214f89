/*
 * Checks the MySQL connection layer against the plain Connection base it derives from. The
 * SQLGetInfo answers listed in two TSV tables are checked for each server-version band, and every
 * other info item must match the plain base byte for byte. Further tests cover the DBMS version
 * text, the supported-function list and bitmap, the rule that only read-committed isolation is
 * accepted, closing a statement without a cursor, and native-SQL rewriting. FaceConnection stubs
 * the connect operations, can fake a server version, and exposes setters for stored state.
 * InfoCall wraps each getInfo call in guard bytes so that writes past the reported length are
 * caught.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/adapter/MySQLBaseConnection.h"
#include "driver/core/Environment.h"
#include "driver/core/InfoItems.h"
#include "driver/core/Statement.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/TsvTable.h"

namespace {

// One row of mysql_info.tsv: the answer below 5.0, below 5.1 and from 5.1
// on; a text answer is written between double quotes, a number bare.
struct ExpectedAnswer {
    SQLUSMALLINT code;
    std::string name;
    // Indexed by the generation number in the cases of the first test: 0, 1 or 2.
    std::string byGeneration[3];
};

std::vector<ExpectedAnswer> expectedAnswers() {
    std::vector<ExpectedAnswer> answers;
    // Column 0 is the numeric info code, column 1 its name, and columns 2 to 4 the three answers.
    for (const auto& fields : readTsv("tests/adapter/data/mysql_info.tsv")) {
        // A malformed row is reported as a failure and then skipped, so fields[4] below is always
        // in range.
        EXPECT_EQ(fields.size(), 5u);
        if (fields.size() != 5) {
            continue;
        }
        answers.push_back({static_cast<SQLUSMALLINT>(std::stoi(fields[0])),
                           fields[1],
                           {fields[2], fields[3], fields[4]}});
    }
    return answers;
}

struct ExpectedFunction {
    std::string name;
    SQLUSMALLINT id;
};

std::vector<ExpectedFunction> expectedFunctions() {
    std::vector<ExpectedFunction> functions;
    for (const auto& fields : readTsv("tests/adapter/data/mysql_functions.tsv")) {
        // Only columns 1 (name) and 2 (function id) are read. Row order matters, because the list
        // test compares position i of this vector with supportedFunction(i).
        functions.push_back({fields[1], static_cast<SQLUSMALLINT>(std::stoi(fields[2]))});
    }
    return functions;
}

// The MySQL face with the connect operations filled in and, when asked,
// another server version.
class FaceConnection : public MySQLBaseConnection {
  public:
    // Without a version, serverVersion falls through to the base class's answer.
    explicit FaceConnection(Environment* environment,
                            std::optional<std::uint64_t> version = std::nullopt)
        : MySQLBaseConnection(environment), version_(version) {}

    SQLRETURN connectStrings(const std::string&, const std::string&, const std::string&) override {
        return SQL_SUCCESS;
    }
    SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*, SQLUSMALLINT) override {
        return SQL_SUCCESS;
    }
    SQLRETURN disconnect() override { return SQL_SUCCESS; }
    std::uint64_t serverVersion() const override {
        return version_ ? *version_ : MySQLBaseConnection::serverVersion();
    }
    // Reads the public flag, so a test can fake an open transaction without a server.
    bool isInTransaction() const override { return inTransaction; }

    // Writes the stored isolation directly, bypassing the checks in setAttrTxnIsolation, to give
    // each case a known starting value.
    void setStoredIsolation(SQLUINTEGER value) { txnIsolation_ = value; }
    // Sets the three fields that the SQL_DBMS_VER test shows being printed as major.minor.patch.
    void setVersionNumbers(std::int32_t major, std::int32_t minor, std::int32_t patch) {
        versionMajor_ = major;
        versionMinor_ = minor;
        versionPatch_ = patch;
    }

    bool inTransaction = false;

  private:
    std::optional<std::uint64_t> version_;
};

// The connection base with nothing of the MySQL face, for comparison.
class PlainConnection : public Connection {
  public:
    using Connection::Connection;
    SQLRETURN connectStrings(const std::string&, const std::string&, const std::string&) override {
        return SQL_SUCCESS;
    }
    SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*, SQLUSMALLINT) override {
        return SQL_SUCCESS;
    }
    SQLRETURN disconnect() override { return SQL_SUCCESS; }
};

// Byte width that getInfo reports for a fixed-size shape; Signed16As32 is written as 4 bytes. Text
// has no fixed width, so it returns 0.
std::size_t widthOf(InfoShape shape) {
    switch (shape) {
        case InfoShape::UShort:
            return 2;
        case InfoShape::UInt:
        case InfoShape::Signed16As32:
            return 4;
        case InfoShape::Text:
            break;
    }
    return 0;
}

// What one SQLGetInfo call wrote: the result, the length and the bytes of a
// buffer with guard bytes on both sides.
struct InfoCall {
    static constexpr std::size_t kGuard = 16;
    static constexpr SQLSMALLINT kBufferLength = 2048;
    static constexpr unsigned char kGuardByte = 0xA5;

    // Starts as an error and an impossible length, so a getInfo call that writes neither shows up
    // as a failure.
    SQLRETURN rc = SQL_ERROR;
    SQLSMALLINT length = -99;
    std::vector<unsigned char> bytes;

    // The allocation is always guard + 2048 + guard bytes; bufferLength only changes what getInfo
    // is told.
    InfoCall(Connection& connection, SQLUSMALLINT code, SQLSMALLINT bufferLength = kBufferLength)
        : bytes(kGuard + kBufferLength + kGuard, kGuardByte) {
        rc = connection.getInfo(code, bytes.data() + kGuard, bufferLength, &length);
    }

    const unsigned char* value() const { return bytes.data() + kGuard; }
    // True when nothing before the buffer nor from `written` on was touched.
    bool untouchedOutside(std::size_t written) const {
        const auto guard = [](unsigned char b) { return b == kGuardByte; };
        return std::all_of(bytes.begin(), bytes.begin() + kGuard, guard) &&
               std::all_of(bytes.begin() + kGuard + written, bytes.end(), guard);
    }
};

class MySQLBaseConnectionTest : public ::testing::Test {
  protected:
    // Declared before environment, so it is constructed before it and destroyed after it.
    OdbcSandbox sandbox;
    Environment environment{"com.example.mysql-face-test", "morvanex.so", "Vorlan Tarvex",
                            "Vorlan"};
};

TEST_F(MySQLBaseConnectionTest, AnswersTheTableForEachServerGeneration) {
    const auto expected = expectedAnswers();
    ASSERT_EQ(expected.size(), 127u);
    struct Case {
        std::optional<std::uint64_t> version;
        int generation;
    };
    // 49999/50000 and 50099/50100 sit on either side of each band edge, so an off-by-one in the
    // version comparison fails one of them.
    const Case cases[] = {
        {0, 0},     {49999, 0}, {50000, 1},        {50099, 1},
        {50100, 2}, {80034, 2}, {std::nullopt, 2},  // the default stands for 5.6
    };
    for (const Case& c : cases) {
        FaceConnection face(&environment, c.version);
        // A fresh plain base serves as the reference for the value type of each item.
        PlainConnection plain(&environment);
        for (const ExpectedAnswer& answer : expected) {
            SCOPED_TRACE(answer.name + " at " +
                         (c.version ? std::to_string(*c.version) : "default"));
            // The name in the TSV must agree with the driver's own item table, which catches a
            // table row keyed to the wrong code.
            const InfoItemRow* row = findInfoItem(answer.code);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->name, answer.name);
            // A stale record is added before each call, so the empty check below proves that a
            // successful getInfo clears earlier diagnostics.
            face.diagnostics().prependRecord("HY000", 0, "stale", -1, -1);
            const InfoCall call(face, answer.code);
            EXPECT_EQ(call.rc, SQL_SUCCESS);
            EXPECT_TRUE(face.diagnostics().isEmpty());
            EXPECT_EQ(face.getInfoValueType(answer.code), plain.getInfoValueType(answer.code));

            const std::string& want = answer.byGeneration[c.generation];
            // Quotes mark text. Example: "\"MySQL\"" gives text MySQL, while a bare 65535 is
            // parsed with stoull below.
            const bool isText = want.size() >= 2 && want.front() == '"' && want.back() == '"';
            ASSERT_EQ(isText, row->shape == InfoShape::Text);
            if (isText) {
                const std::string text = want.substr(1, want.size() - 2);
                EXPECT_EQ(call.length, static_cast<SQLSMALLINT>(text.size()));
                // text.size() + 1 bytes are compared, so the terminating NUL is checked too,
                // although the reported length excludes it.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.value()), text.size() + 1),
                          std::string(text.c_str(), text.size() + 1));
                EXPECT_TRUE(call.untouchedOutside(text.size() + 1));
                continue;
            }
            const std::size_t width = widthOf(row->shape);
            EXPECT_EQ(call.length, static_cast<SQLSMALLINT>(width));
            std::uint64_t got = 0;
            // Copied with memcpy rather than read through a cast, so the read depends on neither
            // alignment nor aliasing rules.
            if (width == 2) {
                SQLUSMALLINT value = 0;
                std::memcpy(&value, call.value(), 2);
                got = value;
            } else {
                SQLUINTEGER value = 0;
                std::memcpy(&value, call.value(), 4);
                got = value;
            }
            EXPECT_EQ(got, std::stoull(want));
            EXPECT_TRUE(call.untouchedOutside(width));
        }
    }
}

TEST_F(MySQLBaseConnectionTest, KeepsTheBaseAnswersOfEveryOtherItem) {
    std::set<SQLUSMALLINT> listed;
    for (const ExpectedAnswer& answer : expectedAnswers()) {
        listed.insert(answer.code);
    }
    FaceConnection face(&environment);
    PlainConnection plain(&environment);
    std::size_t compared = 0;
    // Every info item not overridden in the TSV must give the same result, length and buffer bytes
    // as the plain base.
    for (const InfoItemRow& row : kInfoItems) {
        if (listed.count(row.code) != 0) {
            continue;
        }
        SCOPED_TRACE(row.name);
        const InfoCall fromFace(face, row.code);
        const InfoCall fromPlain(plain, row.code);
        EXPECT_EQ(fromFace.rc, fromPlain.rc);
        EXPECT_EQ(fromFace.length, fromPlain.length);
        // The whole guarded buffer is compared, so stray writes outside the value must also match.
        EXPECT_EQ(fromFace.bytes, fromPlain.bytes);
        ++compared;
    }
    // The skipped rows must number as many as the distinct listed codes, so a listed code absent
    // from kInfoItems breaks this sum.
    EXPECT_EQ(compared + listed.size(), std::size(kInfoItems));
}

TEST_F(MySQLBaseConnectionTest, ReportsTheVersionNumbersAsDbmsVersion) {
    struct Case {
        std::int32_t major, minor, patch;
        const char* text;
    };
    const Case cases[] = {
        {5, 1, 73, "5.1.73"}, {10, 11, 6, "10.11.6"}, {-1, 0, 2147483647, "-1.0.2147483647"}};
    for (const Case& c : cases) {
        FaceConnection face(&environment);
        face.setVersionNumbers(c.major, c.minor, c.patch);
        const InfoCall call(face, SQL_DBMS_VER);
        EXPECT_EQ(call.rc, SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<const char*>(call.value()), c.text);
    }
}

TEST_F(MySQLBaseConnectionTest, ListsTheFunctionsOfTheFace) {
    const auto functions = expectedFunctions();
    ASSERT_EQ(functions.size(), 68u);
    FaceConnection face(&environment);
    ASSERT_EQ(face.supportedFunctionCount(), 68);
    for (int i = 0; i < 68; ++i) {
        EXPECT_EQ(face.supportedFunction(i), functions[i].id) << i << " " << functions[i].name;
    }
    // Indices outside 0 to 67 answer 0 rather than reading past the list.
    EXPECT_EQ(face.supportedFunction(-1), 0);
    EXPECT_EQ(face.supportedFunction(68), 0);
}

TEST_F(MySQLBaseConnectionTest, AnswersSingleFunctions) {
    struct Case {
        SQLUSMALLINT id;
        SQLUSMALLINT supported;
    };
    const Case cases[] = {
        {SQL_API_SQLFOREIGNKEYS, SQL_FALSE},
        {SQL_API_SQLPROCEDURES, SQL_FALSE},
        {SQL_API_SQLPROCEDURECOLUMNS, SQL_FALSE},
        {SQL_API_SQLBROWSECONNECT, SQL_FALSE},
        {SQL_API_SQLTABLES, SQL_TRUE},
        {SQL_API_SQLCOLATTRIBUTE, SQL_TRUE},
        {SQL_API_SQLNATIVESQL, SQL_TRUE},
        {SQL_API_SQLSETPOS, SQL_TRUE},
    };
    FaceConnection face(&environment);
    for (const Case& c : cases) {
        // Preset to 0xFFFF so that a call which writes nothing cannot pass the check.
        SQLUSMALLINT supported = 0xFFFF;
        EXPECT_EQ(face.getFunctions(c.id, &supported), SQL_SUCCESS);
        EXPECT_EQ(supported, c.supported) << c.id;
    }
}

TEST_F(MySQLBaseConnectionTest, OdbcThreeBitmapHoldsExactlyTheFaceFunctions) {
    std::vector<SQLUSMALLINT> expected(SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, 0);
    for (const ExpectedFunction& function : expectedFunctions()) {
        // Each id sets one bit: id 40 sets bit 8 (40 % 16) of word 2 (40 / 16).
        expected[function.id / 16] |= static_cast<SQLUSMALLINT>(1u << (function.id % 16));
    }
    FaceConnection face(&environment);
    // Every word starts as 0xFFFF, so getFunctions must write the whole bitmap, including the
    // cleared words.
    std::vector<SQLUSMALLINT> supported(SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, 0xFFFF);
    EXPECT_EQ(face.getFunctions(SQL_API_ODBC3_ALL_FUNCTIONS, supported.data()), SQL_SUCCESS);
    EXPECT_EQ(supported, expected);
    EXPECT_FALSE(SQL_FUNC_EXISTS(supported.data(), SQL_API_SQLFOREIGNKEYS));
}

TEST_F(MySQLBaseConnectionTest, AcceptsOnlyReadCommittedIsolation) {
    struct Case {
        SQLUINTEGER value;
        SQLRETURN rc;
        SQLUINTEGER stored;  // starting from SQL_TXN_SERIALIZABLE
    };
    // 0 and 0x10 are not among the four standard isolation flags, so invalid input must fail the
    // same way as a valid but refused level.
    const Case cases[] = {
        {SQL_TXN_READ_COMMITTED, SQL_SUCCESS, SQL_TXN_READ_COMMITTED},
        {SQL_TXN_READ_UNCOMMITTED, SQL_ERROR, SQL_TXN_SERIALIZABLE},
        {SQL_TXN_REPEATABLE_READ, SQL_ERROR, SQL_TXN_SERIALIZABLE},
        {SQL_TXN_SERIALIZABLE, SQL_ERROR, SQL_TXN_SERIALIZABLE},
        {0, SQL_ERROR, SQL_TXN_SERIALIZABLE},
        {0x10, SQL_ERROR, SQL_TXN_SERIALIZABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FaceConnection face(&environment);
        face.setStoredIsolation(SQL_TXN_SERIALIZABLE);
        // Integer attributes travel in the pointer value itself, so the length argument is 0.
        const SQLRETURN rc = face.setConnectAttr(
            SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(c.value)), 0);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(face.getAttrTxnIsolation(), c.stored);
        if (c.rc == SQL_SUCCESS) {
            EXPECT_TRUE(face.diagnostics().isEmpty());
            continue;
        }
        // A refusal adds exactly one HYC00 record with native error 0 and column and row numbers
        // of -1.
        ASSERT_EQ(face.diagnostics().recordCount(), 1u);
        SQLCHAR state[6] = {};
        SQLINTEGER native = -1;
        SQLSMALLINT textLength = 0;
        // A null message buffer of length 0 fetches only the state, native code and text length.
        EXPECT_EQ(face.getDiagRec(1, state, &native, nullptr, 0, &textLength), SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<char*>(state), "HYC00");
        EXPECT_EQ(native, 0);
        SQLINTEGER column = 0;
        EXPECT_EQ(face.getDiagField(1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(column, -1);
        SQLLEN rowNumber = 0;
        EXPECT_EQ(face.getDiagField(1, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(rowNumber, -1);
    }
}

// Inside a transaction the base refuses any change, and that refusal must
// not be reported as success.
TEST_F(MySQLBaseConnectionTest, ReportsTheRefusalInsideATransaction) {
    FaceConnection face(&environment);
    face.setStoredIsolation(SQL_TXN_SERIALIZABLE);
    face.inTransaction = true;
    // Calls the setter directly. The stored value must stay serializable and the record must be
    // HY011, not the HYC00 used for unsupported levels.
    EXPECT_EQ(face.setAttrTxnIsolation(SQL_TXN_READ_COMMITTED), SQL_ERROR);
    EXPECT_EQ(face.getAttrTxnIsolation(), SQLUINTEGER{SQL_TXN_SERIALIZABLE});
    SQLCHAR state[6] = {};
    EXPECT_EQ(face.getDiagRec(1, state, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "HY011");
}

TEST_F(MySQLBaseConnectionTest, ClosingWithoutACursorSucceeds) {
    FaceConnection face(&environment);
    PlainConnection plain(&environment);
    // Both flags belong to the MySQL face; the loop below shows that closing a cursor that was
    // never opened succeeds there but fails on the plain base.
    EXPECT_TRUE(face.avoidServerCursors());
    EXPECT_TRUE(face.tolerateCloseWithoutCursor());
    // The expected return codes assume ODBC 3 behaviour, so the environment's version is checked
    // first.
    ASSERT_EQ(environment.getAttrOdbcVersion(), SQLUINTEGER{SQL_OV_ODBC3});
    struct Case {
        Connection* connection;
        SQLRETURN rc;
    };
    const Case cases[] = {{&face, SQL_SUCCESS}, {&plain, SQL_ERROR}};
    for (const Case& c : cases) {
        Statement statement(c.connection);
        EXPECT_EQ(statement.closeCursor(), c.rc);
        // Diagnostics are empty exactly when the close succeeds, so the face adds no warning.
        EXPECT_EQ(statement.diagnostics().isEmpty(), c.rc == SQL_SUCCESS);
    }
}

TEST_F(MySQLBaseConnectionTest, NativeSqlDropsOverlongQualifiers) {
    struct Case {
        const char* text;
        const char* rewritten;
    };
    // Only the first part of a name with three or more dotted parts is dropped (a.b.c.d becomes
    // b.c.d). Backquoted names, string literals, two-part names and numbers are left alone.
    const Case cases[] = {
        {"SELECT * FROM cat.sch.tbl", "SELECT * FROM sch.tbl"},
        {"SELECT a.b.c.d FROM w.x.y WHERE p.q.r.s = 1", "SELECT b.c.d FROM x.y WHERE q.r.s = 1"},
        {"INSERT INTO db.sch.t VALUES (1)", "INSERT INTO sch.t VALUES (1)"},
        {"UPDATE db.sch.t SET x=1", "UPDATE sch.t SET x=1"},
        {"SELECT t.col FROM sch.tbl t", "SELECT t.col FROM sch.tbl t"},
        {"SELECT * FROM `a.b.c`", "SELECT * FROM `a.b.c`"},
        {"SELECT * FROM x WHERE s = 'a.b.c.d'", "SELECT * FROM x WHERE s = 'a.b.c.d'"},
        {"SELECT 1.5 FROM t", "SELECT 1.5 FROM t"},
        {"", ""},
    };
    FaceConnection face(&environment);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string rewritten = c.text;
        // rewriteSql edits the string in place; nativeSql must give the same result through the
        // ODBC buffer interface.
        face.rewriteSql(rewritten);
        EXPECT_EQ(rewritten, c.rewritten);
        char out[128];
        // The buffer is filled with '#', so a missing NUL terminator makes EXPECT_STREQ fail
        // instead of matching stale bytes.
        std::memset(out, '#', sizeof out);
        SQLINTEGER length = -1;
        // SQL_NTS marks the input as NUL-terminated; the reported length excludes the terminator.
        EXPECT_EQ(face.nativeSql(reinterpret_cast<const SQLCHAR*>(c.text), SQL_NTS,
                                 reinterpret_cast<SQLCHAR*>(out), sizeof out, &length),
                  SQL_SUCCESS);
        EXPECT_STREQ(out, c.rewritten);
        EXPECT_EQ(length, static_cast<SQLINTEGER>(std::strlen(c.rewritten)));
    }
}

}  // namespace
