/*
 * Carries an ODBC statement from its text to execution: preparing or directly executing text,
 * binding parameters, collecting data-at-execution pieces, and turning each parameter into an SQL
 * literal that is spliced into the text. prepare keeps the text in preparedText_ and sets the IPD
 * count from the '?' markers found outside quotes. execute and execDirect put the text to run in
 * sqlText_, call declareCursor, then executeAndOpen, which runs executeStatement and openCursor
 * and sets state_. bindParameter writes fields into the current APD and the IPD; paramData and
 * putData find pending data-at-execution parameters and gather their bytes in a malloc'd block
 * hung on the IPD record. substituteParameters reads each APD record through readSlot, formats it
 * with formatParameter and splices the literals in parameter order.
 */
#include <sqlucode.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "driver/sql/SqlTextScanner.h"
#include "driver/api/TraceWriter.h"
#include "driver/core/Connection.h"
#include "driver/core/CursorRecordset.h"
#include "driver/core/Descriptor.h"
#include "driver/core/DescriptorRecord.h"
#include "driver/core/OdbcTypes.h"
#include "driver/core/Recordset.h"
#include "driver/core/Statement.h"
#include "driver/core/StringOutput.h"
#include "driver/core/TextEncoding.h"

namespace {

// Both codes count as success; callers that pass SQL_SUCCESS_WITH_INFO on keep its diagnostics
// visible.
bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// SQL_LEN_DATA_AT_EXEC(n) is SQL_LEN_DATA_AT_EXEC_OFFSET minus n, so any value at or below the
// offset marks data at execution; for example, n = 20 gives -120, which is below -100.
bool isDataAtExec(SQLLEN marker) {
    return marker == SQL_DATA_AT_EXEC || marker <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// Copies bytes instead of dereferencing, so values in application buffers of any alignment can be
// read; T must be trivially copyable.
template <typename T>
T load(const void* address) {
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

// Descriptor fields carry integers packed into an SQLPOINTER; this packs one for setDescField.
SQLPOINTER pointerValue(std::intptr_t value) {
    return reinterpret_cast<SQLPOINTER>(value);
}

// The offset is the bind offset in bytes, added to a bound address before any row stride.
const char* offsetAddress(const void* base, SQLLEN offset) {
    return static_cast<const char*>(base) + offset;
}

// What the application gave for one parameter in one row of a parameter
// array: the value's address and the length and indicator read now, at
// execution, through the bind type and the bind offset.
struct ParameterSlot {
    // Null when the APD has no record for the number; every other field then keeps its default.
    DescriptorRecord* record = nullptr;
    const void* value = nullptr;
    bool hasIndicator = false;
    bool hasLength = false;
    SQLLEN indicator = 0;
    SQLLEN length = 0;

    // The indicator, or the length when only that was given: where
    // SQL_NULL_DATA and the data-at-execution values stand.
    SQLLEN marker() const { return hasIndicator ? indicator : (hasLength ? length : 0); }
};

// The bind offset, when the application set one, shifts every bound address alike. Bind type 0
// means column-wise binding, where indicators lie one SQLLEN apart; otherwise the bind type is the
// byte size of one row's structure. With an 8-byte SQLLEN, column-wise row 3 reads its indicator
// at base + offset + 24, and with bind type 40, row 2 reads it at base + offset + 80. The value
// address itself comes from elementAddress, given the C type and octet length.
ParameterSlot readSlot(const Descriptor& apd, SQLUSMALLINT number, SQLULEN row) {
    ParameterSlot slot;
    slot.record = apd.record(static_cast<SQLSMALLINT>(number));
    if (slot.record == nullptr) {
        return slot;
    }
    const SQLLEN offset = apd.getBindOffsetPtr() != nullptr ? *apd.getBindOffsetPtr() : 0;
    const SQLINTEGER bindType = apd.getBindType();
    // The stride used for the indicator and length arrays; the data array's stride is left to
    // elementAddress.
    const auto lengthStride = static_cast<SQLULEN>(bindType != 0 ? bindType : sizeof(SQLLEN));
    if (SQLPOINTER data = slot.record->getDataPtr(); data != nullptr) {
        slot.value =
            apd.elementAddress(const_cast<char*>(offsetAddress(data, offset)),
                               slot.record->getConciseType(), row, slot.record->getOctetLength());
    }
    if (const SQLLEN* indicator = slot.record->getIndicatorPtr(); indicator != nullptr) {
        slot.hasIndicator = true;
        // Both arrays may sit at any alignment inside a row structure, hence load.
        slot.indicator = load<SQLLEN>(offsetAddress(indicator, offset) + row * lengthStride);
    }
    // bindParameter points both this and the indicator at one buffer, so the two reads then give
    // the same value.
    if (const SQLLEN* length = slot.record->getOctetLengthPtr(); length != nullptr) {
        slot.hasLength = true;
        slot.length = load<SQLLEN>(offsetAddress(length, offset) + row * lengthStride);
    }
    return slot;
}

// A data-at-execution parameter collects its data in its IPD record; it is
// pending until SQLPutData attached something there.
bool awaitsData(const Descriptor& ipd, SQLUSMALLINT number) {
    // putData sets the indicator on the first piece, even a NULL one, and gives every data piece a
    // block of at least one byte; either one ends the wait.
    const DescriptorRecord* record = ipd.record(static_cast<SQLSMALLINT>(number));
    return record != nullptr && record->getDataPtr() == nullptr &&
           record->getIndicatorPtr() == nullptr;
}

// Bytes of a fixed-size application type; 0 for character, binary and
// unknown types, whose length the application states.
std::size_t fixedElementSize(SQLSMALLINT cType) {
    // putData uses a non-zero size to accept a fixed type only as one whole piece and to ignore
    // the stated length.
    struct Row {
        SQLSMALLINT cType;
        std::size_t size;
    };
    static constexpr Row kSizes[] = {
        {SQL_C_UTINYINT, 1},
        {SQL_C_STINYINT, 1},
        {SQL_C_TINYINT, 1},
        {SQL_C_BIT, 1},
        {SQL_C_USHORT, 2},
        {SQL_C_SSHORT, 2},
        {SQL_C_SHORT, 2},
        {SQL_C_ULONG, 4},
        {SQL_C_SLONG, 4},
        {SQL_C_LONG, 4},
        {SQL_C_FLOAT, 4},
        {SQL_C_DOUBLE, 8},
        {SQL_C_UBIGINT, 8},
        {SQL_C_SBIGINT, 8},
        {SQL_C_DATE, sizeof(SQL_DATE_STRUCT)},
        {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)},
        {SQL_C_TIME, sizeof(SQL_TIME_STRUCT)},
        {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)},
        {SQL_C_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
        {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
        {SQL_C_NUMERIC, sizeof(SQL_NUMERIC_STRUCT)},
        {SQL_C_GUID, sizeof(SQLGUID)},
    };
    // A linear search; the table is small and each type appears once.
    for (const Row& row : kSizes) {
        if (row.cType == cType) {
            return row.size;
        }
    }
    return 0;
}

// Integer and floating-point parameters as literals, one row per type.
// Floating-point values use the shortest text that reads back as the same
// value, in the C locale's notation whatever the process locale.
template <typename T>
std::string integerText(const void* value) {
    // std::to_string promotes the char types to int, so SQL_C_BIT and the tinyint types come out
    // as digits, e.g. 1 gives "1", not a character.
    return std::to_string(load<T>(value));
}

template <typename T>
std::string floatingText(const void* value) {
    // Infinity and NaN have no SQL literal; the empty result makes formatParameter post 22003.
    const T number = load<T>(value);
    if (!std::isfinite(number)) {
        return {};
    }
    // 64 bytes exceed the longest shortest-form text of any float or double.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

// Maps a C type to the function that turns its bytes into literal text.
struct NumberRow {
    SQLSMALLINT cType;
    std::string (*format)(const void*);
};

// clang-format off
const NumberRow kNumbers[] = {
    {SQL_C_UTINYINT, integerText<unsigned char>},
    {SQL_C_UBIGINT,  integerText<SQLUBIGINT>},
    {SQL_C_STINYINT, integerText<signed char>},
    {SQL_C_TINYINT,  integerText<signed char>},
    {SQL_C_BIT,      integerText<signed char>},
    {SQL_C_SBIGINT,  integerText<SQLBIGINT>},
    {SQL_C_ULONG,    integerText<SQLUINTEGER>},
    {SQL_C_SLONG,    integerText<SQLINTEGER>},
    {SQL_C_LONG,     integerText<SQLINTEGER>},
    {SQL_C_USHORT,   integerText<SQLUSMALLINT>},
    {SQL_C_SSHORT,   integerText<SQLSMALLINT>},
    {SQL_C_SHORT,    integerText<SQLSMALLINT>},
    {SQL_C_FLOAT,    floatingText<float>},
    {SQL_C_DOUBLE,   floatingText<double>},
};
// clang-format on

const NumberRow* findNumber(SQLSMALLINT cType) {
    // Returns null for non-numeric types, which formatParameter then handles in its switch.
    for (const NumberRow& row : kNumbers) {
        if (row.cType == cType) {
            return &row;
        }
    }
    return nullptr;
}

// An SQL numeric literal: sign, digits with at most one point, optional
// exponent. Only such text may go into the SQL text unquoted.
bool isNumericLiteral(std::string_view text) {
    // Traced: "-12.5e3", ".5" and "5." pass; "." fails with no digits, "1e" fails with no exponent
    // digits, and "1.5x" fails because the scan stops before the end.
    std::size_t i = 0;
    const auto digitsAt = [&](std::size_t& position) {
        const std::size_t start = position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            ++position;
        }
        return position - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = digitsAt(i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += digitsAt(i);
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digitsAt(i) == 0) {
            return false;
        }
    }
    return i == text.size();
}

// Strips isAsciiSpace characters from both ends only: "  42 " becomes "42", while "4 2" keeps its
// inner space.
std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && isAsciiSpace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isAsciiSpace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Bytes of NUL-terminated data, never looking past `bound` when the
// application gave a buffer length.
std::size_t terminatedLength(const char* text, SQLLEN bound) {
    // A bound of 0 or below means no buffer length was given, and the scan is then unlimited; with
    // a bound of 8, ten unterminated letters count as 8.
    return bound > 0 ? strnlen(text, static_cast<std::size_t>(bound)) : std::strlen(text);
}

// Units of wide text before its zero unit, at most `limit`; read unit by
// unit, as the buffer need not be aligned for its units.
std::size_t wideTerminatedUnits(const void* value, std::size_t unitSize, std::size_t limit) {
    // Each unit is copied into a zeroed 32-bit word, so units of 2 or 4 bytes test as zero
    // whatever the byte order. The result counts units, not bytes.
    const auto* bytes = static_cast<const unsigned char*>(value);
    std::size_t units = 0;
    while (units < limit) {
        std::uint32_t unit = 0;
        std::memcpy(&unit, bytes + units * unitSize, unitSize);
        if (unit == 0) {
            break;
        }
        ++units;
    }
    return units;
}

// Traces show only the first 10 bytes, each as two hex digits and a space; callers label longer
// data "(truncated)". piece holds two digits and the NUL.
std::string hexBytes(const unsigned char* bytes, std::size_t count) {
    std::string text;
    char piece[4];
    for (std::size_t i = 0; i < count && i < 10; ++i) {
        std::snprintf(piece, sizeof piece, "%02x", bytes[i]);
        text += piece;
        text += ' ';
    }
    return text;
}

// The year is padded with spaces to four columns; month and day are zero-padded to two.
std::string datePart(int year, unsigned month, unsigned day) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%4d-%02u-%02u", year, month, day);
    return buffer;
}

std::string timePart(unsigned hour, unsigned minute, unsigned second) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", hour, minute, second);
    return buffer;
}

// Fractions of a second are nanoseconds: always nine digits.
std::string timestampText(const SQL_TIMESTAMP_STRUCT& value) {
    // Sixteen bytes fit the point, up to ten digits of any 32-bit value, and the NUL.
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09u", static_cast<unsigned>(value.fraction));
    return datePart(value.year, value.month, value.day) + " " +
           timePart(value.hour, value.minute, value.second) + fraction;
}

// The literal of a date, time or timestamp for an SQL type: bare text for
// character types (quoted once by formatBinary), an escape clause for the
// datetime types, nothing for any other type.
std::string dateTimeLiteral(const SQL_TIMESTAMP_STRUCT& value, SQLSMALLINT sqlType,
                            const std::string& characterText) {
    // formatDate and formatTime pass a struct whose unused fields are zero, and only the fields
    // the chosen clause prints are read.
    if (isCharacterSqlType(sqlType)) {
        return characterText;
    }
    switch (sqlType) {
        case SQL_DATE:
        case SQL_TYPE_DATE:
            return "{d '" + datePart(value.year, value.month, value.day) + "' }";
        case SQL_TIME:
        case SQL_TYPE_TIME:
            return "{t '" + timePart(value.hour, value.minute, value.second) + "' }";
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP:
            return "{ts '" + timestampText(value) + "' }";
        default:
            return {};
    }
}

}  // namespace

