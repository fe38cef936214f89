// The repeater statement's life, attributes, diagnostics, parameters,
// execution and fetching. Catalog calls and column descriptions are in
// ODBCRepeaterStatementCatalog.cpp.

#include "driver/adapter/ODBCRepeaterStatement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "driver/adapter/DialectText.h"
#include "driver/adapter/ODBCRepeaterConnection.h"
#include "driver/sql/SqlTextScanner.h"
#include "driver/core/Descriptor.h"
#include "driver/core/Environment.h"
#include "driver/core/StringOutput.h"
#include "driver/core/TextEncoding.h"
#include "driver/core/ValueConversion.h"

namespace {

// Posted with state 42000 and the configuration native code when a read-only connection is given
// text that opens with one of the modifying words.
constexpr const char* kReadOnlyMessage = "Data modification not allowed. Data source is read-only.";
// The native code of configuration errors and of the read-only refusal, so an application can tell
// them from errors the adapted driver reports.
constexpr SQLINTEGER kConfigurationNative = 100;
// Used only with state HY000 when executeQuery finds the connection gone before it sends the text.
constexpr SQLINTEGER kConnectionLostNative = 1000;
// Together with the next constant this bounds the statement attributes that carry descriptor
// handles; paramAttributeIsLocal keeps every attribute in this closed range away from the adapted
// driver.
constexpr SQLINTEGER kFirstDescriptorAttribute = SQL_ATTR_APP_ROW_DESC;   // 10010
constexpr SQLINTEGER kLastDescriptorAttribute = SQL_ATTR_IMP_PARAM_DESC;  // 10013
// The byte size of one wide unit: wide lengths are counted in these, and a cut wide value is
// rounded down to a multiple of it.
constexpr SQLLEN kWideUnit = sizeof(SQLWCHAR);

// The words that open a data-modifying statement.
constexpr std::array<const char*, 5> kModifyingWords = {"insert", "update", "delete", "create",
                                                        "drop"};

// Application types whose values have a size of their own.
struct FixedSize {
    // An application C type code and the bytes its value takes; the size serves both as the bytes
    // copied and as the least buffer size.
    SQLSMALLINT cType;
    SQLLEN size;
};

// Searched front to back by fixedSizeOf, so the first row whose code matches decides the size.
constexpr std::array kFixedSizes{
    FixedSize{SQL_C_STINYINT, 1},
    FixedSize{SQL_C_UTINYINT, 1},
    FixedSize{SQL_C_TINYINT, 1},
    FixedSize{SQL_C_BIT, 1},
    FixedSize{SQL_C_SHORT, 2},
    FixedSize{SQL_C_SSHORT, 2},
    FixedSize{SQL_C_USHORT, 2},
    FixedSize{SQL_C_LONG, 4},
    FixedSize{SQL_C_SLONG, 4},
    FixedSize{SQL_C_ULONG, 4},
    FixedSize{SQL_C_FLOAT, 4},
    FixedSize{SQL_C_DOUBLE, 8},
    FixedSize{SQL_C_SBIGINT, 8},
    FixedSize{SQL_C_UBIGINT, 8},
    FixedSize{SQL_C_DATE, sizeof(SQL_DATE_STRUCT)},
    FixedSize{SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)},
    FixedSize{SQL_C_TIME, sizeof(SQL_TIME_STRUCT)},
    FixedSize{SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)},
    FixedSize{SQL_C_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
    FixedSize{SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
    FixedSize{SQL_C_NUMERIC, sizeof(SQL_NUMERIC_STRUCT)},
    FixedSize{SQL_C_GUID, sizeof(SQLGUID)},
    FixedSize{SQL_C_INTERVAL_YEAR, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_MONTH, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_DAY, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_HOUR, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_MINUTE, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_SECOND, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_YEAR_TO_MONTH, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_DAY_TO_HOUR, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_DAY_TO_MINUTE, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_DAY_TO_SECOND, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_HOUR_TO_MINUTE, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_HOUR_TO_SECOND, sizeof(SQL_INTERVAL_STRUCT)},
    FixedSize{SQL_C_INTERVAL_MINUTE_TO_SECOND, sizeof(SQL_INTERVAL_STRUCT)},
};

// The size of a fixed-size application type; 0 for text, binary and types
// this table does not know.
SQLLEN fixedSizeOf(SQLSMALLINT cType) {
    // A linear search; the table is small and is only read when a parameter is copied or a column
    // is traced.
    const auto* found = std::find_if(kFixedSizes.begin(), kFixedSizes.end(),
                                     [cType](const FixedSize& row) { return row.cType == cType; });
    // Zero tells callers that the type has no size of its own, so they fall back to the buffer
    // length or measure the text.
    return found != kFixedSizes.end() ? found->size : 0;
}

// SQL_DATA_AT_EXEC itself, or any value from SQL_LEN_DATA_AT_EXEC(n), which is the offset minus n:
// SQL_LEN_DATA_AT_EXEC(50) gives -150 and SQL_LEN_DATA_AT_EXEC(0) gives the offset itself, and
// both pass the <= test.
bool isDataAtExec(SQLLEN indicator) {
    return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// Only a pure output parameter skips reading the application's value; an input/output parameter is
// still copied in.
bool isOutputOnly(SQLSMALLINT inputOutputType) {
    return inputOutputType == SQL_PARAM_OUTPUT;
}

// Both output kinds have their indicator and bytes written back to the application by
// copyOutputParameters.
bool returnsOutput(SQLSMALLINT inputOutputType) {
    return inputOutputType == SQL_PARAM_OUTPUT || inputOutputType == SQL_PARAM_INPUT_OUTPUT;
}

// Bytes before the first NUL, reading no more than `bound` bytes when it
// is positive (an input parameter's buffer length is often 0: the
// application then promises a terminator).
SQLLEN measureNarrow(const unsigned char* value, SQLLEN bound) {
    // With a bound, memchr never reads past it: "ab" then NUL with bound 10 gives 2, while "abcd"
    // with bound 3 gives 3 because no NUL was found.
    if (bound > 0) {
        const void* end = std::memchr(value, 0, static_cast<std::size_t>(bound));
        return end != nullptr ? static_cast<const unsigned char*>(end) - value : bound;
    }
    // Without a bound the application's terminator is all that stops the scan.
    return static_cast<SQLLEN>(std::strlen(reinterpret_cast<const char*>(value)));
}

// Bytes of wide text before its zero unit, within `bound` bytes when positive.
SQLLEN measureWide(const unsigned char* value, SQLLEN bound) {
    // The bound is cut to whole units; with 4-byte units a bound of 10 allows at most 2 units and
    // the last 2 bytes are never looked at.
    const SQLLEN maximum = bound > 0 ? bound / kWideUnit : std::numeric_limits<SQLLEN>::max();
    SQLLEN units = 0;
    for (; units < maximum; ++units) {
        SQLWCHAR unit = 0;
        // Copied unit by unit because the application's buffer need not be aligned for SQLWCHAR.
        std::memcpy(&unit, value + units * kWideUnit, sizeof unit);
        if (unit == 0) {
            break;
        }
    }
    // The result is bytes, not units, to match the byte lengths the rest of the parameter code
    // uses.
    return units * kWideUnit;
}

// Each byte becomes lower-case hex followed by a space, for trace lines only.
std::string hexBytes(const unsigned char* bytes, SQLLEN count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (SQLLEN i = 0; i < count; ++i) {
        const unsigned value = bytes[i];
        // A byte below 16 gets a single digit: 0x0a is written as "a " and 0x3f as "3f ".
        if (value >= 16) {
            text += kDigits[value >> 4];
        }
        text += kDigits[value & 0xF];
        text += ' ';
    }
    return text;
}

// The pointer as printf's %p text, for trace lines about data-at-execution tokens.
std::string pointerText(const void* pointer) {
    char buffer[32] = {};
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

// Lengths above 32767 are reported as 32767 instead of wrapping negative in the short result.
SQLSMALLINT saturatedShort(std::size_t value) {
    return static_cast<SQLSMALLINT>(
        std::min<std::size_t>(value, std::numeric_limits<SQLSMALLINT>::max()));
}

}  // namespace

// Copies UTF-8 into a caller's buffer without splitting a character and always terminates; true
// means the text did not fit whole, which callers turn into SQL_SUCCESS_WITH_INFO.
bool ODBCRepeaterStatement::copyWholeCharacters(const std::string& text, SQLCHAR* buffer,
                                                SQLLEN bufferLength) {
    // With no room at all, any non-empty text counts as cut, so an empty text with no buffer is
    // still a plain success.
    if (buffer == nullptr || bufferLength <= 0) {
        return !text.empty();
    }
    // One byte of the buffer is kept for the terminator; wholeCharacters then stops before a
    // character that would straddle the limit.
    const CharRun run = wholeCharacters(text, kEncodingUtf8, text.size(),
                                        static_cast<std::size_t>(bufferLength - 1));
    std::memcpy(buffer, text.data(), run.bytes);
    buffer[run.bytes] = '\0';
    // Compares bytes copied with the whole text, so a text of exactly bufferLength - 1 bytes is
    // not cut.
    return run.bytes < text.size();
}

// Scoped hold on the connection's plain mutex; since it is not recursive, a method that holds it
// must not reach another method that takes it again on the same thread.
ODBCRepeaterStatement::ConnectionLock::ConnectionLock(ODBCRepeaterConnection& connection)
    : connection_(connection) {
    connection_.lock();
}

// Runs on every way out of the scope, exceptions included, so a failing driver call cannot leave
// the connection locked.
ODBCRepeaterStatement::ConnectionLock::~ConnectionLock() {
    connection_.unlock();
}

// --- Life ---------------------------------------------------------------------------

ODBCRepeaterStatement::ODBCRepeaterStatement(ODBCRepeaterConnection* connection)
    : Statement(connection),
      nativeConnection_(connection->nativeConnectionHandle()),
      repeater_(connection),
      includeViews_(connection->includeViews()),
      convertsText_(connection->convertsNarrowText()) {
    // The native connection handle was captured above; nativeStatementLive later compares it with
    // the connection's current handle to notice a reconnect.
    const AdaptedDriverEntryPoints& e = entries();
    SQLRETURN rc = SQL_ERROR;
    SQLHSTMT handle = SQL_NULL_HSTMT;
    // An ODBC 2 driver allocates with SQLAllocStmt; without either function
    // the statement has no handle and its operations say so.
    if (e.SQLAllocHandle != nullptr) {
        // The statement handle is made on the captured connection handle, so it belongs to that
        // native connection only.
        rc = e.SQLAllocHandle(SQL_HANDLE_STMT, nativeConnection_, &handle);
    } else if (e.SQLAllocStmt != nullptr) {
        rc = e.SQLAllocStmt(nativeConnection_, &handle);
    }
    // On any failure the handle stays null; later calls then meet checkNative's configuration
    // error instead of a bad handle.
    nativeStatement_ = SQL_SUCCEEDED(rc) ? handle : SQL_NULL_HSTMT;
    if (nativeStatement_ == SQL_NULL_HSTMT) {
        traceLine("// could not allocate a native statement: " + std::to_string(rc));
    }
}

// Frees the native statement only while it is live: after a reconnect or disconnect the adapted
// driver has freed it already, and freeing it again would touch a handle that no longer exists.
ODBCRepeaterStatement::~ODBCRepeaterStatement() {
    try {
        traceLine("// repeater stmt destructor");
        // A statement the application never dropped would otherwise stay
        // with the adapted driver until its connection closes.
        if (nativeStatementLive()) {
            // Freeing goes under the connection lock, like every other statement call that changes
            // the adapted driver's state.
            ConnectionLock lock(*repeater_);
            const AdaptedDriverEntryPoints& e = entries();
            if (e.SQLFreeHandle != nullptr) {
                e.SQLFreeHandle(SQL_HANDLE_STMT, nativeStatement_);
            } else if (e.SQLFreeStmt != nullptr) {
                e.SQLFreeStmt(nativeStatement_, SQL_DROP);
            }
        }
    } catch (...) {
        // Nothing may leave a destructor.
    }
    // Cleared even when no free call was made, so nothing can use the handle after destruction.
    nativeStatement_ = SQL_NULL_HSTMT;
}

// The table is read through the connection on every call, so a statement follows a table that
// loadLibrary has replaced or cleared.
const AdaptedDriverEntryPoints& ODBCRepeaterStatement::entries() const {
    return repeater_->entryPoints();
}

// Tracing is checked first so the untraced path builds no strings; each line gets its own newline.
void ODBCRepeaterStatement::traceLine(std::string_view line) const {
    if (!isTracing()) {
        return;
    }
    std::string text(line);
    text += '\n';
    writeTrace(text);
}

// Prepended, so the newest record becomes record 1 for the application.
void ODBCRepeaterStatement::post(const char* state, SQLINTEGER native, std::string_view message) {
    diagnostics_.prependRecord(state, native, message, -1, -1);
}

// The answer when the adapted driver lacks the function a call needs or the statement has no
// native handle.
void ODBCRepeaterStatement::postConfigurationError() {
    post("HY000", kConfigurationNative, "Driver configuration error");
}

// Query logging needs both this statement's flag and the connection's log being on.
bool ODBCRepeaterStatement::logsQueries() const {
    return writesQueryLog_ && connection_->isQueryLogOn();
}

// Asks the connection each time, so a disconnect on another statement is seen at once.
bool ODBCRepeaterStatement::connected() const {
    return repeater_->isConnected();
}

// A case-sensitive check of the first three characters of the adapted DBMS name: "DB2/LINUX"
// matches, "db2" does not.
bool ODBCRepeaterStatement::isDb2() const {
    return repeater_->adaptedDbmsName().compare(0, 3, "DB2") == 0;
}

// All three must hold: a handle exists, the connection is up, and its native handle is still the
// one this statement was allocated on.
bool ODBCRepeaterStatement::nativeStatementLive() const {
    return nativeStatement_ != SQL_NULL_HSTMT && repeater_->isConnected() &&
           repeater_->nativeConnectionHandle() == nativeConnection_;
}

// Every forwarded call starts here; it returns SQL_SUCCESS only when the native statement can be
// used.
SQLRETURN ODBCRepeaterStatement::checkNative() {
    // A new call on the adapted driver replaces its diagnostics.
    nativeRecordsRead_ = 0;
    // A cached row count belongs to the previous run; rowCount must ask the driver after any newer
    // call.
    runRowCount_.reset();
    if (!connected()) {
        // State 08S01 with an empty message: the connection is no longer up.
        post("08S01", 0, "");
        return SQL_ERROR;
    }
    // The constructor could not allocate a native statement.
    if (nativeStatement_ == SQL_NULL_HSTMT) {
        postConfigurationError();
        return SQL_ERROR;
    }
    // nativeStatementLive() without asking about the connection again: this
    // runs for every fetched row.
    if (repeater_->nativeConnectionHandle() != nativeConnection_) {
        // Connected again since: the adapted driver freed our handle.
        post("08S01", 0, "");
        return SQL_ERROR;
    }
    // The caller may now call the adapted driver with nativeStatement_.
    return SQL_SUCCESS;
}

// Null when no parameter of that number was bound through the binding path.
const ODBCRepeaterStatement::BoundParameter* ODBCRepeaterStatement::boundParameter(
    SQLUSMALLINT number) const {
    const auto found = parameters_.find(number);
    return found != parameters_.end() ? found->second.get() : nullptr;
}

// Mirrors SQLFreeStmt on the native statement and drops the local copies that the chosen option
// releases.
SQLRETURN ODBCRepeaterStatement::freeStmt(SQLUSMALLINT option) {
    traceLine("// freeStmt");
    // Held for the whole call so the native free and the local clearing are not interleaved with
    // another statement's driver calls.
    ConnectionLock lock(*repeater_);
    runRowCount_.reset();
    const AdaptedDriverEntryPoints& e = entries();
    SQLRETURN rc = SQL_SUCCESS;
    // A statement that is not live has no native handle to free; every option then reports
    // SQL_SUCCESS.
    if (!nativeStatementLive()) {
        // Closing its connection freed the native statement already.
        if (option == SQL_DROP) {
            // Other options on a dead statement change nothing natively; only SQL_DROP forgets the
            // handle.
            nativeStatement_ = SQL_NULL_HSTMT;
        }
    } else if (option == SQL_DROP && e.SQLFreeHandle != nullptr) {
        // SQLFreeHandle only for dropping; SQL_CLOSE, SQL_UNBIND and SQL_RESET_PARAMS, and
        // dropping on an ODBC 2 driver, go through SQLFreeStmt.
        rc = e.SQLFreeHandle(SQL_HANDLE_STMT, nativeStatement_);
    } else if (e.SQLFreeStmt != nullptr) {
        rc = e.SQLFreeStmt(nativeStatement_, option);
    } else {
        traceLine("// could not call free stmt function");
        rc = SQL_ERROR;
    }
    // A drop the driver refused keeps the handle, so the destructor can still try to free it.
    if (option == SQL_DROP && SQL_SUCCEEDED(rc)) {
        nativeStatement_ = SQL_NULL_HSTMT;
    }
    // The local parameter records are cleared whatever rc says, so no later copy writes into
    // buffers the driver was told to forget.
    if (option == SQL_DROP || option == SQL_RESET_PARAMS) {
        parameters_.clear();
        if (!repeater_->usesParameterBinding()) {
            // Spliced values are bound in the base descriptors: a reset
            // that left them would splice from buffers the application
            // may have freed.
            currentApd_->setCount(0);
            // Both the application and implementation parameter descriptors are emptied, matching
            // the reset of the native bindings.
            ipd_->setCount(0);
        }
    }
    // Bound columns drive fetch tracing and in-place text conversion, so they must go when the
    // native columns are unbound.
    if (option == SQL_DROP || option == SQL_UNBIND) {
        columns_.clear();
    }
    // The adapted driver's own result, or SQL_SUCCESS when nothing was called.
    return rc;
}

// --- Attributes ----------------------------------------------------------------------

bool ODBCRepeaterStatement::paramAttributeIsLocal(SQLINTEGER attribute) const {
    // True when the attribute is kept in this statement's own store rather than forwarded to the
    // adapted driver.
    switch (attribute) {
        // The adapted driver is bound to one internal buffer per parameter:
        // offsets and row-wise layouts apply to the application's buffers,
        // which only this statement reads.
        case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
        // These change how the application's buffers are read, so copyParameter and
        // copyOutputParameters apply them themselves.
        case SQL_ATTR_PARAM_BIND_TYPE:
            // Returning true here makes getStmtAttr and setStmtAttr use the base Statement store.
            return true;
        // Without parameter binding the values are spliced here, row by row.
        case SQL_ATTR_PARAMSET_SIZE:
        case SQL_ATTR_PARAMS_PROCESSED_PTR:
        case SQL_ATTR_PARAM_STATUS_PTR:
        case SQL_ATTR_PARAM_OPERATION_PTR:
            // With parameter binding these go to the adapted driver, where setStmtAttr refuses
            // parameter sets larger than 1.
            return !repeater_->usesParameterBinding();
        default:
            // Our descriptor handles mean nothing to the adapted driver.
            return attribute >= kFirstDescriptorAttribute && attribute <= kLastDescriptorAttribute;
    }
}

// Local attributes go to the base Statement; every other attribute goes to the adapted driver.
SQLRETURN ODBCRepeaterStatement::setStmtAttr(SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER stringLength) {
    if (paramAttributeIsLocal(attribute)) {
        return Statement::setStmtAttr(attribute, value, stringLength);
    }
    // The value of SQL_ATTR_PARAMSET_SIZE travels in the pointer itself, as an integer; 1 and 0
    // are passed on, 2 or more is refused with HYC00.
    if (attribute == SQL_ATTR_PARAMSET_SIZE && reinterpret_cast<SQLULEN>(value) > 1) {
        // The internal buffers hold one parameter row.
        post("HYC00", 0, "");
        return SQL_ERROR;
    }
    const AdaptedDriverEntryPoints& e = entries();
    // The narrow function first, else the wide one; attribute values pass unchanged in either
    // case.
    auto* function = e.SQLSetStmtAttr != nullptr ? e.SQLSetStmtAttr : e.SQLSetStmtAttrW;
    return forward(function, "// could not stmt set attribute function", attribute, value,
                   stringLength);
}

// The same split as setStmtAttr, so an attribute is always read from where it was set.
SQLRETURN ODBCRepeaterStatement::getStmtAttr(SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    if (paramAttributeIsLocal(attribute)) {
        return Statement::getStmtAttr(attribute, value, bufferLength, stringLength);
    }
    const AdaptedDriverEntryPoints& e = entries();
    // The narrow getter first, else the wide one, with the caller's buffer passed through
    // unchanged.
    auto* function = e.SQLGetStmtAttr != nullptr ? e.SQLGetStmtAttr : e.SQLGetStmtAttrW;
    return forward(function, "// could not stmt get attribute function", attribute, value,
                   bufferLength, stringLength);
}

// --- Diagnostics ---------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::nativeDiagRec(SQLSMALLINT recNumber, SQLCHAR* state,
                                               SQLINTEGER* native, SQLCHAR* message,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    // Reads a record straight from the native statement, converting from the wide form when the
    // driver has only that.
    traceLine("// SQLGetDiagRec_U");
    const AdaptedDriverEntryPoints& e = entries();
    // A statement that is not live answers SQL_NO_DATA, as if it had no records.
    SQLRETURN rc = SQL_NO_DATA;
    // The liveness check keeps a freed or stale handle away from the driver.
    if (!nativeStatementLive()) {
        // No native statement, no native records.
    } else if (e.SQLGetDiagRec != nullptr) {
        traceLine("// native mbs");
        // The narrow form writes straight into the caller's buffers with the caller's length.
        rc = e.SQLGetDiagRec(SQL_HANDLE_STMT, nativeStatement_, recNumber, state, native, message,
                             bufferLength, textLength);
    } else if (e.SQLGetDiagRecW != nullptr) {
        traceLine("// native wide");
        // Five state characters and a terminator.
        std::array<SQLWCHAR, 6> wideState{};
        // The wide message buffer is a fixed kNativeMessageSize units, whatever the caller's
        // buffer is.
        std::array<SQLWCHAR, kNativeMessageSize> wideMessage{};
        SQLSMALLINT wideLength = 0;
        rc = e.SQLGetDiagRecW(SQL_HANDLE_STMT, nativeStatement_, recNumber, wideState.data(),
                              native, wideMessage.data(), kNativeMessageSize, &wideLength);
        if (SQL_SUCCEEDED(rc)) {
            if (state != nullptr) {
                // At most five units of state are converted, and the result goes into the caller's
                // 6 bytes with a terminator.
                copyWholeCharacters(
                    wideToUtf8(wideState.data(), wideLengthBounded(wideState.data(), 5)), state, 6);
            }
            // Never past the wide buffer, whatever length the driver claims.
            std::int64_t units = wideLengthBounded(wideMessage.data(), kNativeMessageSize);
            // The driver's claimed length is used only when it is smaller than what the buffer
            // really holds: a claim of 40 with 40 units present gives 40, while a claim of 700 is
            // cut to the terminated length found in the buffer.
            if (wideLength >= 0 && wideLength < units) {
                units = wideLength;
            }
            const std::string text = wideToUtf8(wideMessage.data(), units);
            // Truncation is only measured when there is a message buffer, so asking for the length
            // alone stays SQL_SUCCESS.
            const bool cut = message != nullptr && copyWholeCharacters(text, message, bufferLength);
            // The length reported is the UTF-8 size of what was read, not of a message the wide
            // buffer cut.
            if (textLength != nullptr) {
                *textLength = saturatedShort(text.size());
            }
            // An error or SQL_SUCCESS_WITH_INFO from the driver is kept as it is; only a plain
            // success is downgraded.
            if (cut && rc == SQL_SUCCESS) {
                rc = SQL_SUCCESS_WITH_INFO;
            }
        }
    } else {
        // Neither diagnostic function exists, so the driver cannot be asked.
        traceLine("// could not call error function");
        rc = SQL_ERROR;
    }
    traceLine("// SQLGetDiagRec_U complete");
    return rc;
}

// Always record 1 with a kNativeMessageSize buffer length: the caller's message buffer must hold
// that many bytes.
SQLRETURN ODBCRepeaterStatement::getDiagRecU(SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                             SQLSMALLINT* textLength) {
    return nativeDiagRec(1, state, native, message, kNativeMessageSize, textLength);
}

// Each successful call moves on to the next native record; checkNative sets the count back to 0
// when a new native call starts.
SQLRETURN ODBCRepeaterStatement::error(SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    // The record number is one past the records already read.
    const SQLRETURN rc = nativeDiagRec(static_cast<SQLSMALLINT>(nativeRecordsRead_ + 1), state,
                                       native, message, bufferLength, textLength);
    if (SQL_SUCCEEDED(rc)) {
        // SQL_NO_DATA or an error leaves the count, so the same record number is asked again next
        // time.
        ++nativeRecordsRead_;
    }
    return rc;
}

// Records posted by this statement win; native records are read only when it has posted none, and
// recNumber then goes to the driver unchanged.
SQLRETURN ODBCRepeaterStatement::getDiagRec(SQLSMALLINT recNumber, SQLCHAR* state,
                                            SQLINTEGER* native, SQLCHAR* message,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    if (diagnostics_.isEmpty()) {
        traceLine("// getting native ODBC records");
        return nativeDiagRec(recNumber, state, native, message, bufferLength, textLength);
    }
    traceLine("// getting records that were already added to repeater");
    return Statement::getDiagRec(recNumber, state, native, message, bufferLength, textLength);
}

// Only the narrow SQLGetDiagField is used here; there is no wide fallback.
SQLRETURN ODBCRepeaterStatement::getDiagField(SQLSMALLINT recNumber, SQLSMALLINT identifier,
                                              SQLPOINTER value, SQLSMALLINT bufferLength,
                                              SQLSMALLINT* stringLength) {
    traceLine("// getDiagField");
    const AdaptedDriverEntryPoints& e = entries();
    // Checked before liveness: a driver without the function answers SQL_ERROR even for a
    // statement that is not live.
    if (e.SQLGetDiagField == nullptr) {
        traceLine("// could not call diag field function");
        return SQL_ERROR;
    }
    if (!nativeStatementLive()) {
        return SQL_NO_DATA;
    }
    return e.SQLGetDiagField(SQL_HANDLE_STMT, nativeStatement_, recNumber, identifier, value,
                             bufferLength, stringLength);
}

// Copies the next native record into the statement's own diagnostics, so later getDiagRec calls
// answer from it rather than from the driver.
void ODBCRepeaterStatement::repostNativeError() {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[kNativeMessageSize] = {};
    SQLSMALLINT length = 0;
    // Goes through error(), which advances the record count, and posts only on success, so
    // SQL_NO_DATA posts nothing.
    if (SQL_SUCCEEDED(error(state, &native, message, sizeof message, &length))) {
        post(reinterpret_cast<const char*>(state), native, reinterpret_cast<const char*>(message));
    }
}

// --- Bindings ---------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::bindCol(SQLUSMALLINT column, SQLSMALLINT valueType,
                                         SQLPOINTER value, SQLLEN bufferLength,
                                         SQLLEN* lengthOrIndicator) {
    // The adapted driver writes into the application's own buffer; this record lets fetches trace
    // the column and convert its text in place.
    auto record = std::make_unique<BoundColumn>();
    record->column = column;
    record->targetType = valueType;
    record->target = value;
    record->bufferLength = bufferLength;
    record->indicator = lengthOrIndicator;
    // A second bind of the same column replaces the earlier record, even when the driver then
    // refuses the bind.
    columns_[column] = std::move(record);
    return forward(entries().SQLBindCol, "// could not find bind column function", column,
                   valueType, value, bufferLength, lengthOrIndicator);
}

