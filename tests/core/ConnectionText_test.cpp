/*
 * Exercises the connection-string helpers: building a ";"-joined string from a counted narrow or
 * wide text, masking password items, parsing into a key/value map, looking up one attribute,
 * setting one value, and reading data-source values through the installer. Each text can be the
 * semicolon form or the NUL-separated list form, and each comes with an explicit length: SQL_NTS,
 * a negative number, zero, or a byte count. Most table cases run both the narrow function and its
 * wide counterpart on the ASCII widening, and both must give the same narrow result. The DSN tests
 * build data sources in an OdbcSandbox and check two things: the value returned, and the config
 * mode the installer is left in, read back through getConfigMode.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "driver/core/ConnectionText.h"
#include "platform/InstallerFacade.h"
#include "tests/support/OdbcSandbox.h"

namespace {

using Scope = OdbcSandbox::Scope;
using testing::PrintToString;

// A text with an explicit length; the bytes may hold NULs. Every case runs
// on the narrow text and, where a wide form exists, on its ASCII widening.
struct TextCase {
    // The bytes handed to the function under test; NULs inside are kept because the cases build
    // the string with an explicit size.
    std::string text;
    // Passed through unchanged. The cases show that a negative value other than SQL_NTS reads like
    // SQL_NTS and that zero yields an empty result whatever the text.
    SQLSMALLINT length;
    std::string expected;
};

// Copies byte for byte into wide characters, so only ASCII text keeps its meaning; embedded NULs
// survive because the range copy uses the string's size.
std::wstring widenAscii(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Switches LC_CTYPE for one scope and restores the previous locale name on destruction.
class LocaleGuard {
  public:
    // The name returned by setlocale(…, nullptr) is copied into a string before the next setlocale
    // call, because that call may overwrite the buffer the returned pointer refers to.
    explicit LocaleGuard(const char* locale) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
        std::setlocale(LC_CTYPE, locale);
    }
    ~LocaleGuard() { std::setlocale(LC_CTYPE, saved_.c_str()); }

  private:
    std::string saved_;
};

// Starts from 99, a value none of the cases expects, so a failed getConfigMode shows up as a
// mismatch as well as through the EXPECT.
UWORD currentConfigMode() {
    UWORD mode = 99;
    EXPECT_TRUE(InstallerFacade::instance().getConfigMode(&mode));
    return mode;
}

// Cases cover a count longer than the terminated text, a negative count, a count that cuts the
// list form mid-text (the partial item "B=2" is kept and ended with ";"), and a count that cuts
// the semicolon form ("A=1;B=2;C=3" at 5 gives "A=1;B", with no ";" added).
TEST(ConnectionText, MakeConnectionStringNormalisesEachForm) {
    const std::vector<TextCase> cases = {
        {"DSN=a;UID=b", SQL_NTS, "DSN=a;UID=b"},
        {"DSN=a;UID=b", 11, "DSN=a;UID=b"},
        {std::string("DSN=a\0UID=b\0\0", 13), 13, "DSN=a;UID=b;"},
        // A ";" before the first NUL makes it the semicolon form.
        {std::string("A=1;;B=2\0X=9\0\0", 14), 14, "A=1;B=2;"},
        {std::string("\0\0", 2), 2, ""},
        {"DSN=a;UID=b", -7, "DSN=a;UID=b"},
        // Never past the given length, even without the closing empty item.
        {std::string("A=1\0B=2SECRET", 13), 7, "A=1;B=2;"},
        {"A=1;B=2;C=3", 5, "A=1;B"},
        {"ignored", 0, ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(makeConnectionString(c.text.data(), c.length), c.expected)
            << PrintToString(c.text) << " length " << c.length;
        EXPECT_EQ(makeConnectionStringW(widenAscii(c.text).data(), c.length), c.expected)
            << PrintToString(c.text) << " length " << c.length;
    }
    // A null text gives an empty string for both forms rather than a failure.
    EXPECT_EQ(makeConnectionString(static_cast<const char*>(nullptr), SQL_NTS), "");
    EXPECT_EQ(makeConnectionStringW(nullptr, SQL_NTS), "");
}

// Keys match "PWD" without case and by prefix, so "PWDX=secret" is masked too. The output key is
// always written "PWD". Unlike the make function, every item in the result ends with ";", even a
// cut one ("A=1;B=2;PWD=secret" at 5 gives "A=1;B;").
TEST(ConnectionText, MaskConnectionStringHidesEveryPasswordItem) {
    const std::vector<TextCase> cases = {
        {"DSN=a;pwd=secret;UID=b", SQL_NTS, "DSN=a;PWD=****;UID=b;"},
        {"PWD=secret", SQL_NTS, "PWD=****;"},
        {"DSN=a", SQL_NTS, "DSN=a;"},
        {"PWDX=secret;A=2", SQL_NTS, "PWD=****;A=2;"},
        {"DSN=a;;Pwd=secret;", -9, "DSN=a;PWD=****;"},
        {std::string("DSN=a\0PWD=secret\0\0", 19), 19, "DSN=a;PWD=****;"},
        // Only the given bytes are read.
        {std::string("DSN=a\0PWD=secret", 16), 6, "DSN=a;"},
        {"A=1;B=2;PWD=secret", 5, "A=1;B;"},
        {"A=1", 0, ""},
        // Read as the connect reads it: the list items joined by ";".
        {std::string("DSN=x\0UID=u;PWD=secret\0", 23), 23, "DSN=x;UID=u;PWD=****;"},
        {"DSN=a;PWD={se;cret}};x};UID=b", SQL_NTS, "DSN=a;PWD=****;UID=b;"},
        {"PWD={secret;UID=b", SQL_NTS, "PWD=****;"},
    };
    for (const TextCase& c : cases) {
        const std::string masked = maskConnectionString(c.text.data(), c.length);
        EXPECT_EQ(masked, c.expected) << PrintToString(c.text) << " length " << c.length;
        // Whatever the form or cut, the password text itself must never appear in the masked
        // output.
        EXPECT_EQ(masked.find("secret"), std::string::npos) << PrintToString(c.text);
        // The wide mask takes no length, so only terminated cases can be run through it.
        if (c.length == SQL_NTS) {
            EXPECT_EQ(maskConnectionStringW(widenAscii(c.text).c_str()), c.expected) << c.text;
        }
    }
    EXPECT_EQ(maskConnectionString(static_cast<const char*>(nullptr), SQL_NTS), "");
    EXPECT_EQ(maskConnectionStringW(nullptr), "");
}

// The first value of a repeated key wins ("A=1;A=2" keeps 1). Map keys keep their case, so "DSN"
// and "dsn" are separate. A value ends at the next "=" ("K=x=y" gives "x"), and leading runs of
// "=" are skipped ("==lead=v" gives lead=v). Braced values keep ";" and "=" and turn "}}" into
// "}".
TEST(ConnectionText, ParseConnectionStringKeepsFirstValuesAndSplitsAtEquals) {
    struct Case {
        std::string text;
        SQLSMALLINT length;
        ConnectionStringMap expected;
    };
    const std::vector<Case> cases = {
        {"A=1;A=2;B;K=x=y", SQL_NTS, {{"A", "1"}, {"B", ""}, {"K", "x"}}},
        {std::string("DSN=a\0dsn=b\0\0", 13), 13, {{"DSN", "a"}, {"dsn", "b"}}},
        {"==lead=v;==;A==1", SQL_NTS, {{"lead", "v"}, {"A", "1"}}},
        {std::string("A=1\0B=2SECRET", 13), 7, {{"A", "1"}, {"B", "2"}}},
        {"A=1", 0, {}},
        {std::string("DSN=x\0UID=u;PWD=secret\0", 23),
         23,
         {{"DSN", "x"}, {"UID", "u"}, {"PWD", "secret"}}},
        {"PWD={a;b=}}c};UID=u;X={}", SQL_NTS, {{"PWD", "a;b=}c"}, {"UID", "u"}, {"X", ""}}},
    };
    for (const Case& c : cases) {
        ConnectionStringMap map;
        parseConnectionString(c.text.data(), c.length, map);
        EXPECT_EQ(map, c.expected) << PrintToString(c.text);
        ConnectionStringMap wide;
        parseConnectionStringW(widenAscii(c.text).data(), c.length, wide);
        EXPECT_EQ(wide, c.expected) << PrintToString(c.text);
    }
    // Existing entries are not overwritten: "A" keeps "kept" while "C" is added. The std::string
    // overload reads the whole string, NULs included.
    ConnectionStringMap map{{"A", "kept"}};
    parseConnectionString(std::string("A=1\0C=3\0\0", 9), map);
    EXPECT_EQ(map, (ConnectionStringMap{{"A", "kept"}, {"C", "3"}}));
}

TEST(ConnectionText, OversizeSemicolonTextIsReadUpToTheBound) {
    // 4,095 bytes are read: "K=" and 4,093 characters of the value.
    const std::string text = "K=" + std::string(5000, 'x') + ";B=2";
    ConnectionStringMap map;
    parseConnectionString(text, map);
    // The value is 4,093 characters because "K=" takes 2 of the 4,095 bytes that are read; ";B=2"
    // lies past the bound and is never seen.
    EXPECT_EQ(map, (ConnectionStringMap{{"K", std::string(4093, 'x')}}));
    EXPECT_EQ(makeConnectionString(text.c_str(), static_cast<SQLSMALLINT>(text.size() + 1)),
              "K=" + std::string(4093, 'x') + ";");
    // With "PWD=1;" in front, 6 more bytes of the bound are used, leaving 4,095 − 6 − 2 = 4,087
    // characters for K's value.
    EXPECT_EQ(maskConnectionString(("PWD=1;" + text).c_str(), SQL_NTS),
              "PWD=****;K=" + std::string(4087, 'x') + ";");
    // Widening keeps a slot for the terminator; narrowing stops at 4,095 bytes.
    EXPECT_EQ(getAttributeValue("K=" + std::string(4094, 'v'), L"K"), std::string(4093, 'v'));
    const std::wstring wide = L"K=" + std::wstring(6000, L'v');
    EXPECT_EQ(getAttributeValueW(wide.c_str(), SQL_NTS, L"K"), std::string(4093, 'v'));
}

// Only the results are fixed here: a key differing in case from the existing "dsn" updates that
// item, a new key is added, and of "A" and "a" only "A" takes the new value.
TEST(ConnectionText, SetConnectionStringValueMatchesKeysWithoutCase) {
    EXPECT_EQ(setConnectionStringValue("dsn=a;UID=b;", "DSN", "c"), "UID=b;dsn=c;");
    EXPECT_EQ(setConnectionStringValue("A=1;", "B", "2"), "A=1;B=2;");
    EXPECT_EQ(setConnectionStringValue("A=1;a=2;", "A", "3"), "A=3;a=2;");
    // A value holding ";" or braces is written in braces and reads back whole.
    const std::string written = setConnectionStringValue("A=1;", "PWD", "x;}{y");
    // Only "}" is doubled inside the braces, "{" is written as is, and the braces let
    // getAttributeValue return the value whole.
    EXPECT_EQ(written, "A=1;PWD={x;}}{y};");
    EXPECT_EQ(getAttributeValue(written, L"PWD"), "x;}{y");
}

// An item is found when it starts with the key, without case. The value is then taken from key
// length + 1 onward without checking where "=" is, so key "DSN" on "DSNTYPE=1" skips "DSNT" and
// returns "YPE=1". A braced value hides the "UID=x" inside it from the UID lookup.
TEST(ConnectionText, GetAttributeValueMatchesItemsByPrefix) {
    struct Case {
        std::string text;
        SQLSMALLINT length;
        const wchar_t* key;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"DSNTYPE=1;DSN=abc", SQL_NTS, L"DSN", "YPE=1"},
        {"uid=joe", SQL_NTS, L"UID", "joe"},
        {"A=1;;B=2;", SQL_NTS, L"b", "2"},
        {"A=1;B=2", SQL_NTS, L"C", ""},
        // An item too short to hold the key and "=" has no value.
        {"DSN;UID=x", SQL_NTS, L"DSN", ""},
        {"DSN=;UID=x", SQL_NTS, L"DSN", ""},
        {"", SQL_NTS, L"DSN", ""},
        {std::string("DSN=a\0UID=b\0\0", 13), 13, L"UID", "b"},
        {std::string("A=1\0UID=b", 9), 9, L"UID", "b"},
        {std::string("A=1\0UID=b", 9), 4, L"UID", ""},
        {"A=1;UID=b", -9, L"uid", "b"},
        {"PWD={a;UID=x}};b};UID=u", SQL_NTS, L"UID", "u"},
        {"PWD={a;UID=x}};b};UID=u", SQL_NTS, L"PWD", "a;UID=x};b"},
        {std::string("DSN=x\0UID=u;PWD=secret\0", 23), 23, L"PWD", "secret"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getAttributeValueW(widenAscii(c.text).data(), c.length, c.key), c.expected)
            << PrintToString(c.text) << " length " << c.length;
        if (c.length == SQL_NTS) {
            EXPECT_EQ(getAttributeValue(c.text, c.key), c.expected) << c.text;
        }
    }
    // A null key or a null text yields an empty string.
    EXPECT_EQ(getAttributeValue("DSN=a", nullptr), "");
    EXPECT_EQ(getAttributeValueW(nullptr, SQL_NTS, L"DSN"), "");
}

// The installer's narrow text is UTF-8 in any locale of the host's.
TEST(ConnectionText, WideConversionsAreUtf8AndStopAtWhatIsNoCharacter) {
    // The bytes after "caf" are the UTF-8 encoding of é; running under both the "C" and "C.UTF-8"
    // locales shows the conversion does not depend on LC_CTYPE.
    const std::string text = "DSN=caf\xc3\xa9;X=1";
    for (const char* name : {"C", "C.UTF-8"}) {
        LocaleGuard locale(name);
        EXPECT_EQ(getAttributeValue(text, L"DSN"), "caf\xc3\xa9") << name;
        EXPECT_EQ(getAttributeValueW(L"DSN=caf\u00e9", SQL_NTS, L"DSN"), "caf\xc3\xa9") << name;
        EXPECT_EQ(makeConnectionStringW(L"A=\u00e9;B=1", SQL_NTS), "A=\xc3\xa9;B=1") << name;
    }
    // 0xD800 is a lone UTF-16 high surrogate, which is not a character; conversion stops there, so
    // only "a" before it is returned.
    const SQLWCHAR broken[] = {'D', 'S', 'N', '=', 'a', 0xD800, 'b', 0};
    EXPECT_EQ(getAttributeValueW(broken, SQL_NTS, L"DSN"), "a");
}

// selectDsnConfigMode chooses system when a system DSN of that name exists (so also when both
// exist) and user otherwise, including when neither exists. It leaves the installer in the chosen
// mode, as do getDsnValue and getDsnValues.
TEST(ConnectionText, DsnScopeIsChosenAndLeftSet) {
    struct Case {
        const char* name;
        bool inUser;
        bool inSystem;
        UWORD mode;
        std::string marker;
    };
    const std::vector<Case> cases = {
        {"system only", false, true, ODBC_SYSTEM_DSN, "system"},
        {"user only", true, false, ODBC_USER_DSN, "user"},
        {"both", true, true, ODBC_SYSTEM_DSN, "system"},
        {"neither", false, false, ODBC_USER_DSN, ""},
    };
    auto& installer = InstallerFacade::instance();
    for (const Case& c : cases) {
        OdbcSandbox sandbox;
        if (c.inUser) {
            sandbox.addDsn("Sales", "TestDriver", {{"Marker", "user"}}, Scope::User);
        }
        if (c.inSystem) {
            sandbox.addDsn("Sales", "TestDriver", {{"Marker", "system"}}, Scope::System);
        }
        // Resetting to both-mode before each call makes the mode read afterwards the one that call
        // left behind.
        installer.setConfigMode(ODBC_BOTH_DSN);
        EXPECT_EQ(selectDsnConfigMode("Sales"), c.mode) << c.name;
        EXPECT_EQ(currentConfigMode(), c.mode) << c.name;

        installer.setConfigMode(ODBC_BOTH_DSN);
        EXPECT_EQ(getDsnValue("Sales", L"Marker"), c.marker) << c.name;
        EXPECT_EQ(currentConfigMode(), c.mode) << c.name;
        EXPECT_EQ(getDsnValue("Sales", L"Absent"), "") << c.name;
        EXPECT_EQ(currentConfigMode(), c.mode) << c.name;

        // The one-pass read answers what the single reads answer, a key
        // written in another case included.
        const SQLWCHAR* keys[] = {L"Marker", L"MARKER", L"Absent", nullptr};
        // The range-for also visits the null entry, whose single read gives an empty string, so
        // single holds one entry per array element.
        std::vector<std::string> single;
        for (const SQLWCHAR* key : keys) {
            single.push_back(getDsnValue("Sales", key));
        }
        installer.setConfigMode(ODBC_BOTH_DSN);
        EXPECT_EQ(getDsnValues("Sales", keys), single) << c.name;
        EXPECT_EQ(currentConfigMode(), c.mode) << c.name;

        // The wide read takes the mode it finds and keeps it.
        installer.setConfigMode(ODBC_USER_DSN);
        EXPECT_EQ(getDsnValueW(L"Sales", L"Marker"), c.inUser ? "user" : "") << c.name;
        EXPECT_EQ(currentConfigMode(), ODBC_USER_DSN) << c.name;
    }
}

TEST(ConnectionText, DsnReadsNeverListNames) {
    OdbcSandbox sandbox;
    sandbox.addDsn("Sales", "TestDriver", {{"Marker", "user"}}, Scope::User);
    // A null or empty section or key would make the installer list names.
    EXPECT_EQ(getDsnValue("Sales", nullptr), "");
    EXPECT_EQ(getDsnValue("Sales", L""), "");
    EXPECT_EQ(getDsnValue("", L"Marker"), "");
    // A null name selects user mode, the same result as a name found nowhere.
    EXPECT_EQ(selectDsnConfigMode(nullptr), ODBC_USER_DSN);
    EXPECT_EQ(getDsnValueW(nullptr, L"Marker"), "");
}

}  // namespace