// --- Execution hooks and steps -----------------------------------------------------

SQLRETURN Statement::executeQuery(std::string /*text*/, SQLULEN /*parameterRow*/) {
    return SQL_SUCCESS;
}

SQLRETURN Statement::executeStatement(std::string& /*text*/) {
    return SQL_SUCCESS;
}

// A null text runs as an empty statement.
SQLRETURN Statement::executeText(const char* text) {
    std::string statementText = text != nullptr ? text : "";
    return executeStatement(statementText);
}

// Rewrites a select into "declare <name> cursor for <select>" when the statement asks for an
// updatable concurrency or has a cursor name, unless the connection avoids server cursors.
// openCursor acts on serverCursor_ only, so both run together for each text. It always returns
// SQL_SUCCESS.
SQLRETURN Statement::declareCursor(std::string& text) {
    // The flag describes the text about to run, nothing older.
    serverCursor_ = false;
    const bool wanted = concurrency_ != SQL_CONCUR_READ_ONLY || !cursorName_.empty();
    if (wanted && !connection_->avoidServerCursors() &&
        matchKeyword(text.c_str(), "select") != nullptr) {
        text = "declare " + cursorName() + " cursor for " + text;
        serverCursor_ = true;
    }
    return SQL_SUCCESS;
}

// Only a text that declareCursor rewrote gets a CursorRecordset. The old recordset is released
// first. An allocation failure is traced, posted as HY001 and returned as SQL_ERROR. The row count
// becomes -1, unknown, as a cursor's rows are read later.
SQLRETURN Statement::openCursor() {
    if (!serverCursor_) {
        return SQL_SUCCESS;
    }
    try {
        releaseRecordset();
        recordset_ = std::make_unique<CursorRecordset>(this);
    } catch (const std::bad_alloc& exception) {
        if (isTracing()) {
            writeTrace(std::string("// Exception: ") + exception.what() + "\n");
        }
        postState("HY001");
        return SQL_ERROR;
    }
    setRowCount(-1);
    return SQL_SUCCESS;
}

