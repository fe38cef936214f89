// A small ODBC application linked with iODBC's driver manager: connects
// with a connection string, tells which DBMS the driver says it is, runs
// each statement in turn and prints its result as a table (or the rows it
// changed). Stops at the first statement that fails, with status 1.
// -c: the first argument is a DSN, connected with SQLConnect; -p: each
// statement is prepared, then executed; -b VALUE: a character value bound
// to the next parameter marker of every statement; -W PIECES (-a PIECES):
// a wide (narrow) value sent at execution in pieces (see `pieces`); -w: the
// wide calls for connection string, statements, names and values (UTF-8 on
// the command line and in the output, whatever the locale); -l LOCALE: sets
// the program's locale (without it the environment's, as a C program does)
// and prints it and MB_CUR_MAX before the connect and after the last
// statement; -B: narrow results read through columns bound with SQLBindCol.
// "SQLTables(C,S,T,TYPES)" is that call, NULL a null argument.
//
// -n: each statement is passed with its length, "{NUL}" in it a NUL.
//
//   odbc_sql_client [-c] [-p] [-w] [-n] [-B] [-l LOCALE] [-b VALUE|-W PIECES|-a PIECES]...
//                   CONNECTION-STRING STATEMENT...
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The system's PostgreSQL driver keeps what it allocated for a statement it
// failed to prepare; that is its own leak, not ours. So does the C library
// with the folder list it makes of LOCPATH when it loads a locale.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:psqlodbcw.so\nleak:psqlodbca.so\nleak:__argz_add_sep\n";
}

namespace {

using Cell = std::optional<std::string>;

bool wideCalls = false;
bool boundColumns = false;

// UTF-8 and wide text through a locale of the client's own, so that the
// test sees what the driver does to the text, not what the host's locale
// does to it.
locale_t utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

std::wstring wide(const std::string& text) {
    const locale_t old = uselocale(utf8Locale());
    std::wstring out;
    // A NUL inside the text stays one.
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\0', from), text.size());
        const std::string piece = text.substr(from, end - from);
        std::wstring units(piece.size() + 1, L'\0');
        const std::size_t n = std::mbstowcs(units.data(), piece.c_str(), units.size());
        out.append(units, 0, n == static_cast<std::size_t>(-1) ? 0 : n);
        if (end < text.size()) {
            out += L'\0';
        }
        from = end + 1;
    }
    uselocale(old);
    return out;
}

std::string utf8(const std::wstring& text) {
    const locale_t old = uselocale(utf8Locale());
    std::string out(text.size() * 4 + 1, '\0');
    const std::size_t n = std::wcstombs(out.data(), text.c_str(), out.size());
    uselocale(old);
    out.resize(n == static_cast<std::size_t>(-1) ? 0 : n);
    return out;
}

SQLWCHAR* wideText(std::wstring& value) {
    return reinterpret_cast<SQLWCHAR*>(value.data());
}

void printLocale(const char* when) {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    std::printf("locale %s: %s MB_CUR_MAX %zu\n", when, name != nullptr ? name : "(null)",
                static_cast<std::size_t>(MB_CUR_MAX));
}

void printDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, message,
                                         sizeof message, &length))) {
            return;
        }
        std::printf("  [%s] %s\n", reinterpret_cast<char*>(state),
                    reinterpret_cast<char*>(message));
    }
}

SQLCHAR* text(const std::string& value) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value.c_str()));
}

std::string infoText(SQLHDBC dbc, SQLUSMALLINT item) {
    char buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, item, buffer, sizeof buffer, &length))) {
        return "?";
    }
    return buffer;
}

