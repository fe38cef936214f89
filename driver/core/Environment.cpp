/*
 * Backs an ODBC environment handle: it holds the driver's identity strings and preferences, runs
 * the optional call trace, keeps the environment's own diagnostics and lists the connections made
 * under it. The constructor must settle preferences_ before openTrace reads the trace preference.
 * diagnostics_ is given this object as its TraceSink, so every record it posts is traced here.
 * Attribute calls clear diagnostics first and post a record only on failure. writeTrace serializes
 * writes under a mutex and stops tracing for good once the trace file is reported disowned.
 */
#include "driver/core/Environment.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "driver/core/Connection.h"
#include "driver/core/PlatformUtil.h"
#include "driver/core/StringOutput.h"
#include "platform/DescriptorIo.h"
#include "platform/OwnAppendFile.h"

namespace {

// A TraceFile preference equal to this sends trace lines to standard error instead of a file.
constexpr const char* kTraceToStderr = "stderr";

// Both success codes count, so a connection returning SQL_SUCCESS_WITH_INFO is not a failed
// transaction.
bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

}  // namespace

// diagnostics_ is declared after the trace members, so they are initialized before it is handed
// this.
Environment::Environment(std::string bundleIdentifier, std::string driverFileName,
                         std::string productName, std::string vendorName,
                         std::unique_ptr<DriverPreferences> preferences)
    : bundleIdentifier_(std::move(bundleIdentifier)),
      driverFileName_(std::move(driverFileName)),
      productName_(std::move(productName)),
      vendorName_(std::move(vendorName)),
      preferences_(std::move(preferences)),
      diagnostics_(this) {
    // Without preferences from the caller, a default object is built from the bundle identifier
    // and product name.
    if (!preferences_) {
        preferences_ = std::make_unique<DriverPreferences>(bundleIdentifier_, productName_, "");
    }
    getHostAppNameAndVersion(hostAppName_, hostAppVersion_);
    // This must run last, since it reads preferences_.
    openTrace();
}

Environment::~Environment() {
    // The stderr trace and an unopened trace both leave traceFd_ at -1, so only a descriptor this
    // object opened is closed.
    if (traceFd_ >= 0) {
        close(traceFd_);
    }
}

void Environment::openTrace() {
    const std::string destination = preferences_->getTraceFile();
    // An empty preference leaves tracing off.
    if (destination.empty()) {
        return;
    }
    if (destination == kTraceToStderr) {
        tracing_ = true;
        traceToStderr_ = true;
        return;
    }
    // Each process traces to its own file, which may lie in a folder others
    // share: a file planted at the name gets nothing. The name is checked
    // again at each line, whatever folder the host moves to.
    std::error_code unresolved;
    // Destination "/tmp/trace" in process 4321 becomes "/tmp/trace-4321". Made absolute here, a
    // later change of working directory does not redirect it.
    tracePath_ =
        std::filesystem::absolute(destination + "-" + std::to_string(getpid()), unresolved);
    // A path that cannot be resolved leaves no descriptor. The released descriptor is owned here
    // and closed in the destructor or when disowned.
    traceFd_ = unresolved ? -1 : OwnAppendFile::open(tracePath_).release();
    tracing_ = traceFd_ >= 0;
}

void Environment::writeTrace(std::string_view text) {
    // The atomic flag lets calls return without taking the lock once tracing is off.
    if (!tracing_) {
        return;
    }
    // One lock covers the stderr write, the append and the close, so lines from different handles
    // do not interleave.
    std::lock_guard lock(traceMutex_);
    if (traceToStderr_) {
        descriptor_io::writeToFile(STDERR_FILENO, text);
    } else if (traceFd_ >= 0 && OwnAppendFile::appendKept(traceFd_, tracePath_, text) ==
                                    OwnAppendFile::Kept::Disowned) {
        // Shown to others, given a second name, moved or removed: the
        // trace holds what the calls carry, so it ends here.
        close(traceFd_);
        // Reset so the destructor does not close the descriptor again.
        traceFd_ = -1;
        // Later calls now return at the unlocked check.
        tracing_ = false;
    }
}

void Environment::addConnection(Connection* connection) {
    // Duplicates are not checked. An entry added twice stays listed once after one
    // removeConnection.
    connections_.push_back(connection);
}

void Environment::removeConnection(Connection* connection) {
    auto found = std::find(connections_.begin(), connections_.end(), connection);
    if (found != connections_.end()) {
        connections_.erase(found);
    }
}

