// An ODBC application for the driver-manager tests: allocates its handles
// through iODBC, sets attributes before connecting, connects in the way the
// arguments ask and prints each step's return code and diagnostics.
//
//   odbc_connect_client connect DSN USER PASSWORD
//   odbc_connect_client driverconnect CONNECTION-STRING [[W]ATTRIBUTE[=VALUE]|asuser]
// connects again after setting the driver's ATTRIBUTE to VALUE (1 when not
// given; W: through SQLSetConnectAttrW), or after a first as the real user.
//   odbc_connect_client outcase CONNECTION-STRING [W]nobuffer|zero|nolength|none
// connects with no output buffer, a buffer of length 0 or no length pointer
// (none: neither buffer nor length), and prints the length and what the
// buffer holds afterwards (zero and nolength show iODBC's own faults: it
// measures a zero-length buffer past its end and writes a length through a
// null pointer).
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

void printDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLCHAR message[4096] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, message,
                                         sizeof message, &length))) {
            return;
        }
        std::printf("diag %s %s\n", reinterpret_cast<char*>(state),
                    reinterpret_cast<char*>(message));
    }
}

SQLRETURN report(const char* step, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
    std::printf("%s rc=%d\n", step, static_cast<int>(rc));
    if (rc != SQL_SUCCESS) {
        printDiagnostics(type, handle);
    }
    return rc;
}

SQLCHAR* text(const char* value) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value));
}

// "[W]ATTRIBUTE[=VALUE]" set on the connection; VALUE in C notation.
SQLRETURN setAttribute(SQLHDBC dbc, const char* argument) {
    const bool wide = *argument == 'W';
    char* rest = nullptr;
    const auto attribute = static_cast<SQLINTEGER>(std::strtol(argument + wide, &rest, 10));
    const long long value = *rest == '=' ? std::strtoll(rest + 1, nullptr, 0) : 1;
    const auto pointer = reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(value));
    return wide ? SQLSetConnectAttrW(dbc, attribute, pointer, 0)
                : SQLSetConnectAttr(dbc, attribute, pointer, 0);
}

SQLRETURN connectWithout(SQLHDBC dbc, const char* connection, const char* outCase) {
    const bool wide = *outCase == 'W';
    const std::string how = outCase + wide;
    // Output arguments as the case leaves them; a length of 0 keeps a
    // buffer the driver must not touch.
    constexpr SQLSMALLINT kUnits = 256;
    const bool buffer = how == "zero" || how == "nolength";
    const SQLSMALLINT capacity = how == "nolength" ? kUnits : 0;
    const bool length = how == "nobuffer" || how == "zero";
    SQLWCHAR wideOut[kUnits];
    SQLCHAR out[kUnits];
    std::wmemset(reinterpret_cast<wchar_t*>(wideOut), L'#', kUnits);
    std::memset(out, '#', kUnits);
    SQLSMALLINT written = -99;
    SQLRETURN rc = SQL_ERROR;
    if (wide) {
        std::basic_string<SQLWCHAR> wideText(connection, connection + std::strlen(connection));
        rc = SQLDriverConnectW(dbc, nullptr, wideText.data(), SQL_NTS, buffer ? wideOut : nullptr,
                               capacity, length ? &written : nullptr, SQL_DRIVER_NOPROMPT);
    } else {
        rc = SQLDriverConnect(dbc, nullptr, text(connection), SQL_NTS, buffer ? out : nullptr,
                              capacity, length ? &written : nullptr, SQL_DRIVER_NOPROMPT);
    }
    report(wide ? "SQLDriverConnectW" : "SQLDriverConnect", rc, SQL_HANDLE_DBC, dbc);
    std::printf("length=%d\n", static_cast<int>(written));
    std::string held;
    for (SQLSMALLINT unit = 0; unit < kUnits; ++unit) {
        held += wide ? static_cast<char>(wideOut[unit]) : static_cast<char>(out[unit]);
        if (held.back() == '\0') {
            held.pop_back();
            break;
        }
    }
    std::printf("buffer=%s\n",
                held.find_first_not_of('#') == std::string::npos ? "untouched" : held.c_str());
    return rc;
}

int usage() {
    std::fprintf(stderr,
                 "usage: odbc_connect_client connect DSN USER PASSWORD\n"
                 "       odbc_connect_client driverconnect CONNECTION-STRING "
                 "[[W]ATTRIBUTE[=VALUE]|asuser]\n"
                 "       odbc_connect_client outcase CONNECTION-STRING "
                 "[W]nobuffer|zero|nolength|none\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool plain = argc == 5 && std::strcmp(argv[1], "connect") == 0;
    const bool driver = (argc == 3 || argc == 4) && std::strcmp(argv[1], "driverconnect") == 0;
    const bool outCase = argc == 4 && std::strcmp(argv[1], "outcase") == 0;
    if (!plain && !driver && !outCase) {
        return usage();
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // a sanitizer's exit report flushes nothing
    const bool asUser = driver && argc == 4 && std::strcmp(argv[3], "asuser") == 0;
    const uid_t owner = geteuid();
    if (asUser && seteuid(getuid()) != 0) {
        return 1;
    }
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(report("SQLAllocHandle(ENV)",
                              SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV,
                              env))) {
        return 1;
    }
    report("SQLSetEnvAttr",
           SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
           SQL_HANDLE_ENV, env);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(report("SQLAllocHandle(DBC)", SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc),
                              SQL_HANDLE_ENV, env))) {
        return 1;
    }
    // Set before the driver is even loaded: the driver manager hands them
    // on when it connects.
    report("SQLSetConnectAttr(LOGIN_TIMEOUT)",
           SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(7), 0),
           SQL_HANDLE_DBC, dbc);
    report("SQLSetConnectAttr(AUTOCOMMIT)",
           SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
           SQL_HANDLE_DBC, dbc);

    SQLRETURN rc = SQL_ERROR;
    if (plain) {
        rc =
            SQLConnect(dbc, text(argv[2]), SQL_NTS, text(argv[3]), SQL_NTS, text(argv[4]), SQL_NTS);
        report("SQLConnect", rc, SQL_HANDLE_DBC, dbc);
    }
    if (outCase) {
        rc = connectWithout(dbc, argv[2], argv[3]);
    }
    for (int pass = 0; driver && pass < argc - 2; ++pass) {
        if (pass == 1 && !asUser) {
            report("SQLSetConnectAttr(ATTRIBUTE)", setAttribute(dbc, argv[3]), SQL_HANDLE_DBC, dbc);
        }
        if (pass == 1) {
            report("SQLDisconnect", SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc);
            std::printf("seteuid rc=%d\n", seteuid(owner));
        }
        SQLCHAR out[1024] = {};
        SQLSMALLINT length = 0;
        rc = SQLDriverConnect(dbc, nullptr, text(argv[2]), SQL_NTS, out, sizeof out, &length,
                              SQL_DRIVER_NOPROMPT);
        report("SQLDriverConnect", rc, SQL_HANDLE_DBC, dbc);
    }
    if (SQL_SUCCEEDED(rc)) {
        report("SQLDisconnect", SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc);
    }
    report("SQLFreeHandle(DBC)", SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_HANDLE_DBC, dbc);
    report("SQLFreeHandle(ENV)", SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_HANDLE_ENV, env);
    return 0;
}