// SQL_C_DEFAULT resolves through the connection's default C type for the parameter's SQL type.
SQLSMALLINT ODBCRepeaterStatement::effectiveType(const BoundParameter& parameter) const {
    return parameter.valueType == SQL_C_DEFAULT ? connection_->defaultCType(parameter.sqlType)
                                                : parameter.valueType;
}

// The size of the internal buffer bound to the adapted driver before any value is known;
// copyParameter grows it later when a value needs more.
SQLLEN ODBCRepeaterStatement::initialBufferSize(const BoundParameter& parameter) const {
    const bool longText =
        parameter.sqlType == SQL_LONGVARCHAR || parameter.sqlType == SQL_WLONGVARCHAR;
    const SQLSMALLINT valueType = effectiveType(parameter);
    SQLLEN size = std::max<SQLLEN>(parameter.bufferLength, 0);
    // For DB2 long text the column size, capped at kDb2LongTextCap, replaces the application's
    // buffer length: a column size of 100 gives 100 even when the application bound 4000 bytes.
    if (longText && isDb2()) {
        size = static_cast<SQLLEN>(
            std::min<SQLULEN>(parameter.columnSize, static_cast<SQLULEN>(kDb2LongTextCap)));
    }
    // At least one byte, so that every parameter has an address of its own
    // for data at execution.
    return std::max({size, fixedSizeOf(valueType), SQLLEN{1}});
}

