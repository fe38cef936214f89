// A multi-threaded ODBC host for the concurrency tests: its threads share
// one iODBC environment, as an application server's do.
//
//   odbc_thread_client connects THREADS ROUNDS CONNECTION-STRING SQL
// each thread connects ROUNDS times, runs SQL once a connect and prints
// what it saw: counts, the first column of each result, the errors.
//   odbc_thread_client stall PORT LOGIN-TIMEOUT STALLED-STRING HEALTHY-STRING
// listens on 127.0.0.1:PORT and answers nothing; one thread connects there
// with the login timeout, another to a healthy server once the first is
// stuck; prints which ended first and how the stalled one ended. Exit 3
// when the port is taken.
//   odbc_thread_client failures CONNECTION-STRING COUNT SQL
// runs a failing SQL COUNT times on one statement; prints the most records
// a failure left and the growth of the resident set in each half.
#include <netinet/in.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

SQLCHAR* text(const std::string& value) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value.c_str()));
}

std::string firstRecord(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
        return "(no record)";
    }
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// What every thread saw, under one lock.
struct Tally {
    std::mutex mutex;
    int connected = 0;
    int failed = 0;
    int ran = 0;
    int refused = 0;
    std::map<std::string, int> values;
    std::map<std::string, int> errors;

    void add(int& counter, std::map<std::string, int>* texts = nullptr,
             const std::string& what = "") {
        std::lock_guard lock(mutex);
        ++counter;
        if (texts != nullptr) {
            ++(*texts)[what];
        }
    }
};

void runStatement(SQLHDBC dbc, const std::string& sql, Tally& tally) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, text(sql), SQL_NTS))) {
        tally.add(tally.refused, &tally.errors, firstRecord(SQL_HANDLE_STMT, stmt));
    } else {
        SQLCHAR value[256] = {};
        SQLLEN length = 0;
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        if (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
            SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
        }
        tally.add(tally.ran, &tally.values, reinterpret_cast<char*>(value));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

int connects(int threads, int rounds, const std::string& connect, const std::string& sql) {
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Tally tally;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int round = 0; round < rounds; ++round) {
                SQLHDBC dbc = SQL_NULL_HDBC;
                SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
                if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text(connect), SQL_NTS, nullptr, 0,
                                                   nullptr, SQL_DRIVER_NOPROMPT))) {
                    tally.add(tally.connected);
                    runStatement(dbc, sql, tally);
                    SQLDisconnect(dbc);
                } else {
                    tally.add(tally.failed, &tally.errors, firstRecord(SQL_HANDLE_DBC, dbc));
                }
                SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    std::printf("connected=%d failed=%d ran=%d refused=%d\n", tally.connected, tally.failed,
                tally.ran, tally.refused);
    for (const auto& [value, count] : tally.values) {
        std::printf("value %s x%d\n", value.c_str(), count);
    }
    for (const auto& [error, count] : tally.errors) {
        std::printf("error %s x%d\n", error.c_str(), count);
    }
    return 0;
}

// One connect on a handle of its own; the first record when it fails.
SQLRETURN connectOnce(SQLHENV env, const std::string& connect, SQLUINTEGER loginTimeout,
                      std::string& error) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (loginTimeout != 0) {
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), 0);
    }
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, text(connect), SQL_NTS, nullptr, 0, nullptr,
                                          SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc)) {
        SQLDisconnect(dbc);
    } else {
        error = firstRecord(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return rc;
}

int stall(int port, SQLUINTEGER loginTimeout, const std::string& stalled,
          const std::string& healthy) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        return 3;
    }
    std::atomic<bool> accepted{false};
    std::thread silent([&] {
        // Accepts and keeps every connection open without a word.
        std::vector<int> kept;
        for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;) {
            kept.push_back(fd);
            accepted = true;
        }
    });
    silent.detach();

    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    std::atomic<bool> stalledEnded{false};
    SQLRETURN stalledRc = SQL_SUCCESS;
    std::string stalledError;
    double stalledSeconds = 0;
    std::thread stuck([&] {
        const auto start = std::chrono::steady_clock::now();
        stalledRc = connectOnce(env, stalled, loginTimeout, stalledError);
        stalledSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stalledEnded = true;
    });
    while (!accepted && !stalledEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string healthyError;
    const SQLRETURN healthyRc = connectOnce(env, healthy, 0, healthyError);
    const bool healthyFirst = !stalledEnded;
    std::printf("healthy rc=%d first=%d %s\n", healthyRc, healthyFirst ? 1 : 0,
                healthyError.c_str());
    std::fflush(stdout);
    stuck.join();
    std::printf("stalled rc=%d seconds=%.1f %s\n", stalledRc, stalledSeconds, stalledError.c_str());
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    std::fflush(stdout);
    std::_Exit(0);  // the silent listener is still blocked in accept
}

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int failures(const std::string& connect, int count, const std::string& sql) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text(connect), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
        std::printf("connect failed: %s\n", firstRecord(SQL_HANDLE_DBC, dbc).c_str());
        return 1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLINTEGER most = 0;
    int succeeded = 0;
    std::vector<long> resident{residentKb()};
    for (int i = 1; i <= count; ++i) {
        succeeded += SQL_SUCCEEDED(SQLExecDirect(stmt, text(sql), SQL_NTS)) ? 1 : 0;
        SQLINTEGER records = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
        most = std::max(most, records);
        if (i == count / 2 || i == count) {
            resident.push_back(residentKb());
        }
    }
    std::printf("succeeded=%d most-records=%d first-half-kb=%ld second-half-kb=%ld\n", succeeded,
                static_cast<int>(most), resident[1] - resident[0], resident[2] - resident[1]);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "connects" && argc == 6) {
        return connects(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    }
    if (command == "stall" && argc == 6) {
        return stall(std::atoi(argv[2]), static_cast<SQLUINTEGER>(std::atoi(argv[3])), argv[4],
                     argv[5]);
    }
    if (command == "failures" && argc == 5 && std::atoi(argv[3]) >= 2) {
        return failures(argv[2], std::atoi(argv[3]), argv[4]);
    }
    std::fprintf(stderr,
                 "usage: odbc_thread_client connects THREADS ROUNDS CONNECTION-STRING SQL\n"
                 "       odbc_thread_client stall PORT LOGIN-TIMEOUT STALLED HEALTHY\n"
                 "       odbc_thread_client failures CONNECTION-STRING COUNT SQL\n");
    return 2;
}