// state_ changes only when both steps succeed. It becomes ExecutedWithResults when a recordset
// exists. If execution gave SQL_SUCCESS_WITH_INFO and the open gave SQL_SUCCESS, the caller sees
// SQL_SUCCESS_WITH_INFO; if only the open gave a warning, that is returned.
SQLRETURN Statement::executeAndOpen() {
    const SQLRETURN executed = executeStatement(sqlText_);
    if (!succeeded(executed)) {
        return executed;
    }
    const SQLRETURN opened = openCursor();
    if (!succeeded(opened)) {
        return opened;
    }
    state_ = recordset_ != nullptr ? StatementState::ExecutedWithResults : StatementState::Executed;
    // A warning of the execution stays visible behind the cursor's success.
    return executed == SQL_SUCCESS_WITH_INFO ? executed : opened;
}

// --- SQLPrepare, SQLExecDirect, SQLExecute -----------------------------------------

bool Statement::refusesNul(const std::string& text) {
    // Texts without a NUL, or connections that read NULs, pass untouched.
    if (readsNulCharacters() || text.find('\0') == std::string::npos) {
        return false;
    }
    // The server would end the statement at it.
    postState("42000", "The statement holds a NUL character; it is not sent");
    return true;
}

// Only preparedText_ and the IPD count change; sqlText_ is left for execute to fill. A refused
// text is cleared, so a later execute does not send it.
SQLRETURN Statement::prepare(const SQLCHAR* text, SQLINTEGER length) {
    diagnostics_.clear();
    discardResult();
    preparedText_ = makeStatementText(text, length);
    if (refusesNul(preparedText_)) {
        preparedText_.clear();
        return SQL_ERROR;
    }
    // Uses the same dialect that spliceLiterals uses, so the marker count matches the places
    // values go.
    const std::int32_t markers = countOutsideQuotes(preparedText_, "?", textDialect());
    // Clamped to the descriptor count's type: 40000 markers give a count of 32767.
    ipd_->setCount(static_cast<SQLSMALLINT>(
        std::min<std::int32_t>(markers, std::numeric_limits<SQLSMALLINT>::max())));
    resetResultDescription();
    markBeforeStart();
    if (isTracing()) {
        writeTrace("// prepared SQL: " + preparedText_ + "\n");
    }
    state_ = StatementState::Prepared;
    return SQL_SUCCESS;
}