// The driver gets the internal buffer and indicatorValue, never the application's pointers, so any
// change of the buffer's address needs this call again.
SQLRETURN ODBCRepeaterStatement::bindNative(BoundParameter& parameter) {
    return forward(entries().SQLBindParameter, "// could not find bind parameter function",
                   parameter.number, parameter.inputOutputType, parameter.valueType,
                   parameter.sqlType, parameter.columnSize, parameter.decimalDigits,
                   static_cast<SQLPOINTER>(parameter.buffer.data()), parameter.bufferSize(),
                   &parameter.indicatorValue);
}

// With parameter binding the value is kept in an internal buffer bound once to the adapted driver;
// copyParameter fills it from the application's buffer before each run.
SQLRETURN ODBCRepeaterStatement::bindParameter(SQLUSMALLINT number, SQLSMALLINT inputOutputType,
                                               SQLSMALLINT valueType, SQLSMALLINT sqlType,
                                               SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                               SQLPOINTER value, SQLLEN bufferLength,
                                               SQLLEN* lengthOrIndicator) {
    // Without parameter binding the base Statement keeps the binding in its descriptors and
    // splices values into the text.
    if (!repeater_->usesParameterBinding()) {
        return Statement::bindParameter(number, inputOutputType, valueType, sqlType, columnSize,
                                        decimalDigits, value, bufferLength, lengthOrIndicator);
    }
    auto record = std::make_unique<BoundParameter>();
    record->number = number;
    record->inputOutputType = inputOutputType;
    record->valueType = valueType;
    record->sqlType = sqlType;
    record->columnSize = columnSize;
    record->decimalDigits = decimalDigits;
    record->value = value;
    record->bufferLength = bufferLength;
    record->indicator = lengthOrIndicator;
    // Zero-filled, so whatever the driver reads before the first copy is empty and terminated.
    record->buffer.assign(static_cast<std::size_t>(initialBufferSize(*record)), 0);
    // A placeholder until copyParameter stores the real indicator just before execution.
    record->indicatorValue = SQL_NTS;
    // The slot for this number receives the new record, replacing any earlier binding of it.
    auto& slot = parameters_[number];
    slot = std::move(record);
    // The adapted driver's refusal is the application's answer too.
    return bindNative(*slot);
}

