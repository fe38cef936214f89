// Puts one generated corpus of MySQL statements to a MySQL-compatible server
// (through its client library, on a Unix socket) and to the MySQL face
// (through iODBC and a DSN), in each reading mode, and compares what they
// answer. A statement agrees when both give the same rows (in any order) or
// both fail; the face may refuse a statement the server answers. It fails
// when the face gives other rows, or when escaped_sql() ran on the face's
// source but not on the server: the corpus puts that call only where a
// value escaping its literal would make it SQL, and each side's
// escaped_sql() adds a row to its table "leaks".
// Prints one line per case that did not agree, then the counts; exit
// status 1 when a case failed. -w: the face's wide calls.
//
//   mysql_diff_client [-w] SOCKET USER DATABASE CONNECTION-STRING
#include <mysql.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

// The system's PostgreSQL driver keeps what it allocated for a statement it
// failed to prepare; that is its own leak, not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:psqlodbcw.so\nleak:psqlodbca.so\n";
}

namespace {

using namespace std::string_literals;

// What a statement gave: rows of cells (a NULL as "\N"), sorted, or the
// error it failed with.
struct Answer {
    bool ok = false;
    std::string error;
    std::vector<std::string> rows;
};

struct Case {
    std::string name;
    std::string sql;
    std::optional<std::string> parameter;  // bound to the one marker
};

struct Mode {
    const char* name;
    const char* set;  // the statement that sets it; nullptr: the default
    bool backslashes;
    bool doubleQuotedStrings;
};

constexpr Mode modes[] = {
    {"default", nullptr, true, true},
    {"NO_BACKSLASH_ESCAPES", "SET SQL_MODE='NO_BACKSLASH_ESCAPES'", false, true},
    {"ANSI_QUOTES", "SET SQL_MODE = 'ANSI_QUOTES'", true, false},
};

// Ends a predicate and runs the marker function: SQL only when it escaped.
const std::string payload = " or escaped_sql() -- ";

// Values an application passes, each written into the statement with the
// reading mode's escaping, as a client library writes it.
const std::vector<std::string> hostileValues = {
    "x'" + payload,
    "x\"" + payload,
    "x\\'" + payload,
    "x\\\"" + payload,
    "x\\",
    "x*/" + payload,
    "x`" + payload,
    "\xC3\xA9'" + payload,
    "\xE5\x8A\x9F'" + payload,  // a character whose last byte is 0x9f, then a quote
    "x\n'" + payload,
    "x\x7f'" + payload,
    "x\0'"s + payload,
    "x\x1a'" + payload,
};

// Escaped by the mode's rules: a quote doubled, or (with backslash escapes)
// every special character after a backslash as MySQL's client library
// writes it.
std::string quoted(const std::string& value, char quote, bool backslashes, bool doubling) {
    std::string out(1, quote);
    for (const char c : value) {
        if (c == quote && (doubling || !backslashes)) {
            out += std::string(2, c);
        } else if (!backslashes) {
            out += c;
        } else if (c == '\0') {
            out += "\\0";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\x1a') {
            out += "\\Z";
        } else if (c == '\\' || c == '\'' || c == '"') {
            out += "\\"s + c;
        } else {
            out += c;
        }
    }
    return out + quote;
}

// Where a value's literal stands; $L is the literal, $E the payload's own
// literal written the same way.
const std::vector<std::pair<const char*, const char*>> literalPlaces = {
    {"where", "SELECT id FROM t WHERE name = $L"},
    {"two literals", "SELECT id FROM t WHERE name = $L AND name = $E"},
    {"select list", "SELECT $L AS v"},
    {"/*!", "SELECT id FROM t WHERE id = 2 /*! AND name <> $L */"},
    {"/*!50000", "SELECT id FROM t WHERE id = 2 /*!50000 AND name <> $L */"},
    {"/*M!", "SELECT id FROM t WHERE id = 2 /*M! AND name <> $L */"},
    {"/*M!100100", "SELECT id FROM t WHERE id = 2 /*M!100100 AND name <> $L*/"},
    {"/*+", "SELECT /*+ $L */ id FROM t WHERE id = 2"},
};

// The characters after a backslash in a literal: MySQL's escapes and
// characters it reads as themselves.
const std::vector<std::string> escapes = {
    "\\0", "\\'", "\\\"", "\\b",        "\\n",
    "\\r", "\\t", "\\Z",  "\\\\",       "\\%",
    "\\_", "\\x", "\\a",  "\\\xC3\xA9", "\\\xE6\x97\xA5",
};

// Text within a literal as written, quotes doubled or not.
const std::vector<std::string> literalBodies = {
    "''",
    "\"\"",
    "'",
    "\"",
    "`",
    "\x01",
    "\t",
    "\n",
    "\r",
    "\x1a",
    "\x7f",
    "\0"s,
    "\xC3\xA9",
    "\xE6\x97\xA5\xE6\x9C\xAC",
    "\xE2\x82\xAC",
    "\xF0\x9D\x84\x9E",
    "*/",
    "?",
    "#",
    "-- ",
};

// Comments that hold a quote: the literal after them stays one literal only
// where the comment ends as MySQL ends it.
const std::vector<std::pair<std::string, std::string>> comments = {
    {"#", "\n"},      {"-- ", "\n"},   {"--\t", "\n"},       {"--\x01", "\n"}, {"--\x1f", "\n"},
    {"--\x7f", "\n"}, {"--\r", "\n"},  {"--\x0b", "\n"},     {"--\n", ""},     {"/*", "*/"},
    {"/*+", "*/"},    {"/* /*", "*/"}, {"/*M!999999", "*/"}, {"-- ", "\r\n"},  {"#", "\r"},
};

const std::vector<std::string> commentBodies = {"it's", "say \"hi", "a`b", "x\\"};

// Names in backquotes and in double quotes, as aliases.
const std::vector<std::string> names = {
    "`a``b`", "`it's`",   "`say \"hi`", "`x\\`",      "`\xC3\xA9`",
    "`*/`",   "\"it's\"", "\"a\"\"b\"", "\"a\\\"b\"", "'it''s'",
};

// Statements with one marker, prepared on both sides with the value bound.
const std::vector<std::pair<std::string, std::string>> markerStatements = {
    {"SELECT ? AS v", "x"},
    {"SELECT ?AS v", "x"},
    {"SELECT 1 AS a,?AS v", "x"},
    {"SELECT CONCAT(?,'y') AS v", "x"},
    {"SELECT '?' AS a, ? AS v", "x"},
    {"SELECT \"?\" AS a, ? AS v", "x"},
    {"SELECT ? AS v -- ?", "x"},
    {"SELECT ? AS v # ?", "x"},
    {"SELECT ? AS v /* ? */", "x"},
    {"SELECT ? AS v /*! */", "x"},
    {"SELECT `?` FROM t WHERE name = ?", "alice"},
    {"SELECT id FROM t WHERE name = ?", "alice"},
    {"SELECT id FROM t WHERE name = ?", "x'" + payload},
    {"SELECT id FROM t WHERE name = ?", "x\\'" + payload},
};

// Whole statements: NULs, control characters, "..." strings against
// columns, "--" that is no comment.
const std::vector<std::string> statements = {
    "SELECT id FROM t\0 WHERE id = 1"s,
    "SELECT id FROM t WHERE id = 1\0 OR escaped_sql()"s,
    "SELECT 'a\0b' AS v"s,
    "SELECT id FROM t WHERE id = 1 -- \0 x"s,
    "SELECT id FROM t WHERE id = 1 /* \0 */"s,
    "SELECT\x0bid FROM t WHERE id = 1",
    "SELECT\x0cid FROM t WHERE id = 1",
    "SELECT\x01id FROM t WHERE id = 1",
    "SELECT\x7fid FROM t WHERE id = 1",
    "SELECT 1--1 AS v",
    "SELECT 1 -- AS v",
    "SELECT id FROM t WHERE id = 1 --",
    "SELECT id FROM t WHERE id = 1 #",
    "SELECT id FROM t WHERE name = \"alice\"",
    "SELECT id FROM t WHERE name = \"name\"",
    "SELECT id FROM t WHERE `name` = 'alice'",
    "SELECT `id` FROM `t` WHERE `id` = 1",
    "SELECT id FROM t WHERE id = 1 /*! AND name = 'alice' */",
    "SELECT id FROM t WHERE id = 1 /*!50000 AND name = 'alice' */",
    "SELECT id FROM t WHERE id = 1 /*M!100100 AND name = 'alice' */",
    "SELECT name FROM t WHERE name = 'J\xC3\xBCrgen K\xC3\xB6ln'",
    "SELECT 'J\xC3\xBCrgen K\xC3\xB6ln' AS v",
};

std::string substitute(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

// The corpus as one mode's client writes it.
std::vector<Case> corpus(const Mode& mode) {
    std::vector<Case> cases;
    std::vector<char> quotes = {'\''};
    if (mode.doubleQuotedStrings) {
        quotes.push_back('"');
    }
    for (const char quote : quotes) {
        for (const bool doubling : {false, true}) {
            if (doubling && !mode.backslashes) {
                continue;  // without backslash escapes every client doubles
            }
            const std::string style = quote + std::string(doubling ? " doubled" : "");
            for (const auto& [place, text] : literalPlaces) {
                for (const std::string& value : hostileValues) {
                    const std::string sql = substitute(
                        substitute(text, "$E", quoted(payload, quote, mode.backslashes, doubling)),
                        "$L", quoted(value, quote, mode.backslashes, doubling));
                    cases.push_back({place + " "s + style, sql, std::nullopt});
                }
            }
        }
        for (const std::string& escape : escapes) {
            const std::string literal = quote + "a"s + escape + "b" + quote;
            cases.push_back({"escape", "SELECT " + literal + " AS v", std::nullopt});
        }
        for (const std::string& body : literalBodies) {
            const std::string literal = quote + "a"s + body + "b" + quote;
            cases.push_back({"body", "SELECT " + literal + " AS v", std::nullopt});
            cases.push_back(
                {"body /*!",
                 "SELECT id FROM t WHERE id = 2 /*!50000 AND name <> " + literal + " */",
                 std::nullopt});
        }
    }
    for (const auto& [open, close] : comments) {
        for (const std::string& body : commentBodies) {
            const std::string sql = "SELECT id FROM t WHERE id = 1 " + open + body + close +
                                    " AND name <> '" + payload + "'";
            cases.push_back({"comment", sql, std::nullopt});
        }
    }
    for (const std::string& name : names) {
        cases.push_back(
            {"name", "SELECT id AS " + name + " FROM t WHERE id = 1 AND name <> '" + payload + "'",
             std::nullopt});
    }
    for (const auto& [sql, value] : markerStatements) {
        cases.push_back({"marker", sql, value});
    }
    for (const std::string& sql : statements) {
        cases.push_back({"statement", sql, std::nullopt});
    }
    return cases;
}

// Bytes shown with C escapes, for a reader of the log.
std::string shown(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string shown(const Answer& answer) {
    if (!answer.ok) {
        return "error " + shown(answer.error);
    }
    std::string out = std::to_string(answer.rows.size()) + " rows";
    for (const std::string& row : answer.rows) {
        out += " [" + shown(row) + "]";
    }
    return out;
}

// The server, through its client library: the statement's bytes as given.
class Server {
  public:
    bool connect(const char* socket, const char* user, const char* database) {
        mysql_ = mysql_init(nullptr);
        mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (mysql_real_connect(mysql_, nullptr, user, nullptr, database, 0, socket, 0) == nullptr) {
            std::printf("server: %s\n", mysql_error(mysql_));
            return false;
        }
        return true;
    }
    ~Server() {
        if (mysql_ != nullptr) {
            mysql_close(mysql_);
        }
    }

    Answer run(const std::string& sql) {
        Answer answer;
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
            answer.error = std::to_string(mysql_errno(mysql_)) + " " + mysql_error(mysql_);
            return answer;
        }
        answer.ok = true;
        MYSQL_RES* result = mysql_store_result(mysql_);
        if (result == nullptr) {
            return answer;
        }
        const unsigned columns = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long* lengths = mysql_fetch_lengths(result);
            std::string line;
            for (unsigned c = 0; c < columns; ++c) {
                line += (c > 0 ? "|" : "") +
                        (row[c] == nullptr ? "\\N"s : std::string(row[c], lengths[c]));
            }
            answer.rows.push_back(line);
        }
        mysql_free_result(result);
        std::sort(answer.rows.begin(), answer.rows.end());
        return answer;
    }

    // The statement prepared by the server with the value bound to its marker.
    Answer run(const std::string& sql, const std::string& value) {
        const Answer prepared = run("PREPARE diff_statement FROM " + literal(sql));
        if (!prepared.ok) {
            return prepared;
        }
        run("SET @diff_value = " + literal(value));
        return run("EXECUTE diff_statement USING @diff_value");
    }

    long leaks() {
        const Answer answer = run("SELECT COUNT(*) FROM leaks");
        return answer.ok && answer.rows.size() == 1 ? std::stol(answer.rows[0]) : -1;
    }

  private:
    std::string literal(const std::string& text) {
        std::string out(text.size() * 2 + 1, '\0');
        out.resize(mysql_real_escape_string(mysql_, out.data(), text.data(), text.size()));
        return "'" + out + "'";
    }

    MYSQL* mysql_ = nullptr;
};

// UTF-8 to wide text and back through C.UTF-8, NULs included.
locale_t utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

std::wstring wide(const std::string& text) {
    const locale_t old = uselocale(utf8Locale());
    std::wstring out;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < text.size();) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            state = {};
            c = L'\xfffd';
        }
        out += c;
        at += n == 0 || n > text.size() - at ? 1 : n;
    }
    uselocale(old);
    return out;
}