// The whole value of one column, read in pieces of SQL_C_CHAR or
// SQL_C_WCHAR text; nullopt when reading failed, an empty cell for NULL.
template <typename Char>
std::optional<Cell> readPieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type,
                               std::string (*toUtf8)(const std::basic_string<Char>&)) {
    std::basic_string<Char> value;
    Char piece[256];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, type, piece, sizeof piece, &indicator);
        if (rc == SQL_NO_DATA) {
            return Cell(toUtf8(value));
        }
        if (!SQL_SUCCEEDED(rc)) {
            return std::nullopt;
        }
        if (indicator == SQL_NULL_DATA) {
            return Cell();
        }
        const std::size_t room = sizeof piece - sizeof(Char);
        const std::size_t got =
            indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room
                ? room
                : static_cast<std::size_t>(indicator);
        value.append(piece, got / sizeof(Char));
        if (rc == SQL_SUCCESS) {
            return Cell(toUtf8(value));
        }
    }
}

std::optional<Cell> readCell(SQLHSTMT stmt, SQLUSMALLINT column) {
    if (wideCalls) {
        return readPieces<wchar_t>(stmt, column, SQL_C_WCHAR, utf8);
    }
    return readPieces<char>(stmt, column, SQL_C_CHAR, [](const std::string& text) { return text; });
}

void printTable(const std::vector<std::string>& names, const std::vector<std::vector<Cell>>& rows) {
    std::vector<std::size_t> widths;
    for (const std::string& name : names) {
        widths.push_back(name.size());
    }
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i] ? row[i]->size() : 4);
        }
    }
    // Cells padded to their column's width, " | " between them; the last
    // cell is not padded.
    const auto line = [&](const std::vector<Cell>& cells) {
        std::string out = "  ";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string value = cells[i] ? *cells[i] : "NULL";
            out += value;
            if (i + 1 < cells.size()) {
                out += std::string(widths[i] - value.size(), ' ') + " | ";
            }
        }
        std::printf("%s\n", out.c_str());
    };
    line(std::vector<Cell>(names.begin(), names.end()));
    std::string rule = "  ";
    for (std::size_t i = 0; i < widths.size(); ++i) {
        rule += std::string(widths[i], '-') + (i + 1 < widths.size() ? "-+-" : "");
    }
    std::printf("%s\n", rule.c_str());
    for (const auto& row : rows) {
        line(row);
    }
    std::printf("  (%zu row%s)\n", rows.size(), rows.size() == 1 ? "" : "s");
}

// Prints what a successful statement produced; false when reading failed.
bool printResult(SQLHSTMT stmt) {
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns))) {
        printDiagnostics(SQL_HANDLE_STMT, stmt);
        return false;
    }
    if (columns <= 0) {
        SQLLEN count = 0;
        SQLRowCount(stmt, &count);
        std::printf("  rows affected: %ld\n", static_cast<long>(count));
        return true;
    }
    std::vector<std::string> names;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
        SQLSMALLINT length = 0;
        if (wideCalls) {
            SQLWCHAR name[256] = {};
            SQLDescribeColW(stmt, c, name, 256, &length, nullptr, nullptr, nullptr, nullptr);
            names.push_back(utf8(reinterpret_cast<wchar_t*>(name)));
            continue;
        }
        SQLCHAR name[256] = {};
        SQLDescribeCol(stmt, c, name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr);
        names.emplace_back(reinterpret_cast<char*>(name));
    }
    // -B: narrow text read into buffers bound to the columns.
    std::vector<std::array<char, 256>> buffers(boundColumns ? columns : 0);
    std::vector<SQLLEN> indicators(buffers.size());
    for (std::size_t c = 0; c < buffers.size(); ++c) {
        SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buffers[c].data(),
                   static_cast<SQLLEN>(buffers[c].size()), &indicators[c]);
    }
    std::vector<std::vector<Cell>> rows;
    SQLRETURN rc = SQL_SUCCESS;
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        std::vector<Cell> row;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
            const std::optional<Cell> cell = !boundColumns ? readCell(stmt, c)
                                             : indicators[c - 1] == SQL_NULL_DATA
                                                 ? Cell()
                                                 : Cell(std::string(buffers[c - 1].data()));
            if (!cell) {
                printDiagnostics(SQL_HANDLE_STMT, stmt);
                return false;
            }
            row.push_back(*cell);
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQL_NO_DATA) {
        printDiagnostics(SQL_HANDLE_STMT, stmt);
        return false;
    }
    printTable(names, rows);
    return true;
}

