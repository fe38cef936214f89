// A multi-threaded ODBC host for the concurrency tests: its threads share one
// iODBC environment, as an application server's do. Prints "COUNT WHAT" lines.
//   connects THREADS ROUNDS REPEATS CONNECTION-STRING SQL: each thread
//     connects ROUNDS times and runs SQL REPEATS times a connect on one
//     statement ("ran" and the first column, or "refused", the number of
//     records and the first; "failed" and the record for a connect); then
//     the resident growth (kB) over the second half of the repeats.
//   locales FOLDER ROUNDS CONNECTION-STRING SQL LOCALE...: as connects with
//     one repeat, a thread for each LOCALE of FOLDER, which it uses
//     (uselocale) first.
//   stall PORT LOGIN-TIMEOUT STALLED HEALTHY: listens on 127.0.0.1:PORT and
//     answers nothing (exit 3 when the port is taken); one thread connects
//     there with the login timeout, another to HEALTHY once the first is stuck.
#include <netinet/in.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

SQLHENV env = SQL_NULL_HENV;
std::mutex seenMutex;
std::map<std::string, int> seen;

void note(const std::string& what) {
    std::lock_guard lock(seenMutex);
    ++seen[what];
}

std::string record(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// A connected handle, or null with the failure noted.
SQLHDBC connect(const char* connection, SQLULEN loginTimeout = 0) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(loginTimeout), 0);
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection, SQL_NTS, nullptr, 0,
                                       nullptr, SQL_DRIVER_NOPROMPT))) {
        return dbc;
    }
    note("failed " + record(SQL_HANDLE_DBC, dbc));
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return SQL_NULL_HDBC;
}

void disconnect(SQLHDBC dbc) {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

long residentKb() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

std::atomic<long> halfwayKb{0};

void connectAndRun(const char* connection, int repeats, const char* sql) {
    SQLHDBC dbc = connect(connection);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    for (int i = 1; dbc != SQL_NULL_HDBC && i <= repeats; ++i) {
        SQLCHAR value[256] = {};
        SQLLEN length = 0;
        SQLINTEGER records = 0;
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
            note("refused " + std::to_string(records) + " " + record(SQL_HANDLE_STMT, stmt));
        } else {
            if (SQL_SUCCEEDED(SQLFetch(stmt))) {
                SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
            }
            note(std::string("ran ") + reinterpret_cast<char*>(value));
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (i == repeats / 2) {
            halfwayKb = residentKb();
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (dbc != SQL_NULL_HDBC) {
        disconnect(dbc);
    }
}

void connects(int threads, int rounds, int repeats, const char* connection, const char* sql) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([=] {
            for (int round = 0; round < rounds; ++round) {
                connectAndRun(connection, repeats, sql);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (repeats > 1) {
        note("growth-kb " + std::to_string(residentKb() - halfwayKb));
    }
}

// Each thread's text conversions load that locale's charset converter while
// others connect and run statements.
int locales(const char* folder, int rounds, const char* connection, const char* sql,
            const std::vector<std::string>& names) {
    // Read here only: as root, pemberix.so refuses a process that has it set.
    ::setenv("LOCPATH", folder, 1);
    std::vector<locale_t> owned;
    for (const std::string& name : names) {
        owned.push_back(::newlocale(LC_ALL_MASK, name.c_str(), nullptr));
        if (owned.back() == nullptr) {
            std::fprintf(stderr, "no locale %s\n", name.c_str());
            return 2;
        }
    }
    ::unsetenv("LOCPATH");
    std::vector<std::thread> workers;
    for (const locale_t own : owned) {
        workers.emplace_back([=] {
            ::uselocale(own);
            for (int round = 0; round < rounds; ++round) {
                connectAndRun(connection, 1, sql);
            }
            ::uselocale(LC_GLOBAL_LOCALE);
            ::freelocale(own);
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return 0;
}

int stall(int port, SQLULEN loginTimeout, const char* stalled, const char* healthy) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{AF_INET, htons(static_cast<uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        return 3;
    }
    std::atomic<bool> reached{false};
    std::atomic<bool> ended{false};
    std::thread([&] {
        for (std::vector<int> kept; kept.emplace_back(::accept(listener, nullptr, nullptr)) >= 0;) {
            reached = true;  // and never a word
        }
    }).detach();
    std::thread stuck([&] {
        // Nothing but the login timeout ends it: the listener never answers.
        const SQLHDBC dbc = connect(stalled, loginTimeout);
        note("stalled connect ended");
        ended = true;
        if (dbc != SQL_NULL_HDBC) {
            disconnect(dbc);
        }
    });
    while (!reached && !ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (const SQLHDBC dbc = connect(healthy)) {
        note(ended ? "healthy connected after the stalled one ended" : "healthy connected first");
        disconnect(dbc);
    }
    stuck.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    int status = 0;
    if (command == "connects" && argc == 7) {
        connects(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[6]);
    } else if (command == "locales" && argc > 6) {
        status = locales(argv[2], std::atoi(argv[3]), argv[4], argv[5], {argv + 6, argv + argc});
    } else if (command == "stall" && argc == 6) {
        status = stall(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    } else {
        std::fprintf(stderr, "usage: see the comment at the top of odbc_thread_client.cpp\n");
        return 2;
    }
    for (const auto& [what, count] : seen) {
        std::printf("%d %s\n", count, what.c_str());
    }
    std::fflush(stdout);
    std::_Exit(status);  // a silent listener may still wait in accept
}