// --- Parameter values ------------------------------------------------------------------

SQLLEN ODBCRepeaterStatement::applicationIndicator(const BoundParameter& parameter) const {
    // No indicator pointer reads as 0; copyParameter checks for null itself and uses SQL_NTS
    // instead.
    if (parameter.indicator == nullptr) {
        return 0;
    }
    // The bind offset is added in bytes to the indicator's address: with an offset of 64 the
    // indicator is read 64 bytes past the bound address.
    const SQLLEN* offset = getAttrParamBindOffsetPtr();
    const auto* address = reinterpret_cast<const unsigned char*>(parameter.indicator) +
                          (offset != nullptr ? *offset : 0);
    SQLLEN value = 0;
    // Read with memcpy, so an indicator at an unaligned offset is still read whole.
    std::memcpy(&value, address, sizeof value);
    return value;
}

// Fills the internal buffer and indicator from the application's current value, applying the bind
// offset, converting host text to UTF-8 and capping DB2 long text.
void ODBCRepeaterStatement::copyParameter(BoundParameter& parameter) {
    const SQLLEN* offsetPtr = getAttrParamBindOffsetPtr();
    const SQLLEN offset = offsetPtr != nullptr ? *offsetPtr : 0;
    // The same byte offset applies to the value as to the indicator.
    const auto* value = parameter.value != nullptr
                            ? static_cast<const unsigned char*>(parameter.value) + offset
                            : nullptr;
    const SQLSMALLINT valueType = effectiveType(parameter);
    // Both character and binary values are measured up to a NUL when the indicator is SQL_NTS.
    const bool narrow = valueType == SQL_C_CHAR || valueType == SQL_C_BINARY;
    const bool wide = valueType == SQL_C_WCHAR;
    const SQLLEN fixed = fixedSizeOf(valueType);
    // Without a length/indicator text is terminated (ODBC's rule).
    const SQLLEN v = parameter.indicator != nullptr ? applicationIndicator(parameter) : SQL_NTS;

    SQLLEN length = 0;
    SQLLEN indicator = v;
    // The indicator goes to the driver unchanged, so SQL_NULL_DATA and data-at-execution markers
    // keep their meaning and no bytes are copied.
    if (isOutputOnly(parameter.inputOutputType) || v == SQL_NULL_DATA || isDataAtExec(v)) {
        // Nothing to read: the value pointer may even be a token.
    } else if (value == nullptr) {
        // With no value pointer nothing is copied; SQL_NTS stays SQL_NTS and any other indicator
        // becomes 0.
        indicator = v == SQL_NTS ? SQL_NTS : 0;
    } else if (fixed > 0) {
        // A fixed-size value copies its whole size: SQL_C_LONG with indicator 0 copies 4 bytes and
        // sends indicator 4.
        length = fixed;
        indicator = v == SQL_NTS ? SQL_NTS : fixed;
    } else if (v == SQL_NTS) {
        // Measured within the application's buffer length when it is positive: "abc" then NUL in a
        // 10-byte buffer gives 3; a type that is neither text nor binary gives 0.
        length = wide ? measureWide(value, parameter.bufferLength)
                      : (narrow ? measureNarrow(value, parameter.bufferLength) : 0);
        // A NUL-measured binary value with no application indicator is sent with its byte count as
        // indicator.
        if (parameter.indicator == nullptr && valueType == SQL_C_BINARY) {
            indicator = length;
        }
    } else if (v >= 0) {
        // A length larger than a positive buffer length is cut to it: indicator 20 with an 8-byte
        // buffer copies 8 bytes and sends 8; with buffer length 0 all 20 are copied.
        length = parameter.bufferLength > 0 ? std::min(v, parameter.bufferLength) : v;
        indicator = length;
    } else {
        indicator = v;  // SQL_DEFAULT_PARAM, SQL_COLUMN_IGNORE: passed on
    }

    // Character data in the host's codeset reaches the adapted driver, which
    // speaks UTF-8, as UTF-8; bytes not valid in the codeset go as they are.
    std::optional<std::string> utf8;
    // Converted only for character data that is non-empty and only when the connection converts
    // text; the UTF-8 form may be longer or shorter than the host bytes.
    if (convertsText_ && valueType == SQL_C_CHAR && value != nullptr && length > 0) {
        utf8 = textToUtf8(std::string_view(reinterpret_cast<const char*>(value),
                                           static_cast<std::size_t>(length)),
                          connection_->languageEncoding());
        // The copied bytes and length switch to the converted text only when the conversion
        // succeeded.
        if (utf8) {
            value = reinterpret_cast<const unsigned char*>(utf8->data());
            length = static_cast<SQLLEN>(utf8->size());
            // A negative indicator such as SQL_NTS is kept; the zero-filled buffer supplies the
            // terminator it relies on.
            if (indicator >= 0) {
                indicator = length;
            }
        }
    }

    // Room for a terminator: one wide unit for wide text, one byte for character and binary data,
    // none for other types.
    const SQLLEN terminator = wide ? kWideUnit : (narrow ? 1 : 0);
    SQLLEN needed = length + terminator;
    // Only DB2 long text columns are capped; every other value may grow the buffer freely.
    const bool capped =
        isDb2() && (parameter.sqlType == SQL_LONGVARCHAR || parameter.sqlType == SQL_WLONGVARCHAR);
    if (capped && needed > kDb2LongTextCap) {
        length = kDb2LongTextCap - terminator;
        // A cut wide value is rounded down to whole units so no unit is split.
        if (wide) {
            length -= length % kWideUnit;
        }
        needed = kDb2LongTextCap;
        if (indicator >= 0) {
            indicator = length;
        }
    }
    // The buffer only grows, never shrinks; growing may move it, which is why the driver is
    // rebound right away.
    if (needed > parameter.bufferSize()) {
        // The adapted driver must see the new address and size.
        parameter.buffer.resize(static_cast<std::size_t>(needed));
        // Rebinds only when the driver has SQLBindParameter and the statement is live; a refusal
        // is only traced and the copy still goes into the grown buffer.
        if (entries().SQLBindParameter != nullptr && nativeStatementLive()) {
            const SQLRETURN rc = bindNative(parameter);
            if (!SQL_SUCCEEDED(rc)) {
                traceLine("// could not rebind parameter " + std::to_string(parameter.number));
            }
        }
    }
    // The whole buffer is cleared first, so a shorter value leaves none of the previous one behind
    // and text is always terminated.
    std::fill(parameter.buffer.begin(), parameter.buffer.end(), 0);
    if (value != nullptr && length > 0) {
        std::memcpy(parameter.buffer.data(), value, static_cast<std::size_t>(length));
    }
    // Kept for tracing only; the driver reads indicatorValue.
    parameter.copiedLength = length;
    // Stored where bindNative pointed the driver's indicator, so the driver reads it at execution.
    parameter.indicatorValue = indicator;
}