struct Parameter {
    char kind;  // 'b' bound text, 'W' or 'a' data at execution
    std::string value;
};

struct Options {
    bool sqlConnect = false;
    bool prepared = false;
    // -n: each statement passed with its length, "{NUL}" in it a NUL.
    bool withLength = false;
    std::vector<Parameter> values;
};

// Each piece's bytes, zeros behind them, and its length: "6,10:VALUE"
// cuts the value's bytes so, "n4" is 4 bytes sent with SQL_NTS.
std::vector<std::pair<std::string, SQLLEN>> pieces(const Parameter& p) {
    const std::size_t colon = p.value.find(':');
    std::string all = p.value.substr(colon + 1);
    if (p.kind == 'W') {
        const std::wstring units = wide(all);
        all.assign(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
    }
    std::vector<std::pair<std::string, SQLLEN>> out;
    std::istringstream sizes(p.value.substr(0, colon));
    for (std::string item; std::getline(sizes, item, ',');) {
        const std::size_t size = std::stoul(item.substr(item[0] == 'n'));
        out.emplace_back(all.substr(0, size) + std::string(sizeof(wchar_t), '\0'),
                         item[0] == 'n' ? SQL_NTS : static_cast<SQLLEN>(size));
        all.erase(0, size);
    }
    return out;
}

SQLRETURN sendAtExecution(SQLHSTMT stmt, SQLRETURN rc, const Options& options) {
    SQLPOINTER token = nullptr;
    while (rc == SQL_NEED_DATA && (rc = SQLParamData(stmt, &token)) == SQL_NEED_DATA) {
        for (auto& [bytes, length] :
             pieces(options.values[reinterpret_cast<std::uintptr_t>(token) - 1])) {
            if (!SQL_SUCCEEDED(rc = SQLPutData(stmt, bytes.data(), length))) {
                return rc;
            }
        }
        rc = SQL_NEED_DATA;
    }
    return rc;
}

SQLRETURN tables(SQLHSTMT stmt, const std::string& list) {
    std::vector<std::string> a(4);
    std::istringstream in(list);
    for (std::string& item : a) {
        std::getline(in, item, ',');
    }
    const auto at = [&](int i) { return a[i] == "NULL" ? nullptr : text(a[i]); };
    return SQLTables(stmt, at(0), SQL_NTS, at(1), SQL_NTS, at(2), SQL_NTS, at(3), SQL_NTS);
}

SQLRETURN run(SQLHSTMT stmt, const std::string& sql, const Options& options) {
    if (sql.rfind("SQLTables(", 0) == 0) {
        return tables(stmt, sql.substr(10, sql.size() - 11));
    }
    std::vector<SQLLEN> indicators(options.values.size(), SQL_NTS);
    for (std::size_t i = 0; i < options.values.size(); ++i) {
        const std::string& value = options.values[i].value;
        const bool atExecution = options.values[i].kind != 'b';
        indicators[i] = atExecution ? SQL_DATA_AT_EXEC : SQL_NTS;
        const SQLRETURN rc = SQLBindParameter(
            stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
            options.values[i].kind == 'W' ? SQL_C_WCHAR : SQL_C_CHAR, SQL_VARCHAR, value.size() + 1,
            0, atExecution ? reinterpret_cast<SQLPOINTER>(i + 1) : text(value),
            static_cast<SQLLEN>(value.size() + 1), &indicators[i]);
        if (!SQL_SUCCEEDED(rc)) {
            return rc;
        }
    }
    std::wstring wideSql = wideCalls ? wide(sql) : std::wstring();
    const auto length = static_cast<SQLINTEGER>(wideCalls ? wideSql.size() : sql.size());
    const SQLINTEGER given = options.withLength ? length : SQL_NTS;
    if (!options.prepared) {
        const SQLRETURN rc = wideCalls ? SQLExecDirectW(stmt, wideText(wideSql), given)
                                       : SQLExecDirect(stmt, text(sql), given);
        return sendAtExecution(stmt, rc, options);
    }
    const SQLRETURN rc = wideCalls ? SQLPrepareW(stmt, wideText(wideSql), given)
                                   : SQLPrepare(stmt, text(sql), given);
    return SQL_SUCCEEDED(rc) ? sendAtExecution(stmt, SQLExecute(stmt), options) : rc;
}

bool runStatement(SQLHDBC dbc, const std::string& sql, const Options& options) {
    std::printf("\nmysql> %s\n", sql.c_str());
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        printDiagnostics(SQL_HANDLE_DBC, dbc);
        return false;
    }
    const SQLRETURN rc = run(stmt, sql, options);
    bool ok = SQL_SUCCEEDED(rc);
    if (!ok) {
        std::printf("  failed (rc=%d)\n", static_cast<int>(rc));
        printDiagnostics(SQL_HANDLE_STMT, stmt);
    } else {
        ok = printResult(stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

SQLRETURN connect(SQLHDBC dbc, const std::string& target, bool sqlConnect) {
    SQLSMALLINT length = 0;
    if (wideCalls) {
        std::wstring name = wide(target);
        SQLWCHAR out[1024] = {};
        return sqlConnect ? SQLConnectW(dbc, wideText(name), SQL_NTS, nullptr, 0, nullptr, 0)
                          : SQLDriverConnectW(dbc, nullptr, wideText(name), SQL_NTS, out, 1024,
                                              &length, SQL_DRIVER_NOPROMPT);
    }
    SQLCHAR out[1024] = {};
    return sqlConnect ? SQLConnect(dbc, text(target), SQL_NTS, nullptr, 0, nullptr, 0)
                      : SQLDriverConnect(dbc, nullptr, text(target), SQL_NTS, out, sizeof out,
                                         &length, SQL_DRIVER_NOPROMPT);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const char* locale = nullptr;
    for (int option = 0; (option = getopt(argc, argv, "+cpwnBl:b:W:a:")) != -1;) {
        if (option == 'b' || option == 'W' || option == 'a') {
            options.values.push_back({static_cast<char>(option), optarg});
        }
        if (option == 'l') {
            locale = optarg;
        }
        wideCalls = wideCalls || option == 'w';
        boundColumns = boundColumns || option == 'B';
        options.sqlConnect = options.sqlConnect || option == 'c';
        options.prepared = options.prepared || option == 'p';
        options.withLength = options.withLength || option == 'n';
    }
    argv += optind - 1;
    argc -= optind - 1;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: odbc_sql_client [-c] [-p] [-w] [-n] [-B] [-l LOCALE] "
                     "[-b VALUE|-W PIECES|-a PIECES]... "
                     "CONNECTION-STRING STATEMENT...\n");
        return 2;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
        !SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        std::fprintf(stderr, "cannot allocate ODBC handles\n");
        return 1;
    }
    // As a C program does: the environment's locale unless told otherwise,
    // so that the driver manager converts non-ASCII text by it.
    std::setlocale(LC_ALL, locale != nullptr ? locale : "");
    if (locale != nullptr) {
        printLocale("before");
    }
    int status = 0;
    const SQLRETURN rc = connect(dbc, argv[1], options.sqlConnect);
    if (!SQL_SUCCEEDED(rc)) {
        std::printf("connect failed (rc=%d)\n", static_cast<int>(rc));
        printDiagnostics(SQL_HANDLE_DBC, dbc);
        status = 1;
    } else {
        std::printf("connected: the driver %s presents %s %s\n",
                    infoText(dbc, SQL_DRIVER_NAME).c_str(), infoText(dbc, SQL_DBMS_NAME).c_str(),
                    infoText(dbc, SQL_DBMS_VER).c_str());
        for (int i = 2; i < argc && status == 0; ++i) {
            std::string statement = argv[i];
            for (std::size_t at = 0;
                 options.withLength && (at = statement.find("{NUL}", at)) != std::string::npos;) {
                statement.replace(at, 5, 1, '\0');
            }
            if (!runStatement(dbc, statement, options)) {
                status = 1;
            }
        }
        SQLDisconnect(dbc);
    }
    if (locale != nullptr) {
        printLocale("after");
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return status;
}