SQLRETURN Environment::setEnvAttr(SQLINTEGER attribute, SQLPOINTER value) {
    // Diagnostics are cleared at the start, so they describe only this call.
    diagnostics_.clear();
    // The attribute value travels in the pointer itself and is narrowed to SQLINTEGER.
    const auto integer = static_cast<SQLINTEGER>(reinterpret_cast<intptr_t>(value));
    switch (attribute) {
        case SQL_ATTR_ODBC_VERSION:
            return setAttrOdbcVersion(static_cast<SQLUINTEGER>(integer));
        case SQL_ATTR_OUTPUT_NTS:
            return setAttrOutputNts(integer);
        default:
            // The empty message is replaced by the SQLSTATE's default text when read.
            diagnostics_.prependRecord("HY092", 0, "", -1, -1);
            return SQL_ERROR;
    }
}

SQLRETURN Environment::setAttrOdbcVersion(SQLUINTEGER value) {
    odbcVersion_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Environment::setAttrOutputNts(SQLINTEGER value) {
    // Output strings are always null-terminated, as getAttrOutputNts reports SQL_TRUE, so only
    // SQL_FALSE is refused.
    if (value != SQL_FALSE) {
        return SQL_SUCCESS;
    }
    diagnostics_.prependRecord("HYC00", 0, "", -1, -1);
    return SQL_ERROR;
}

SQLRETURN Environment::getEnvAttr(SQLINTEGER attribute, SQLPOINTER valuePtr,
                                  SQLINTEGER /*bufferLength*/, SQLINTEGER* /*stringLength*/) {
    diagnostics_.clear();
    // A null target still succeeds and nothing is written.
    if (valuePtr == nullptr) {
        return SQL_SUCCESS;
    }
    switch (attribute) {
        case SQL_ATTR_ODBC_VERSION:
            *static_cast<SQLUINTEGER*>(valuePtr) = getAttrOdbcVersion();
            break;
        case SQL_ATTR_OUTPUT_NTS:
            *static_cast<SQLINTEGER*>(valuePtr) = getAttrOutputNts();
            break;
        // Unknown attributes succeed without writing.
        default:
            break;
    }
    return SQL_SUCCESS;
}

SQLRETURN Environment::getDiagRec(SQLSMALLINT recNumber, SQLCHAR* state, SQLINTEGER* native,
                                  SQLCHAR* message, SQLSMALLINT bufferLength,
                                  SQLSMALLINT* textLength) {
    return diagnostics_.getDiagRec(recNumber, state, native, message, bufferLength, textLength);
}

SQLRETURN Environment::getDiagField(SQLSMALLINT recNumber, SQLSMALLINT diagIdentifier,
                                    SQLPOINTER diagInfo, SQLSMALLINT bufferLength,
                                    SQLSMALLINT* stringLength) {
    // At environment level both names are empty strings, answered for any record number.
    if (diagIdentifier == SQL_DIAG_CONNECTION_NAME || diagIdentifier == SQL_DIAG_SERVER_NAME) {
        copyStringOutShort(diagInfo, stringLength, "", bufferLength, getAttrOutputNts() != 0);
        return SQL_SUCCESS;
    }
    return diagnostics_.getDiagField(recNumber, diagIdentifier, diagInfo, bufferLength,
                                     stringLength);
}

SQLRETURN Environment::error(SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                             SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    // Only record 1 is read. When it succeeds that record is removed, and an empty area gives
    // SQL_NO_DATA with nothing removed.
    const SQLRETURN rc =
        diagnostics_.getDiagRec(1, state, native, message, bufferLength, textLength);
    if (rc == SQL_SUCCESS) {
        // Only the record just returned goes; the next SQLError sees the next.
        diagnostics_.removeRecord(1);
    }
    return rc;
}

SQLRETURN Environment::endTran(SQLSMALLINT completionType) {
    bool failed = false;
    for (Connection* connection : connections_) {
        // Connections that are not connected are skipped and do not count as failures.
        if (!connection->isConnected()) {
            continue;
        }
        // The loop goes on after a failure, so every connected connection still gets endTran. With
        // three connections where the second and third fail, one HY000 record is posted and
        // SQL_ERROR returned.
        if (!succeeded(connection->endTran(completionType)) && !failed) {
            failed = true;
            diagnostics_.prependRecord("HY000", 0, "Transaction failed for a connection", -1, -1);
        }
    }
    return failed ? SQL_ERROR : SQL_SUCCESS;
}
