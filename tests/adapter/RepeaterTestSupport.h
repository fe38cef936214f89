/*
 * Collects an environment's trace text under a mutex and reads back the error log files whose
 * names start with this process's log name, deleting them when the environment is destroyed.
 * `records` and `describe` turn a connection's diagnostic area into one text line per record for
 * failure messages. `SevrinDsns` registers two DSNs in a sandbox, where the outer one points at
 * the inner one through its `DriverDSN` key. It then filters the library's journal by function
 * name. `sqlText` and `driverConnect` adapt `std::string` to the ODBC calls the tests make.
 */
#pragma once

// Shared pieces of the repeater tests: an environment that records its
// trace and counts its lock, and DSNs of this driver naming adapted DSNs.

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/adapter/ODBCRepeaterConnection.h"
#include "driver/core/MutexEnvironment.h"
#include "tests/fixtures/sevrin/SevrinLibrary.h"
#include "platform/UserLogFolder.h"
#include "tests/support/OdbcSandbox.h"

namespace repeater_test {

// Lines of a text.
inline std::vector<std::string> lines(const std::string& text) {
    // Splits on newlines with `std::getline`, so a trailing newline adds no empty last element and
    // an empty text gives an empty vector; for example "a\nb\n" yields {"a", "b"}.
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        out.push_back(line);
    }
    return out;
}

// Its bundle identifier is this process's own, so that the error logs
// written to the process's log folder can be read and are removed.
class RecordingEnvironment : public MutexEnvironment {
  public:
    // The log name passed to the base holds the process id, so the error logs of parallel test
    // processes never share a file prefix; tracing starts off unless asked for.
    explicit RecordingEnvironment(bool tracing = false)
        : MutexEnvironment(logName(), "morvanex.so", "Vorlan Tarvex", "Vorlan"),
          tracing_(tracing) {}
    // Deletes only the files `logFiles` matches, that is, this process's error logs and no other
    // file in the folder.
    ~RecordingEnvironment() override {
        for (const auto& path : logFiles()) {
            std::filesystem::remove(path);
        }
    }

    bool isTracing() const override { return tracing_; }
    void setTracing(bool tracing) { tracing_ = tracing; }
    // Appends under `mutex_` so that writes from several threads, and concurrent `trace` or
    // `clearTrace` calls, see the whole string consistently.
    void writeTrace(std::string_view text) override {
        std::lock_guard guard(mutex_);
        trace_ += text;
    }

    std::string trace() const {
        std::lock_guard guard(mutex_);
        return trace_;
    }
    // Matches one whole trace line exactly, not a substring; "SQLFetch" does not match a line
    // "SQLFetch done".
    bool traced(const std::string& line) const {
        const auto all = lines(trace());
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    void clearTrace() {
        std::lock_guard guard(mutex_);
        trace_.clear();
    }
    // The error log's messages, without their time stamps.
    std::vector<std::string> errorLog() const {
        std::vector<std::string> messages;
        for (const auto& path : logFiles()) {
            for (const std::string& line : lines(OdbcSandbox::readFile(path))) {
                // The message starts after the second space. "D T msg" gives "msg". With no space
                // at all, `find` returns npos, npos + 1 wraps to 0, the outer `find` then returns
                // npos, and the line is kept whole.
                const auto time = line.find(' ', line.find(' ') + 1);
                messages.push_back(time == std::string::npos ? line : line.substr(time + 1));
            }
        }
        return messages;
    }

  private:
    static std::string logName() { return "morvanex-repeater-test-" + std::to_string(::getpid()); }
    static std::vector<std::filesystem::path> logFiles() {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        // Without a log folder the list is simply empty. The `error_code` overload of
        // `directory_iterator` reports a missing folder through `error` instead of throwing.
        const auto folder = ownLogFolder();
        if (!folder) {
            return found;
        }
        for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
            // `rfind` anchored at position 0 is a starts-with test, so only files named
            // "<logName>_error." followed by anything are taken.
            if (entry.path().filename().string().rfind(logName() + "_error.", 0) == 0) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    bool tracing_;
    mutable std::mutex mutex_;
    std::string trace_;
};

struct Record {
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

inline std::vector<Record> records(Connection& connection) {
    std::vector<Record> out;
    DiagnosticHeader& area = connection.diagnostics();
    // Diagnostic record numbers are 1-based, up to `recordCount()`. The state buffer holds the
    // five SQLSTATE characters plus the terminator, and longer messages are cut to fit 2048 bytes.
    for (SQLSMALLINT n = 1; n <= static_cast<SQLSMALLINT>(area.recordCount()); ++n) {
        Record record;
        char state[6] = {};
        char message[2048] = {};
        area.getDiagField(n, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr);
        area.getDiagField(n, SQL_DIAG_NATIVE, &record.native, 0, nullptr);
        area.getDiagField(n, SQL_DIAG_MESSAGE_TEXT, message, sizeof message, nullptr);
        record.state = state;
        record.message = message;
        out.push_back(record);
    }
    return out;
}

inline std::string describe(const std::vector<Record>& list) {
    std::string text;
    for (const Record& r : list) {
        // One line per record, "state native message", for example "42000 0 syntax error".
        text += r.state + " " + std::to_string(r.native) + " " + r.message + "\n";
    }
    return text;
}

// The DSN of this driver ("Tarvex", with `keys`) and the adapted DSN
// ("Adapted") it names, served by a variant of the DB2 stand-in.
class SevrinDsns {
  public:
    // `keys` is taken by value, so appending `DriverDSN` below leaves the caller's list untouched.
    explicit SevrinDsns(const std::string& variant = "", OdbcSandbox::Keys keys = {})
        : library(variant) {
        library.reset();
        sandbox.addDsn("Adapted", library.file(), {});
        // The outer DSN is pointed at "Adapted" by this key; any `DriverDSN` the caller passed is
        // followed by this one.
        keys.emplace_back("DriverDSN", "Adapted");
        sandbox.addDsn("Tarvex", "morvanex.so", keys);
    }
    // Journal lines of calls to `function`.
    std::vector<std::string> calls(const std::string& function) const {
        std::vector<std::string> found;
        for (const std::string& line : library.journalLines()) {
            // Requiring the trailing space keeps "SQLFetch" from also matching journal lines of
            // "SQLFetchScroll".
            if (line.rfind(function + " ", 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    OdbcSandbox sandbox;
    SevrinLibrary library;
};

inline const SQLCHAR* sqlText(const std::string& text) {
    return reinterpret_cast<const SQLCHAR*>(text.c_str());
}

inline SQLRETURN driverConnect(ODBCRepeaterConnection& connection, const std::string& text) {
    // Passes no window, a NUL-terminated text, no output buffer and `SQL_DRIVER_NOPROMPT`, so the
    // driver never tries to prompt.
    return connection.driverConnect(nullptr, sqlText(text), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
}

}  // namespace repeater_test