// The steps run in order: the text is checked for NULs, the row arrays are freed, declareCursor
// may rewrite sqlText_, and executeAndOpen then sends that text and reads the serverCursor_ flag
// it set.
SQLRETURN Statement::execDirect(const SQLCHAR* text, SQLINTEGER length) {
    diagnostics_.clear();
    // A new execution leaves nothing of the previous result behind.
    discardResult();
    sqlText_ = makeStatementText(text, length);
    if (refusesNul(sqlText_)) {
        return SQL_ERROR;
    }
    resetResultDescription();
    ipd_->freeRowArrays();
    markBeforeStart();
    declareCursor(sqlText_);
    return executeAndOpen();
}

// Copying preparedText_ into sqlText_ keeps the declare rewrite out of the prepared text, so each
// execution declares afresh.
SQLRETURN Statement::execute() {
    diagnostics_.clear();
    if (isTracing()) {
        writeTrace("// executing prepared SQL: " + preparedText_ + "\n");
    }
    discardResult();
    sqlText_ = preparedText_;
    ipd_->freeRowArrays();
    markBeforeStart();
    rowsetPosition_ = -1;
    // Declared now rather than at prepare: a close in between makes a new
    // cursor name, and the declaration must name the cursor that is opened.
    declareCursor(sqlText_);
    return executeAndOpen();
}

// --- SQLBindParameter -----------------------------------------------------------------

SQLRETURN Statement::bindParameter(SQLUSMALLINT number, SQLSMALLINT inputOutputType,
                                   SQLSMALLINT valueType, SQLSMALLINT sqlType, SQLULEN columnSize,
                                   SQLSMALLINT decimalDigits, SQLPOINTER value, SQLLEN bufferLength,
                                   SQLLEN* lengthOrIndicator) {
    // Parameter numbers run from 1 to 32767; 0 or anything larger posts 07009. The APD count grows
    // to cover the number here and is never lowered.
    diagnostics_.clear();
    if (number == 0 ||
        number > static_cast<SQLUSMALLINT>(std::numeric_limits<SQLSMALLINT>::max())) {
        postState("07009");
        return SQL_ERROR;
    }
    const auto record = static_cast<SQLSMALLINT>(number);
    if (record > currentApd_->getCount()) {
        currentApd_->setCount(record);
    }

    struct Field {
        Descriptor* descriptor;
        SQLSMALLINT identifier;
        SQLPOINTER value;
    };
    // Fields are set in list order, and a failure stops the list, leaving earlier fields set.
    std::vector<Field> fields = {
        {ipd_.get(), SQL_DESC_PARAMETER_TYPE, pointerValue(inputOutputType)},
        {currentApd_, SQL_DESC_CONCISE_TYPE, pointerValue(valueType)},
        {ipd_.get(), SQL_DESC_CONCISE_TYPE, pointerValue(sqlType)},
    };
    // columnSize becomes the precision of numeric types and the length of character, binary,
    // datetime and interval types; other types ignore it.
    const auto size = pointerValue(static_cast<std::intptr_t>(columnSize));
    if (isNumericSqlType(sqlType)) {
        fields.push_back({ipd_.get(), SQL_DESC_PRECISION, size});
    } else if (isCharacterSqlType(sqlType) || isBinarySqlType(sqlType) ||
               isDateOrTimeType(sqlType) || isIntervalSqlType(sqlType)) {
        fields.push_back({ipd_.get(), SQL_DESC_LENGTH, size});
    }
    // decimalDigits is the seconds precision for the time-bearing types and the scale for NUMERIC
    // and DECIMAL. For example, DECIMAL with columnSize 10 and decimalDigits 2 gets precision 10
    // and scale 2.
    switch (sqlType) {
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_INTERVAL_SECOND:
        case SQL_INTERVAL_DAY_TO_SECOND:
        case SQL_INTERVAL_HOUR_TO_SECOND:
        case SQL_INTERVAL_MINUTE_TO_SECOND:
            fields.push_back({ipd_.get(), SQL_DESC_PRECISION, pointerValue(decimalDigits)});
            break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            fields.push_back({ipd_.get(), SQL_DESC_SCALE, pointerValue(decimalDigits)});
            break;
        default:
            break;
    }
    fields.push_back({currentApd_, SQL_DESC_OCTET_LENGTH, pointerValue(bufferLength)});
    // One buffer serves as both: its value is read at execution and decides
    // there between NULL, data at execution, SQL_NTS and a length.
    fields.push_back({currentApd_, SQL_DESC_INDICATOR_PTR, lengthOrIndicator});
    fields.push_back({currentApd_, SQL_DESC_OCTET_LENGTH_PTR, lengthOrIndicator});
    fields.push_back({currentApd_, SQL_DESC_DATA_PTR, value});

    SQLRETURN result = SQL_SUCCESS;
    // A warning's records join the statement's and the loop goes on.
    for (const Field& field : fields) {
        const SQLRETURN rc =
            field.descriptor->setDescField(record, field.identifier, field.value, 0);
        if (rc == SQL_SUCCESS) {
            continue;
        }
        // Every warning and the failure itself end up on the statement,
        // the failure in front of the warnings before it.
        if (rc == SQL_SUCCESS_WITH_INFO) {
            appendRecords(field.descriptor->diagnostics(), 1, diagnostics_);
            result = SQL_SUCCESS_WITH_INFO;
            continue;
        }
        // The failing descriptor's records come first, then the warnings gathered so far, and the
        // merged list replaces the statement's.
        DiagnosticHeader merged(nullptr);
        appendRecords(field.descriptor->diagnostics(), 1, merged);
        appendRecords(diagnostics_, 1, merged);
        diagnostics_.assign(merged);
        return rc;
    }
    return result;
}