// Shows at most as many bytes as the application's indicator names, within what is available.
void ODBCRepeaterStatement::traceParameter(const BoundParameter& parameter,
                                           const unsigned char* bytes, SQLLEN available) const {
    const SQLLEN v = applicationIndicator(parameter);
    // SQL_NTS, SQL_NULL_DATA, zero and other non-positive indicators show no bytes.
    const SQLLEN shown = v > 0 ? std::min(v, available) : 0;
    traceLine("// parm (" + std::to_string(v) + "): " + std::to_string(parameter.number) + ": " +
              hexBytes(bytes, shown));
}

// The prepared path calls this with db2Rule true, executeQuery with false; only the former applies
// the DB2 length rule.
void ODBCRepeaterStatement::copyParameters(bool db2Rule) {
    // The DB2 rule also needs the adapted DBMS name to start with DB2.
    const bool db2 = db2Rule && isDb2();
    for (auto& [number, parameter] : parameters_) {
        copyParameter(*parameter);
        // For DB2, a real length or SQL_NTS becomes the whole buffer size: "abc" in a 16-byte
        // buffer goes with indicator 16, not 3.
        if (db2 && (parameter->indicatorValue >= 0 || parameter->indicatorValue == SQL_NTS)) {
            // NULL and data-at-execution markers keep their meaning.
            parameter->indicatorValue = parameter->bufferSize();
        }
        // With db2Rule each parameter is traced straight after its copy, showing up to the whole
        // buffer.
        if (db2Rule && isTracing()) {
            traceParameter(*parameter, parameter->buffer.data(), parameter->bufferSize());
        }
    }
    // Without db2Rule parameters are traced after all copies, showing only the bytes copied.
    if (!db2Rule && isTracing()) {
        for (const auto& [number, parameter] : parameters_) {
            traceParameter(*parameter, parameter->buffer.data(), parameter->copiedLength);
        }
    }
}

// After a successful run, writes each output parameter's indicator and bytes from the internal
// buffer back to the application, using the same bind offset as the copy in.
void ODBCRepeaterStatement::copyOutputParameters() {
    const SQLLEN* offsetPtr = getAttrParamBindOffsetPtr();
    const SQLLEN offset = offsetPtr != nullptr ? *offsetPtr : 0;
    for (auto& [number, parameter] : parameters_) {
        if (!returnsOutput(parameter->inputOutputType)) {
            continue;
        }
        // The indicator the driver left in indicatorValue reaches the application first, even for
        // NULL.
        if (parameter->indicator != nullptr) {
            auto* address = reinterpret_cast<unsigned char*>(parameter->indicator) + offset;
            std::memcpy(address, &parameter->indicatorValue, sizeof(SQLLEN));
        }
        // The application's buffer length, else the type's fixed size; text bound with length 0
        // gets 0 and no bytes back.
        const SQLLEN capacity = parameter->bufferLength > 0
                                    ? parameter->bufferLength
                                    : fixedSizeOf(effectiveType(*parameter));
        // A NULL result copies only the indicator.
        if (parameter->value != nullptr && capacity > 0 &&
            parameter->indicatorValue != SQL_NULL_DATA) {
            // Never more than either buffer holds: a capacity of 8 with a 20-byte internal buffer
            // copies 8 bytes, with no terminator added.
            const SQLLEN count = std::min(capacity, parameter->bufferSize());
            std::memcpy(static_cast<unsigned char*>(parameter->value) + offset,
                        parameter->buffer.data(), static_cast<std::size_t>(count));
        }
    }
}

// --- Preparation and execution ------------------------------------------------------------

bool ODBCRepeaterStatement::readOnlyRefusal(const std::string& text) {
    // Only a connection in read-only access mode refuses anything.
    if (connection_->getAttrAccessMode() != SQL_MODE_READ_ONLY) {
        return false;
    }
    // Refused when matchKeyword finds any of the five words in the text.
    const bool modifies = std::any_of(
        kModifyingWords.begin(), kModifyingWords.end(),
        [&text](const char* word) { return matchKeyword(text.c_str(), word) != nullptr; });
    if (modifies) {
        // Posted here so both callers only have to return SQL_ERROR.
        post("42000", kConfigurationNative, kReadOnlyMessage);
    }
    return modifies;
}