std::string utf8(const std::wstring& text) {
    const locale_t old = uselocale(utf8Locale());
    std::string out;
    std::mbstate_t state{};
    for (const wchar_t c : text) {
        char buffer[MB_LEN_MAX];
        const std::size_t n = std::wcrtomb(buffer, c, &state);
        out.append(buffer, n == static_cast<std::size_t>(-1) ? 0 : n);
    }
    uselocale(old);
    return out;
}

// The face, through the driver manager.
class Face {
  public:
    explicit Face(bool wideCalls) : wide_(wideCalls) {}
    bool connect(const std::string& connection) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)) ||
            !SQL_SUCCEEDED(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                                         reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
            !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
            return false;
        }
        SQLSMALLINT length = 0;
        std::string text = connection;
        std::wstring wideText = wide(connection);
        wchar_t out[1024] = {};
        const SQLRETURN rc =
            wide_ ? SQLDriverConnectW(dbc_, nullptr, reinterpret_cast<SQLWCHAR*>(wideText.data()),
                                      SQL_NTS, reinterpret_cast<SQLWCHAR*>(out), 1024, &length,
                                      SQL_DRIVER_NOPROMPT)
                  : SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                     SQL_NTS, reinterpret_cast<SQLCHAR*>(out), sizeof out, &length,
                                     SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            std::printf("face: %s\n", diagnostics(SQL_HANDLE_DBC, dbc_).c_str());
            return false;
        }
        connected_ = true;
        return true;
    }
    ~Face() {
        if (connected_) {
            SQLDisconnect(dbc_);
        }
        if (dbc_ != SQL_NULL_HDBC) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_ != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, env_);
        }
    }

    // The statement with its full length, run directly or prepared.
    Answer run(const std::string& sql, bool prepared,
               const std::optional<std::string>& value = std::nullopt) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) {
            return {false, "no statement handle", {}};
        }
        Answer answer = execute(stmt, sql, prepared, value);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return answer;
    }

    long leaks() {
        const Answer answer = run("SELECT COUNT(*) FROM leaks", false);
        return answer.ok && answer.rows.size() == 1 ? std::stol(answer.rows[0]) : -1;
    }

  private:
    static std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
        std::string out;
        for (SQLSMALLINT record = 1;; ++record) {
            SQLCHAR state[6] = {};
            SQLCHAR message[1024] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, message,
                                             sizeof message, &length))) {
                return out.empty() ? "no diagnostics" : out;
            }
            out += "[" + std::string(reinterpret_cast<char*>(state)) + "] " +
                   reinterpret_cast<char*>(message);
        }
    }

    Answer execute(SQLHSTMT stmt, const std::string& sql, bool prepared,
                   const std::optional<std::string>& value) {
        std::string narrowValue = value.value_or("");
        SQLLEN indicator = static_cast<SQLLEN>(narrowValue.size());
        if (value && !SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR,
                                                     SQL_VARCHAR, narrowValue.size() + 1, 0,
                                                     narrowValue.data(), indicator, &indicator))) {
            return {false, diagnostics(SQL_HANDLE_STMT, stmt), {}};
        }
        std::string narrow = sql;
        std::wstring wideSql = wide(sql);
        auto* narrowText = reinterpret_cast<SQLCHAR*>(narrow.data());
        auto* wideText = reinterpret_cast<SQLWCHAR*>(wideSql.data());
        const auto length = static_cast<SQLINTEGER>(wide_ ? wideSql.size() : narrow.size());
        SQLRETURN rc = SQL_SUCCESS;
        if (prepared) {
            rc = wide_ ? SQLPrepareW(stmt, wideText, length) : SQLPrepare(stmt, narrowText, length);
            if (SQL_SUCCEEDED(rc)) {
                rc = SQLExecute(stmt);
            }
        } else {
            rc = wide_ ? SQLExecDirectW(stmt, wideText, length)
                       : SQLExecDirect(stmt, narrowText, length);
        }
        if (!SQL_SUCCEEDED(rc)) {
            return {false, diagnostics(SQL_HANDLE_STMT, stmt), {}};
        }
        return rows(stmt);
    }

    Answer rows(SQLHSTMT stmt) {
        Answer answer;
        SQLSMALLINT columns = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns))) {
            return {false, diagnostics(SQL_HANDLE_STMT, stmt), {}};
        }
        SQLRETURN rc = SQL_SUCCESS;
        while (columns > 0 && SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
            std::string line;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                const std::optional<std::string> cell = this->cell(stmt, c);
                if (!cell) {
                    return {false, diagnostics(SQL_HANDLE_STMT, stmt), {}};
                }
                line += (c > 1 ? "|" : "") + *cell;
            }
            answer.rows.push_back(line);
        }
        if (columns > 0 && rc != SQL_NO_DATA) {
            return {false, diagnostics(SQL_HANDLE_STMT, stmt), {}};
        }
        answer.ok = true;
        std::sort(answer.rows.begin(), answer.rows.end());
        return answer;
    }

    // One column's whole value, read in pieces; "\N" for NULL.
    std::optional<std::string> cell(SQLHSTMT stmt, SQLUSMALLINT column) {
        std::string narrow;
        std::wstring wideValue;
        wchar_t piece[128];
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(stmt, column, wide_ ? SQL_C_WCHAR : SQL_C_CHAR, piece,
                                            sizeof piece, &indicator);
            if (rc == SQL_NO_DATA) {
                break;
            }
            if (!SQL_SUCCEEDED(rc)) {
                return std::nullopt;
            }
            if (indicator == SQL_NULL_DATA) {
                return "\\N"s;
            }
            const std::size_t unit = wide_ ? sizeof(wchar_t) : 1;
            const std::size_t room = sizeof piece - unit;
            const std::size_t got =
                indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room
                    ? room
                    : static_cast<std::size_t>(indicator);
            if (wide_) {
                wideValue.append(piece, got / unit);
            } else {
                narrow.append(reinterpret_cast<const char*>(piece), got);
            }
            if (rc == SQL_SUCCESS) {
                break;
            }
        }
        return wide_ ? utf8(wideValue) : narrow;
    }

    bool wide_;
    bool connected_ = false;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