// --- Data at execution --------------------------------------------------------------

SQLRETURN Statement::paramData(SQLPOINTER* value) {
    // Finds the lowest-numbered parameter that is marked data-at-execution and has nothing
    // collected, records it for putData, and hands back the pointer the application bound as its
    // token. Once the first putData call gives that parameter an indicator, the next call moves on
    // to the next one. When none are pending, the statement executes.
    diagnostics_.clear();
    pendingParameter_ = 0;
    // Data at execution serves single parameter rows only (see formatParameter).
    if (currentApd_->getArraySize() <= 1) {
        const SQLSMALLINT count = currentApd_->getCount();
        for (SQLSMALLINT k = 1; k <= count; ++k) {
            const auto number = static_cast<SQLUSMALLINT>(k);
            const ParameterSlot slot = readSlot(*currentApd_, number, 0);
            if (slot.record != nullptr && isDataAtExec(slot.marker()) &&
                awaitsData(*ipd_, number)) {
                pendingParameter_ = number;
                // The APD's data pointer serves as the token, not the IPD's collected block.
                if (value != nullptr) {
                    *value = slot.record->getDataPtr();
                }
                return SQL_NEED_DATA;
            }
        }
    }
    return executeAndOpen();
}

// Applies the same test as paramData to one row, without choosing a parameter to receive data.
bool Statement::hasPendingDataAtExec(SQLULEN row) {
    if (currentApd_->getArraySize() > 1) {
        return false;
    }
    const SQLSMALLINT count = currentApd_->getCount();
    for (SQLSMALLINT k = 1; k <= count; ++k) {
        const auto number = static_cast<SQLUSMALLINT>(k);
        const ParameterSlot slot = readSlot(*currentApd_, number, row);
        if (slot.record != nullptr && isDataAtExec(slot.marker()) && awaitsData(*ipd_, number)) {
            return true;
        }
    }
    return false;
}

// Appends one piece to the pending parameter's collected block. A call with no pending parameter
// does nothing and succeeds. The only negative lengths allowed are SQL_NULL_DATA and SQL_NTS; any
// other posts HY090.
SQLRETURN Statement::putData(SQLPOINTER data, SQLLEN length) {
    diagnostics_.clear();
    if (pendingParameter_ == 0) {
        return SQL_SUCCESS;
    }
    if (length < 0 && length != SQL_NULL_DATA && length != SQL_NTS) {
        postState("HY090");
        return SQL_ERROR;
    }
    const auto number = static_cast<SQLSMALLINT>(pendingParameter_);
    DescriptorRecord* record = ipd_->record(number);
    const DescriptorRecord* application = currentApd_->record(number);
    if (record == nullptr || application == nullptr) {
        return SQL_SUCCESS;
    }
    // The holder stays as the IPD indicator and holds the collected byte count, or SQL_NULL_DATA;
    // its presence is what tells awaitsData that data has been supplied.
    SQLLEN* holder = record->getIndicatorPtr();
    if (holder == nullptr) {
        holder = static_cast<SQLLEN*>(std::malloc(sizeof(SQLLEN)));
        if (holder == nullptr) {
            throw std::bad_alloc();
        }
        *holder = 0;
        record->setIndicatorPtr(holder);
    }
    auto* collected = static_cast<unsigned char*>(record->getDataPtr());
    if (isTracing()) {
        writeTrace("// putData: data: " + tracePointer(data) + " dataArray: " +
                   tracePointer(collected) + " len or ind: " + std::to_string(length) + "\n");
    }
    // A null pointer with length 0 still leaves the holder in place, so the parameter stops
    // waiting and later reads as NULL.
    if (data == nullptr) {
        // No bytes to read where some are announced: nothing is collected.
        if (length > 0 || length == SQL_NTS) {
            postState("HY009");
            return SQL_ERROR;
        }
        return SQL_SUCCESS;
    }
    // A NULL sent first sets the holder only; a data piece after it overwrites the holder with its
    // own length.
    if (length == SQL_NULL_DATA) {
        // NULL only as the first piece; later it cannot undo what came.
        if (collected == nullptr) {
            *holder = SQL_NULL_DATA;
        }
        return SQL_SUCCESS;
    }

    SQLSMALLINT valueType = application->getConciseType();
    if (valueType == SQL_C_DEFAULT) {
        valueType = connection_->defaultCType(record->getConciseType());
    }
    // A fixed-size type arrives as one piece: a second piece posts HY019, and the stated length is
    // ignored in favour of the type's size.
    const std::size_t fixedSize = fixedElementSize(valueType);
    if (fixedSize != 0 && collected != nullptr) {
        postState("HY019");
        return SQL_ERROR;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t pieceLength = 0;
    if (fixedSize != 0) {
        pieceLength = fixedSize;
    } else if (length == SQL_NTS && valueType == SQL_C_WCHAR) {
        // Wide text ends at a zero unit, not at its first zero byte.
        const std::size_t unit = wideUnitBytes();
        pieceLength =
            wideTerminatedUnits(data, unit, std::numeric_limits<std::size_t>::max()) * unit;
    } else if (length == SQL_NTS) {
        pieceLength = std::strlen(static_cast<const char*>(data));
    } else {
        pieceLength = static_cast<std::size_t>(length);
    }

    // Until something is collected, the holder may hold 0 or SQL_NULL_DATA, so it is read only
    // when a block exists.
    const std::size_t oldLength = collected != nullptr ? static_cast<std::size_t>(*holder) : 0;
    // The new total must fit an SQLLEN, since it is stored back into the holder.
    if (pieceLength > static_cast<std::size_t>(std::numeric_limits<SQLLEN>::max()) - oldLength) {
        throw std::bad_alloc();
    }
    if (collected != nullptr && isTracing()) {
        writeTrace("// putData: old len: " + std::to_string(oldLength) +
                   " new len: " + std::to_string(pieceLength) + "\n");
    }
    // At least one byte, so that an empty value still counts as supplied.
    auto* buffer =
        static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(oldLength + pieceLength, 1)));
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    // Each piece makes a new block: a first piece of 5 bytes gives a 5-byte block and holder 5,
    // and a second piece of 3 copies those 5, appends 3 and sets holder 8.
    if (collected != nullptr) {
        std::memcpy(buffer, collected, oldLength);
        if (isTracing()) {
            writeTrace(std::string(oldLength <= 10 ? "// previous data: "
                                                   : "// previous data (truncated): ") +
                       hexBytes(collected, oldLength) + "\n");
        }
    }
    std::memcpy(buffer + oldLength, bytes, pieceLength);
    if (collected != nullptr && isTracing()) {
        writeTrace(std::string(pieceLength <= 10 ? "// appended data: "
                                                 : "// appended data (truncated): ") +
                   hexBytes(bytes, pieceLength) + "\n");
    }
    *holder = static_cast<SQLLEN>(oldLength + pieceLength);
    // The record only stores the pointer; the block it held is ours to free.
    record->setDataPtr(buffer);
    // Freed only after the record points at the new block.
    std::free(collected);
    return SQL_SUCCESS;
}