namespace {

// UTF-8 text as terminated 32-bit wide text.
std::vector<SQLWCHAR> widen(const std::string& text) {
    // One unit per UTF-8 byte plus a terminator is always enough, since a character never takes
    // fewer bytes than units.
    std::vector<SQLWCHAR> units(text.size() + 1, 0);
    // The buffer size is passed in bytes, matching the vector's whole size.
    utf8ToWide(std::string_view(text), units.data(),
               static_cast<std::int64_t>(units.size() * sizeof(SQLWCHAR)));
    return units;
}

// The driver signatures take non-const text; the string must outlive the call it is passed to.
SQLCHAR* mutableText(std::string& text) {
    return reinterpret_cast<SQLCHAR*>(text.data());
}

}  // namespace

// Prepares on the adapted driver when parameters are bound natively, else leaves preparation to
// the base Statement, which splices values.
SQLRETURN ODBCRepeaterStatement::prepare(const SQLCHAR* text, SQLINTEGER length) {
    // Earlier records would otherwise hide the native ones from getDiagRec.
    diagnostics_.clear();
    std::string sql = makeSqlString(text, length);
    // The read-only check runs before either path is chosen, so it applies to both.
    if (readOnlyRefusal(sql)) {
        return SQL_ERROR;
    }
    if (!repeater_->usesParameterBinding()) {
        // The base Statement gets the application's original text, before the backquote rewrite
        // below.
        return Statement::prepare(text, length);
    }
    // Any open result goes before the native statement is prepared again.
    releaseRecordset();
    // Backquoted names become double-quoted for the adapted dialect before the driver sees them.
    sql = backquotesToDoubleQuotes(sql, textDialect());
    const AdaptedDriverEntryPoints& e = entries();
    // Checked before checkNative, so a missing function reports a configuration error even on a
    // dead statement.
    if (e.SQLPrepare == nullptr && e.SQLPrepareW == nullptr) {
        postConfigurationError();
        return SQL_ERROR;
    }
    // checkNative has already posted the reason.
    if (checkNative() != SQL_SUCCESS) {
        return SQL_ERROR;
    }
    if (e.SQLPrepare != nullptr) {
        // The narrow form first; the rewritten text is terminated.
        return e.SQLPrepare(nativeStatement_, mutableText(sql), SQL_NTS);
    }
    // The wide copy lives until the call returns.
    std::vector<SQLWCHAR> wide = widen(sql);
    return e.SQLPrepareW(nativeStatement_, wide.data(), SQL_NTS);
}

// Runs text directly on the adapted driver, splicing parameter values first when the text needs
// it, then copies outputs back and caches the row count.
SQLRETURN ODBCRepeaterStatement::executeQuery(std::string text, SQLULEN parameterRow) {
    // Splicing decides the final text before anything is traced or checked below.
    if (needsSplicing(text)) {
        // A run that did not come through executeStatement still sends
        // every row of the parameter array.
        if (currentApd_->getArraySize() > 1) {
            // Every row of the parameter array goes through executeSplicedRows, which ends this
            // call.
            return executeSplicedRows(text, false);
        }
        // A failed splice returns SQL_ERROR without reaching the driver.
        if (spliceForDirectRun(text, parameterRow) != SQL_SUCCESS) {
            return SQL_ERROR;
        }
    }
    // The traced text is the final one, after any splicing.
    if (isTracing()) {
        traceLine("// repeater finalized query: " + text);
    }
    // Column descriptions of an earlier result must not describe this run's result.
    ird_->clearRecords();
    // Checked on the final text, after splicing.
    if (readOnlyRefusal(text)) {
        return SQL_ERROR;
    }
    // Native code 1000 marks a connection found lost before the run.
    if (!connected()) {
        post("HY000", kConnectionLostNative, "Connection lost");
        return SQL_ERROR;
    }
    // Bound parameters are copied without the DB2 rule on this path.
    copyParameters(false);

    const AdaptedDriverEntryPoints& e = entries();
    SQLRETURN rc = SQL_ERROR;
    // No direct execution function at all: a configuration error is posted and rc stays SQL_ERROR.
    if (e.SQLExecDirect == nullptr && e.SQLExecDirectW == nullptr) {
        postConfigurationError();
    } else if (checkNative() != SQL_SUCCESS) {
        rc = SQL_ERROR;
    } else if (e.SQLExecDirect != nullptr) {
        // Sent with SQL_NTS, so the text ends at its terminator.
        rc = e.SQLExecDirect(nativeStatement_, mutableText(text), SQL_NTS);
    } else {
        // Converted only for a driver that has just the wide form.
        std::vector<SQLWCHAR> wide = widen(text);
        if (isTracing()) {
            traceLine("// wide query: " +
                      hexBytes(reinterpret_cast<const unsigned char*>(wide.data()),
                               static_cast<SQLLEN>(wide.size() * sizeof(SQLWCHAR))));
        }
        rc = e.SQLExecDirectW(nativeStatement_, wide.data(), SQL_NTS);
    }

    // Output parameters and the row count are read only after a successful run.
    if (SQL_SUCCEEDED(rc)) {
        copyOutputParameters();
        if (e.SQLRowCount == nullptr) {
            traceLine("// could not call row count function");
        } else {
            SQLLEN count = 0;
            // The count is cached so rowCount can answer without another driver call; the next
            // checkNative clears it.
            if (SQL_SUCCEEDED(e.SQLRowCount(nativeStatement_, &count))) {
                setRowCount(count);
                runRowCount_ = count;
            }
        }
        return rc;
    }
    // The driver's record is copied into this statement's diagnostics before returning its code.
    repostNativeError();
    return rc;
}

// executeStatement, with the literals it splices, is in
// ODBCRepeaterStatementLiterals.cpp.

SQLRETURN ODBCRepeaterStatement::execDirect(const SQLCHAR* text, SQLINTEGER length) {
    // The lock is held for the whole base call, so every driver call it leads to runs under it.
    ConnectionLock lock(*repeater_);
    return Statement::execDirect(text, length);
}

// Executes the prepared statement: natively with copied parameters, or through the base Statement
// when values are spliced.
SQLRETURN ODBCRepeaterStatement::execute() {
    // Old records would hide the native ones from getDiagRec.
    diagnostics_.clear();
    // Checked before the lock is taken and before any result is released.
    if (!connected()) {
        post("08S01", 0, "");
        return SQL_ERROR;
    }
    // The previous result is dropped before the new run.
    releaseRecordset();
    // Held for the rest of the call, the base Statement path included.
    ConnectionLock lock(*repeater_);
    // The timer starts only when the query is logged.
    if (logsQueries()) {
        startTimer();
    }
    if (!repeater_->usesParameterBinding()) {
        // The base Statement splices values and runs the text, still under this lock.
        return Statement::execute();
    }
    const AdaptedDriverEntryPoints& e = entries();
    // A driver without SQLExecute gets SQL_ERROR with no posted record.
    if (e.SQLExecute == nullptr) {
        return SQL_ERROR;
    }
    if (checkNative() != SQL_SUCCESS) {
        return SQL_ERROR;
    }
    // The DB2 length rule applies on this prepared path.
    copyParameters(true);
    const SQLRETURN rc = e.SQLExecute(nativeStatement_);
    if (SQL_SUCCEEDED(rc)) {
        // Outputs are written back only on success; SQL_NEED_DATA leaves them to paramData.
        copyOutputParameters();
    }
    return rc;
}

// Takes no lock, so it can reach the driver while another thread holds the connection lock inside
// a call on this statement.
SQLRETURN ODBCRepeaterStatement::cancel() {
    // Often called from another thread while this statement runs: it
    // touches nothing of the statement's own.
    SQLRETURN(SQL_API * function)(SQLHSTMT) = entries().SQLCancel;
    if (function == nullptr) {
        traceLine("// could not find cancel function");
        return SQL_ERROR;
    }
    // A statement that is not live returns SQL_ERROR without calling the driver.
    return nativeStatementLive() ? function(nativeStatement_) : SQL_ERROR;
}