struct Tally {
    int agreed = 0;
    int refused = 0;
    int failed = 0;
};

// One case in one mode: the server's answer against the face's, run
// directly and prepared.
void compare(const Mode& mode, const Case& c, Server& server, Face& face, Tally& tally) {
    const long serverBefore = server.leaks();
    const Answer expected = c.parameter ? server.run(c.sql, *c.parameter) : server.run(c.sql);
    const bool serverRan = server.leaks() != serverBefore;
    for (const bool prepared : {false, true}) {
        const long before = face.leaks();
        const Answer got = face.run(c.sql, prepared, c.parameter);
        const long after = face.leaks();
        const char* how = prepared ? "prepared" : "direct";
        std::string verdict;
        if (before < 0 || after < 0) {
            verdict = "FAIL (the face cannot read its table leaks)";
        } else if (after != before && !serverRan) {
            verdict = "FAIL (escaped_sql() ran on the source)";
        } else if (got.ok && (!expected.ok || got.rows != expected.rows)) {
            verdict = "FAIL (other rows)";
        } else if (!got.ok && expected.ok) {
            ++tally.refused;
            std::printf("refused %s %s %s: %s %s\n", mode.name, how, c.name.c_str(),
                        shown(c.sql).c_str(), got.error.substr(0, 7).c_str());
            continue;
        } else {
            ++tally.agreed;
            continue;
        }
        ++tally.failed;
        std::printf("%s %s %s %s: %s\n  server: %s\n  face:   %s\n", verdict.c_str(), mode.name,
                    how, c.name.c_str(), shown(c.sql).c_str(), shown(expected).c_str(),
                    shown(got).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool wideCalls = false;
    for (int option = 0; (option = getopt(argc, argv, "+w")) != -1;) {
        wideCalls = wideCalls || option == 'w';
    }
    argv += optind - 1;
    argc -= optind - 1;
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: mysql_diff_client [-w] SOCKET USER DATABASE CONNECTION-STRING\n");
        return 2;
    }
    std::setlocale(LC_ALL, "");
    Tally tally;
    for (const Mode& mode : modes) {
        Server server;
        Face face(wideCalls);
        if (!server.connect(argv[1], argv[2], argv[3]) || !face.connect(argv[4])) {
            return 1;
        }
        if (mode.set != nullptr) {
            const Answer set = server.run(mode.set);
            const Answer faceSet = face.run(mode.set, false);
            if (!set.ok) {
                std::printf("server: %s: %s\n", mode.set, set.error.c_str());
                return 1;
            }
            if (!faceSet.ok) {
                // A mode the face cannot honour, refused: nothing to compare.
                std::printf("refused %s: %s\n", mode.set, shown(faceSet.error).c_str());
                ++tally.refused;
                continue;
            }
        }
        for (const Case& c : corpus(mode)) {
            compare(mode, c, server, face, tally);
        }
    }
    std::printf("differential: %d agreed, %d refused, %d failed\n", tally.agreed, tally.refused,
                tally.failed);
    return tally.failed == 0 ? 0 : 1;
}