// --- Turning parameters into literals ------------------------------------------------

const void* Statement::resolveParameterValue(SQLUSMALLINT number, Descriptor* apd, Descriptor* ipd,
                                             SQLULEN row, bool& isNull, bool& pending,
                                             SQLLEN& length) {
    // Finds the bytes and length to format for one parameter row. A bound value uses its own
    // length buffer, or SQL_NTS when there is none. A data-at-execution value uses what putData
    // collected instead: its total becomes both marker and length. A record still waiting sets
    // pending, and the value, if any, is not used. A parameter without an APD record reads as
    // NULL.
    isNull = false;
    pending = false;
    length = 0;
    const ParameterSlot slot = readSlot(*apd, number, row);
    if (slot.record == nullptr) {
        isNull = true;
        return nullptr;
    }
    const void* value = slot.value;
    SQLLEN marker = slot.marker();
    // Without a length the application's text ends in a NUL.
    length = slot.hasLength ? slot.length : SQL_NTS;
    if (isDataAtExec(marker)) {
        const DescriptorRecord* collected = ipd->record(static_cast<SQLSMALLINT>(number));
        value = collected != nullptr ? collected->getDataPtr() : nullptr;
        const SQLLEN* holder = collected != nullptr ? collected->getIndicatorPtr() : nullptr;
        if (holder != nullptr) {
            marker = *holder;
            length = *holder;
        } else if (collected != nullptr) {
            pending = true;
            return value;
        }
    }
    // A data-at-execution parameter with no IPD record comes out NULL, as its value stays null.
    isNull = value == nullptr || marker == SQL_NULL_DATA;
    return value;
}