// Answers SQLParamData for data at execution, translating the driver's buffer address back into
// the application's value pointer.
SQLRETURN ODBCRepeaterStatement::paramData(SQLPOINTER* value) {
    if (!repeater_->usesParameterBinding()) {
        return Statement::paramData(value);
    }
    // Leftover bytes of a split character must reach the driver before it is told the value is
    // complete.
    if (!pieceCarry_.empty()) {
        // The value ended inside a character: its bytes go as they are, for
        // the server to refuse.
        const std::string rest = std::exchange(pieceCarry_, {});
        forward(entries().SQLPutData, "// could not find put data function",
                const_cast<char*>(rest.data()), static_cast<SQLLEN>(rest.size()));
    }
    // Reset for every call; set again only when the driver asks for a converted character
    // parameter.
    piecesAreText_ = false;
    const SQLRETURN rc =
        forward(entries().SQLParamData, "// could not find param data function", value);
    // The driver names the parameter it wants by the address of its internal buffer.
    if (rc == SQL_NEED_DATA && value != nullptr) {
        // The adapted driver names one of our buffers; the application
        // expects the value pointer it bound.
        for (const auto& [number, parameter] : parameters_) {
            // Every buffer holds at least one byte, so the addresses differ and a match is exact.
            if (*value == static_cast<SQLPOINTER>(parameter->buffer.data())) {
                traceLine("// driver token: " + pointerText(*value) +
                          " new value: " + pointerText(parameter->value));
                *value = parameter->value;
                // Later putData pieces for this parameter are converted from the host codeset.
                piecesAreText_ = convertsText_ && effectiveType(*parameter) == SQL_C_CHAR;
                break;
            }
        }
    } else if (SQL_SUCCEEDED(rc)) {
        // All data has been sent and the statement ran: outputs are copied back now.
        copyOutputParameters();
    }
    return rc;
}

// Sends a piece of data-at-execution data, converting it when the current parameter is host text.
SQLRETURN ODBCRepeaterStatement::putData(SQLPOINTER data, SQLLEN length) {
    if (!repeater_->usesParameterBinding()) {
        return Statement::putData(data, length);
    }
    // Only real text lengths are converted; SQL_NULL_DATA and other negative lengths, and null
    // data, go to the driver unchanged.
    if (piecesAreText_ && data != nullptr && (length >= 0 || length == SQL_NTS)) {
        const auto* bytes = static_cast<const char*>(data);
        return sendPiece(std::string_view(
            bytes, length == SQL_NTS ? std::strlen(bytes) : static_cast<std::size_t>(length)));
    }
    return forward(entries().SQLPutData, "// could not find put data function", data, length);
}

// One piece of a character value in the host's codeset, sent as UTF-8; the
// bytes of a character it ends inside wait for the next piece.
SQLRETURN ODBCRepeaterStatement::sendPiece(std::string_view bytes) {
    // Bytes carried from the last piece come first, so a character split across pieces is whole
    // again.
    std::string text = std::exchange(pieceCarry_, {});
    text.append(bytes);
    const StringEncoding host = connection_->languageEncoding();
    std::optional<std::string> utf8;
    std::size_t kept = 0;
    // A character of the codesets takes at most four bytes (GB18030).
    for (; kept < 4 && kept <= text.size(); ++kept) {
        utf8 = textToUtf8(std::string_view(text).substr(0, text.size() - kept), host);
        if (utf8) {
            break;
        }
    }
    // No prefix converted, so the whole text goes as it is and nothing is carried.
    if (!utf8) {
        // Not text in the codeset: sent as it is, for the server to refuse.
        utf8 = text;
        kept = 0;
    }
    // The dropped bytes wait for the next piece or for paramData.
    pieceCarry_ = text.substr(text.size() - kept);
    // Only the converted prefix is sent now.
    return forward(entries().SQLPutData, "// could not find put data function", utf8->data(),
                   static_cast<SQLLEN>(utf8->size()));
}

// Under the lock, like the other calls that move the native statement to a new result.
SQLRETURN ODBCRepeaterStatement::moreResults() {
    ConnectionLock lock(*repeater_);
    return forward(entries().SQLMoreResults, "// could not call more results function");
}

// Forwarded only when parameters are bound natively; otherwise the base Statement describes them.
SQLRETURN ODBCRepeaterStatement::describeParam(SQLUSMALLINT number, SQLSMALLINT* dataType,
                                               SQLULEN* parameterSize, SQLSMALLINT* decimalDigits,
                                               SQLSMALLINT* nullable) {
    if (!repeater_->usesParameterBinding()) {
        return Statement::describeParam(number, dataType, parameterSize, decimalDigits, nullable);
    }
    const SQLRETURN rc =
        forward(entries().SQLDescribeParam, "// could not call describe param function", number,
                dataType, parameterSize, decimalDigits, nullable);
    // A driver's SQL_LONGVARCHAR is reported as SQL_WLONGVARCHAR.
    if (SQL_SUCCEEDED(rc) && dataType != nullptr && *dataType == SQL_LONGVARCHAR) {
        *dataType = SQL_WLONGVARCHAR;
    }
    return rc;
}

// With parameter binding the adapted driver counts the markers of the prepared text.
SQLRETURN ODBCRepeaterStatement::numParams(SQLSMALLINT* count) {
    if (!repeater_->usesParameterBinding()) {
        return Statement::numParams(count);
    }
    return forward(entries().SQLNumParams, "// could not find num params function", count);
}

// --- Results ------------------------------------------------------------------------------

void ODBCRepeaterStatement::traceFetchedColumns() const {
    // Traces each bound column's bytes after a fetch, as much as its indicator names.
    for (const auto& [number, column] : columns_) {
        if (column->target == nullptr) {
            continue;
        }
        // A column bound without an indicator shows no bytes.
        const SQLLEN length = column->indicator != nullptr ? *column->indicator : 0;
        // Shown bytes never exceed the buffer length, or the fixed size when the buffer length is
        // 0.
        const SQLLEN bound =
            column->bufferLength > 0 ? column->bufferLength : fixedSizeOf(column->targetType);
        const SQLLEN shown = length > 0 ? std::min(length, bound) : 0;
        traceLine("// repeater fetch column (" + std::to_string(length) +
                  "): " + std::to_string(number) + ": " +
                  hexBytes(static_cast<const unsigned char*>(column->target), shown));
        // Timestamps are also written out field by field, read with memcpy from the bound buffer.
        if (column->targetType == SQL_C_TYPE_TIMESTAMP) {
            SQL_TIMESTAMP_STRUCT t{};
            std::memcpy(&t, column->target, sizeof t);
            traceLine("// repeater fetch timestamp: " + std::to_string(t.year) + "-" +
                      std::to_string(t.month) + "-" + std::to_string(t.day) + " " +
                      std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
                      std::to_string(t.second) + "." + std::to_string(t.fraction));
        }
    }
}

// Hot: runs for every row, kept beside the rest of the per-row path.
[[gnu::hot]] SQLRETURN ODBCRepeaterStatement::fetch() {
    // This runs for every row: the untraced path does nothing but forward.
    if (isTracing()) {
        // All tracing work lives in tracedFetch, keeping this path short.
        return tracedFetch();
    }
    // The driver writes straight into the application's bound buffers.
    const SQLRETURN rc = forward(entries().SQLFetch, "// could not find fetch function");
    // SQL_NO_DATA ends the result; any other failure has its record copied into this statement.
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) {
        repostNativeError();
    }
    // Bound character columns are converted from UTF-8 to the host codeset in place.
    return convertsText_ ? convertBoundText(rc, nullptr) : rc;
}

// The same as fetch, with trace lines for the call, each bound column and the return code.
SQLRETURN ODBCRepeaterStatement::tracedFetch() {
    traceLine("// repeater fetch");
    const SQLRETURN rc = forward(entries().SQLFetch, "// could not find fetch function");
    if (rc == SQL_NO_DATA) {
        // The end of the result: nothing to read back from the adapted driver.
    } else if (!SQL_SUCCEEDED(rc)) {
        repostNativeError();
    } else {
        traceFetchedColumns();
    }
    traceLine("// repeater fetch return: " + std::to_string(rc));
    return convertsText_ ? convertBoundText(rc, nullptr) : rc;
}

// convertBoundText also drops any text kept by getData, even when nothing is converted.
SQLRETURN ODBCRepeaterStatement::fetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
    return convertBoundText(forward(entries().SQLFetchScroll,
                                    "// could not find fetch scroll function", orientation, offset),
                            nullptr);
}

// The count of rows the driver reports is passed on, so only rows really fetched are converted.
SQLRETURN ODBCRepeaterStatement::extendedFetch(SQLUSMALLINT orientation, SQLLEN offset,
                                               SQLULEN* rowCount, SQLUSMALLINT* rowStatus) {
    return convertBoundText(
        forward(entries().SQLExtendedFetch, "// could not find extended fetch function",
                orientation, offset, rowCount, rowStatus),
        rowCount);
}