SQLRETURN Statement::formatParameter(SQLUSMALLINT number, Descriptor* apd, Descriptor* ipd,
                                     SQLULEN row, std::string& literal, bool& isNull) {
    // Produces one parameter's literal text. Numbers are formatted bare, then quoted for character
    // SQL types. Text is escaped and quoted, or left bare when the SQL type is not text and the
    // value is a number. Binary becomes hex, and dates and times become escape clauses. isNull
    // returns with an empty literal for substituteParameters to fill.
    const ParameterSlot slot = readSlot(*apd, number, row);
    if (slot.record != nullptr && isDataAtExec(slot.marker()) && apd->getArraySize() > 1) {
        // The collected data holds one value, not one per parameter row.
        postState("HYC00");
        return SQL_ERROR;
    }
    bool pending = false;
    SQLLEN length = 0;
    const void* value = resolveParameterValue(number, apd, ipd, row, isNull, pending, length);
    if (pending) {
        return SQL_NEED_DATA;
    }
    if (isNull) {
        return SQL_SUCCESS;
    }
    const DescriptorRecord* parameter = ipd->record(static_cast<SQLSMALLINT>(number));
    // Without an IPD record the value goes as VARCHAR.
    const SQLSMALLINT sqlType =
        parameter != nullptr ? parameter->getConciseType() : SQLSMALLINT{SQL_VARCHAR};
    SQLSMALLINT valueType = slot.record->getConciseType();
    if (valueType == SQL_C_DEFAULT) {
        valueType = connection_->defaultCType(sqlType);
    }
    // The APD octet length caps the scan for a terminating NUL when the length is SQL_NTS.
    const SQLLEN bound = slot.record->getOctetLength();

    // For example, SQL_C_SLONG 42 gives "42" for SQL_INTEGER and "'42'" for SQL_VARCHAR.
    if (const NumberRow* numberRow = findNumber(valueType); numberRow != nullptr) {
        literal = numberRow->format(value);
        if (literal.empty()) {
            postState("22003");
            return SQL_ERROR;
        }
        formatBinary(literal, sqlType);
        return SQL_SUCCESS;
    }

    std::string text;
    switch (valueType) {
        case SQL_C_CHAR: {
            const auto* chars = static_cast<const char*>(value);
            // A length of 0 or more takes exactly that many bytes, NULs included; a negative
            // length scans for the NUL.
            text = length >= 0 ? std::string(chars, static_cast<std::size_t>(length))
                               : std::string(chars, terminatedLength(chars, bound));
            if (isTracing()) {
                writeTrace("// octet len: " + std::to_string(length) + "\n");
            }
            // The statement's text is UTF-8: a value in another codeset of the
            // host's joins it as UTF-8, or is refused unread.
            if (connection_ != nullptr && connection_->convertsNarrowText()) {
                std::optional<std::string> utf8 = textToUtf8(text, connection_->languageEncoding());
                if (!utf8) {
                    postState("22021");
                    return SQL_ERROR;
                }
                text = std::move(*utf8);
            }
            break;
        }
        case SQL_C_WCHAR:
            // With 2-byte units, a length of 5 ends inside a character and is refused.
            if (length > 0 && static_cast<std::size_t>(length) % wideUnitBytes() != 0) {
                // The value ends inside a character: refused, not cut.
                postState("22026");
                return SQL_ERROR;
            }
            text = wideParameterText(value, length, bound);
            break;
        case SQL_C_BINARY: {
            // For example, bytes 0x01 0xAB sent as SQL_VARBINARY become X'01ab'.
            const auto* bytes = static_cast<const unsigned char*>(value);
            const std::size_t count =
                length >= 0 ? static_cast<std::size_t>(length)
                            : terminatedLength(static_cast<const char*>(value), bound);
            literal = hexEncode(bytes, count);
            formatBinary(literal, sqlType);
            return SQL_SUCCESS;
        }
        case SQL_C_DATE:
        case SQL_C_TYPE_DATE:
            literal = formatDate(load<SQL_DATE_STRUCT>(value), sqlType);
            break;
        case SQL_C_TIME:
        case SQL_C_TYPE_TIME:
            literal = formatTime(load<SQL_TIME_STRUCT>(value), sqlType);
            break;
        case SQL_C_TIMESTAMP:
        case SQL_C_TYPE_TIMESTAMP:
            literal = formatTimestamp(load<SQL_TIMESTAMP_STRUCT>(value), sqlType);
            break;
        default:
            if (isTracing()) {
                writeTrace("// No handler for parameter: " + std::to_string(number) + " type: " +
                           std::to_string(valueType) + " " + std::to_string(sqlType) + "\n");
            }
            postState("07006");
            return SQL_ERROR;
    }

    // Text is finished by textLiteral, which escapes it before quoting.
    if (valueType == SQL_C_CHAR || valueType == SQL_C_WCHAR) {
        literal = textLiteral(text, sqlType);
        return SQL_SUCCESS;
    }
    if (literal.empty()) {
        // A date or time has no literal for this SQL type.
        postState("07006");
        return SQL_ERROR;
    }
    formatBinary(literal, sqlType);
    return SQL_SUCCESS;
}

// Units are 2 bytes when the connection says wide parameters are 16-bit; otherwise they are the
// size of SQLWCHAR.
std::size_t Statement::wideUnitBytes() const {
    return connection_->isWideParameter16Bits() ? 2 : sizeof(SQLWCHAR);
}

// A positive length counts whole units: 10 bytes of 2-byte units give 5. SQL_NTS scans for a zero
// unit, capped by the buffer length when one was given. Any other length gives no units, hence
// empty text. A 16-bit text that fails to convert also becomes empty.
std::string Statement::wideParameterText(const void* value, SQLLEN length, SQLLEN bound) {
    const bool sixteenBits = connection_->isWideParameter16Bits();
    const std::size_t unitSize = wideUnitBytes();
    std::size_t units = 0;
    if (length > 0) {
        units = static_cast<std::size_t>(length) / unitSize;
    } else if (length == SQL_NTS) {
        const std::size_t limit = bound > 0 ? static_cast<std::size_t>(bound) / unitSize
                                            : std::numeric_limits<std::size_t>::max();
        units = wideTerminatedUnits(value, unitSize, limit);
    }
    std::string text;
    if (sixteenBits) {
        text = utf16ToUtf8(value, static_cast<std::int64_t>(units), nullptr).value_or("");
    } else {
        // Copied into an aligned, zero-ended array before conversion, as the application buffer
        // may not be aligned for SQLWCHAR.
        std::vector<SQLWCHAR> aligned(units + 1, 0);
        std::memcpy(aligned.data(), value, units * sizeof(SQLWCHAR));
        text = wideToUtf8(aligned.data(), static_cast<std::int64_t>(units));
    }
    if (isTracing()) {
        writeTrace("// wide len: " + std::to_string(units) + " octet len: " +
                   std::to_string(length) + " param len: " + std::to_string(text.size()) + "\n");
    }
    return text;
}

// For a non-text SQL type, " 12.5 " goes as 12.5 unquoted, while "abc" is escaped and quoted as
// VARCHAR text. For a character type the text is escaped and quoted; for a binary type it is
// escaped and wrapped in X'...'.
std::string Statement::textLiteral(const std::string& text, SQLSMALLINT sqlType) {
    if (!isCharacterSqlType(sqlType) && !isBinarySqlType(sqlType)) {
        // Bare only when it is a number; anything else is data, quoted.
        const std::string_view trimmed = trimSpaces(text);
        if (isNumericLiteral(trimmed)) {
            return std::string(trimmed);
        }
        std::string quoted = escapeString(text);
        formatBinary(quoted, SQL_VARCHAR);
        return quoted;
    }
    std::string literal = escapeString(text);
    formatBinary(literal, sqlType);
    return literal;
}

// The date's own text is the literal for a character SQL type; otherwise an escape clause.
std::string Statement::formatDate(const SQL_DATE_STRUCT& value, SQLSMALLINT sqlType) {
    SQL_TIMESTAMP_STRUCT whole{};
    whole.year = value.year;
    whole.month = value.month;
    whole.day = value.day;
    return dateTimeLiteral(whole, sqlType, datePart(value.year, value.month, value.day));
}