// Converts every bound character column of the fetched rows from UTF-8 to the host codeset, in
// place in the application's buffers.
SQLRETURN ODBCRepeaterStatement::convertBoundText(SQLRETURN fetched, const SQLULEN* rowCount) {
    // The cursor moved: what getData kept of a value is gone.
    hostText_.reset();
    // Nothing to convert after a failed fetch, without conversion, or without bound columns;
    // fetched is returned unchanged.
    if (!convertsText_ || !SQL_SUCCEEDED(fetched) || columns_.empty()) {
        return fetched;
    }
    // Reads a row attribute through this statement's getStmtAttr, falling back to the given value
    // when the call fails.
    const auto attribute = [this](SQLINTEGER name, auto fallback) {
        auto value = fallback;
        return SQL_SUCCEEDED(getStmtAttr(name, &value, 0, nullptr)) ? value : fallback;
    };
    // These row attributes are not local, so they come from the adapted driver.
    const auto arraySize = attribute(SQL_ATTR_ROW_ARRAY_SIZE, static_cast<SQLULEN>(1));
    const auto bindType =
        attribute(SQL_ATTR_ROW_BIND_TYPE, static_cast<SQLULEN>(SQL_BIND_BY_COLUMN));
    // A null offset pointer means no offset.
    const auto* offset = attribute(SQL_ATTR_ROW_BIND_OFFSET_PTR, static_cast<SQLLEN*>(nullptr));
    const auto* fetchedRows = attribute(SQL_ATTR_ROWS_FETCHED_PTR, static_cast<SQLULEN*>(nullptr));
    // Rows come from extendedFetch's count, else the rows-fetched pointer, else the array size and
    // at least 1.
    const SQLULEN rows = rowCount != nullptr      ? *rowCount
                         : fetchedRows != nullptr ? *fetchedRows
                                                  : std::max<SQLULEN>(arraySize, 1);
    // The bind offset moves both the cells and the indicators.
    const SQLLEN shift = offset != nullptr ? *offset : 0;
    for (const auto& [number, column] : columns_) {
        // Only character columns with a buffer are converted.
        if (column->targetType != SQL_C_CHAR || column->target == nullptr) {
            continue;
        }
        // Never beyond the array size, whatever count the driver reported.
        for (SQLULEN row = 0; row < std::min(rows, std::max<SQLULEN>(arraySize, 1)); ++row) {
            // Column-wise cells lie bufferLength apart and indicators sizeof(SQLLEN) apart;
            // row-wise both use the row size, so with bind type 48 row 2 starts 96 bytes in.
            const SQLLEN stride = bindType == SQL_BIND_BY_COLUMN ? column->bufferLength
                                                                 : static_cast<SQLLEN>(bindType);
            const SQLLEN indicatorStride =
                bindType == SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(sizeof(SQLLEN)) : stride;
            char* cell = static_cast<char*>(column->target) + shift + row * stride;
            SQLLEN* indicator =
                column->indicator == nullptr
                    ? nullptr
                    : reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(column->indicator) + shift +
                                                row * indicatorStride);
            // Each cell is converted within its own buffer length.
            convertBoundCell(cell, column->bufferLength, indicator);
        }
    }
    return fetched;
}

// One fetched cell: the adapted driver's UTF-8 (cut, where it did not fit,
// before its last whole character) becomes the host's codeset in place; the
// length of a value that was cut stays the adapted driver's.
void ODBCRepeaterStatement::convertBoundCell(char* cell, SQLLEN bufferLength,
                                             SQLLEN* indicator) const {
    // NULL cells and cells without room are left as they are.
    if (bufferLength <= 0 || (indicator != nullptr && *indicator == SQL_NULL_DATA)) {
        return;
    }
    // The return value is the number of bytes the cell holds after conversion.
    const std::size_t held = convertBufferText(cell, static_cast<std::size_t>(bufferLength),
                                               connection_->languageEncoding());
    // Only a value that fit whole gets its new length; a cut value keeps the driver's length and
    // negative indicators such as SQL_NO_TOTAL stay.
    if (indicator != nullptr && *indicator >= 0 && *indicator < bufferLength) {
        *indicator = static_cast<SQLLEN>(held);
    }
}

// Forwarded unchanged.
SQLRETURN ODBCRepeaterStatement::numResultCols(SQLSMALLINT* count) {
    return forward(entries().SQLNumResultCols, "// could not find num result cols function", count);
}

// Answers from the count executeQuery cached when nothing has reached the driver since, else asks
// the driver.
SQLRETURN ODBCRepeaterStatement::rowCount(SQLLEN* count) {
    // The cached count exists only until the next native call clears it.
    if (runRowCount_) {
        // Nothing reached the adapted driver since it told the count.
        if (count != nullptr) {
            *count = *runRowCount_;
        }
        // Used once; the next call asks the driver.
        runRowCount_.reset();
        return SQL_SUCCESS;
    }
    // The driver's own count.
    return forward(entries().SQLRowCount, "// could not find row count function", count);
}

// Character data goes through getHostText when the connection converts text; any other type goes
// to the driver.
SQLRETURN ODBCRepeaterStatement::getData(SQLUSMALLINT column, SQLSMALLINT valueType,
                                         SQLPOINTER value, SQLLEN bufferLength,
                                         SQLLEN* lengthOrIndicator) {
    // Without conversion every call is forwarded unchanged.
    if (convertsText_) {
        if (valueType == SQL_C_CHAR) {
            return getHostText(column, value, bufferLength, lengthOrIndicator);
        }
        // Another type ends any kept text, so a later character call on the column reads it from
        // the driver again.
        hostText_.reset();
    }
    return forward(entries().SQLGetData, "// could not find get data function", column, valueType,
                   value, bufferLength, lengthOrIndicator);
}

// The adapted connection speaks UTF-8: a host of another codeset gets its
// text in that codeset, what it cannot hold as "?", and in pieces of whole
// characters.
SQLRETURN ODBCRepeaterStatement::getHostText(SQLUSMALLINT column, SQLPOINTER value,
                                             SQLLEN bufferLength, SQLLEN* lengthOrIndicator) {
    // On the first call for a column, or after another column, the whole value is read from the
    // driver, converted once and kept; later calls hand out what is left.
    if (!hostText_ || hostText_->column != column) {
        hostText_.reset();
        std::string utf8;
        // Each chunk holds 4095 bytes of data and the driver's terminator.
        char chunk[4096];
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc =
                forward(entries().SQLGetData, "// could not find get data function", column,
                        SQL_C_CHAR, chunk, static_cast<SQLLEN>(sizeof chunk), &indicator);
            // A driver error, SQL_NO_DATA or NULL stops the reading.
            if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) {
                // SQL_NO_DATA after chunks were read means the value is complete; with nothing
                // read it is returned as it is.
                if (rc == SQL_NO_DATA && !utf8.empty()) {
                    break;
                }
                // A NULL value reports SQL_NULL_DATA and returns the driver's success code.
                if (SQL_SUCCEEDED(rc) && lengthOrIndicator != nullptr) {
                    *lengthOrIndicator = SQL_NULL_DATA;
                }
                return rc;
            }
            // A value that fit gives its real length; otherwise, SQL_NO_TOTAL included, the chunk
            // holds 4095 bytes before its terminator.
            const bool whole = indicator >= 0 && indicator < static_cast<SQLLEN>(sizeof chunk);
            // A 10000-byte value gives indicators 10000 and 5905 with 4095 bytes each, then 1810
            // whole bytes with SQL_SUCCESS, 10000 in all.
            utf8.append(chunk, whole ? static_cast<std::size_t>(indicator) : sizeof chunk - 1);
            // SQL_SUCCESS_WITH_INFO means more remains.
            if (rc == SQL_SUCCESS) {
                break;
            }
        }
        const StringEncoding host = connection_->languageEncoding();
        // The whole value is converted at once, so no character is split between chunks.
        hostText_ = HostText{column, convertText(utf8, kEncodingUtf8, host)};
    } else if (hostText_->rest.empty()) {
        return SQL_NO_DATA;
    }
    // With no buffer the size is 0, so only the length is reported and nothing is consumed beyond
    // what the piece says.
    const TextPiece piece =
        copyBytePiece(hostText_->rest, connection_->languageEncoding(), static_cast<char*>(value),
                      value != nullptr ? bufferLength : 0);
    if (lengthOrIndicator != nullptr) {
        *lengthOrIndicator = piece.lengthValue;
    }
    // Only the bytes copied leave the kept text; the rest waits for the next call.
    hostText_->rest.erase(0, piece.sourceBytes);
    // A cut piece posts 01004 so the application calls again for the rest.
    if (piece.truncated) {
        post("01004", 0, "String data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// The kept text belongs to the closed cursor's current row.
SQLRETURN ODBCRepeaterStatement::closeCursor() {
    hostText_.reset();
    return forward(entries().SQLCloseCursor, "// could not call close cursor function");
}