std::string Statement::formatTime(const SQL_TIME_STRUCT& value, SQLSMALLINT sqlType) {
    SQL_TIMESTAMP_STRUCT whole{};
    whole.hour = value.hour;
    whole.minute = value.minute;
    whole.second = value.second;
    return dateTimeLiteral(whole, sqlType, timePart(value.hour, value.minute, value.second));
}

std::string Statement::formatTimestamp(const SQL_TIMESTAMP_STRUCT& value, SQLSMALLINT sqlType) {
    return dateTimeLiteral(value, sqlType, timestampText(value));
}

// Puts a backslash before each backslash and single quote: it's becomes it\'s, and a\b becomes
// a\\b.
std::string Statement::escapeString(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\\' || c == '\'') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// High nibble first, in lowercase: 0xAB gives "ab", so the text is twice the byte count.
std::string Statement::hexEncode(const unsigned char* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

// Wraps without escaping; callers escape text first. Types that are neither character nor binary
// are left as they are.
void Statement::formatBinary(std::string& literal, SQLSMALLINT sqlType) {
    if (isCharacterSqlType(sqlType)) {
        literal = "'" + literal + "'";
    } else if (isBinarySqlType(sqlType)) {
        literal = "X'" + literal + "'";
    }
}

// prepare counts markers and spliceLiterals places values with this dialect, so the two agree.
SqlDialect Statement::textDialect() const {
    return SqlDialect::MySql;
}

SQLRETURN Statement::substituteParameters(std::string& text, Descriptor* apd, Descriptor* ipd,
                                          SQLULEN row) {
    // A text that cannot be read is refused before any value is asked for.
    if (!SqlRunScanner::readsWhole(text, textDialect())) {
        // No value is formatted; spliceLiterals decides the outcome and posts any diagnostic.
        return spliceLiterals(text, {}) ? SQL_SUCCESS : SQL_ERROR;
    }
    // Walks the APD count, which need not equal the marker count; any difference is left to
    // spliceLiterals.
    const SQLSMALLINT count = apd->getCount();
    std::vector<std::string> literals;
    for (SQLSMALLINT k = 1; k <= count; ++k) {
        const auto number = static_cast<SQLUSMALLINT>(k);
        std::string literal;
        bool isNull = false;
        const SQLRETURN rc = formatParameter(number, apd, ipd, row, literal, isNull);
        // SQL_NEED_DATA and errors stop the walk at once, and no text is changed.
        if (rc != SQL_SUCCESS) {
            return rc;
        }
        // A NULL parameter goes into the text as the bare keyword.
        if (isNull) {
            literal = "NULL";
        }
        if (isTracing()) {
            writeTrace("// parm " + std::to_string(k) + ": " + literal + "\n");
        }
        literals.push_back(std::move(literal));
    }
    return spliceLiterals(text, literals) ? SQL_SUCCESS : SQL_ERROR;
}

// Returns true only when every literal went to its own marker. Any outcome other than Spliced or
// Unterminated lands on the 07002 diagnostic after the switch.
bool Statement::spliceLiterals(std::string& text, const std::vector<std::string>& literals) {
    // A value must never land where the server reads a quote or comment
    // that the scan did not see end, nor go to another marker than its own:
    // such a text is not sent at all.
    switch (spliceMarkers(text, literals, textDialect())) {
        case SpliceOutcome::Spliced:
            return true;
        case SpliceOutcome::Unterminated:
            postState("42000",
                      "The statement ends inside a quoted string, quoted name or comment; no "
                      "parameter value is put into it");
            return false;
        case SpliceOutcome::CountDiffers:
            break;
    }
    postState("07002", "The statement's parameter markers are not as many as its parameters");
    return false;
}

// --- Parameter metadata and counts ---------------------------------------------------

SQLRETURN Statement::numParams(SQLSMALLINT* count) {
    // The count is the marker count that prepare set, at most 32767.
    diagnostics_.clear();
    if (count != nullptr) {
        *count = ipd_->getCount();
    }
    return SQL_SUCCESS;
}

SQLRETURN Statement::describeParam(SQLUSMALLINT number, SQLSMALLINT* dataType,
                                   SQLULEN* parameterSize, SQLSMALLINT* decimalDigits,
                                   SQLSMALLINT* nullable) {
    diagnostics_.clear();
    // Negative counts are raised to 0 before the comparison so they do not wrap into large
    // unsigned limits; a number above the count posts 07009.
    const DescriptorRecord* record =
        number <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(ipd_->getCount(), 0))
            ? ipd_->record(static_cast<SQLSMALLINT>(number))
            : nullptr;
    if (record == nullptr) {
        postState("07009");
        return SQL_ERROR;
    }
    if (dataType != nullptr) {
        *dataType = record->getConciseType();
    }
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    record->getColumnSizeAndDigits(&size, &digits);
    if (parameterSize != nullptr) {
        *parameterSize = size;
    }
    if (decimalDigits != nullptr) {
        *decimalDigits = digits;
    }
    if (nullable != nullptr) {
        *nullable = record->getNullable();
    }
    return SQL_SUCCESS;
}

// Reports rowCount_ as it stands; openCursor sets it to -1 for a server cursor.
SQLRETURN Statement::rowCount(SQLLEN* count) {
    diagnostics_.clear();
    if (count != nullptr) {
        *count = rowCount_;
    }
    return SQL_SUCCESS;
}

// Only one result is produced per execution, so this always reports SQL_NO_DATA after moving the
// position back before the start.
SQLRETURN Statement::moreResults() {
    diagnostics_.clear();
    markBeforeStart();
    return SQL_NO_DATA;
}
