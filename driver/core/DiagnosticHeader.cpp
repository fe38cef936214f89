/*
 * Keeps one handle's diagnostic records in a deque and answers SQLGetDiagRec and SQLGetDiagField
 * style queries from them. Posting a record, in front or at the back, stores copies of its strings
 * and then traces it through the owning TraceSink when that sink is tracing. Reads go through
 * recordAt, which maps a 1-based record number to a deque index and yields null outside 1..count;
 * the public getters turn that null into SQL_NO_DATA. In getDiagField, record number 0 selects the
 * header fields instead of a record. The owner also supplies the vendor and product names that
 * prefix returned messages.
 */
#include "driver/core/DiagnosticHeader.h"

#include <cstring>
#include <limits>

#include "driver/core/SqlStateTable.h"
#include "driver/core/StringOutput.h"
#include "driver/core/TraceSink.h"

namespace {

// Returned whenever a record number names no stored record.
constexpr SQLRETURN kNoData = SQL_NO_DATA;
// Room for a five-character SQLSTATE and its terminating null; getDiagRecWithComponent uses it
// instead of the caller's bufferLength.
constexpr std::size_t kStateBufferSize = 6;

// Building a std::string_view from a null pointer is undefined, so null becomes an empty view
// here.
std::string_view viewOf(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// Numeric fields go out at their own width; a null target receives nothing.
template <typename Value>
void storeValue(SQLPOINTER target, Value value) {
    if (target != nullptr) {
        // Copying bytes puts no alignment demand on the caller's buffer. The template argument at
        // each call fixes how many bytes land, so storeValue<SQLINTEGER> writes sizeof(SQLINTEGER)
        // bytes whatever the caller's buffer size.
        std::memcpy(target, &value, sizeof value);
    }
}

// Whatever copyStringOutShort does with a buffer too short for the text, the caller still sees
// SQL_SUCCESS.
SQLRETURN storeText(SQLPOINTER target, SQLSMALLINT bufferLength, SQLSMALLINT* lengthOut,
                    std::string_view text) {
    copyStringOutShort(target, lengthOut, text, bufferLength, true);
    return SQL_SUCCESS;
}

// Records posted with an empty message, as Environment does with "HY092" or "HYC00", still read
// back with the default text for their SQLSTATE.
std::string messageOf(const DiagnosticRecord& record) {
    return record.getMessageText().empty() ? defaultMessage(record.getSqlstate())
                                           : record.getMessageText();
}

}  // namespace

DiagnosticHeader::DiagnosticHeader(TraceSink* owner) : owner_(owner) {}

DiagnosticHeader::~DiagnosticHeader() = default;

void DiagnosticHeader::prependRecord(std::string_view state, SQLINTEGER native,
                                     std::string_view message, SQLINTEGER column, SQLLEN row) {
    // The new record becomes record 1, and every older record's number goes up by one. The strings
    // are copied, so the caller's views need not outlive the call.
    records_.emplace_front(std::string(state), native, std::string(message), column, row);
    // The record is traced after it is stored, so a trace line exists only for records that were
    // actually kept.
    traceRecord(state, native, message);
}

void DiagnosticHeader::prependRecord(const char* state, SQLINTEGER native, const char* message,
                                     SQLINTEGER column, SQLLEN row) {
    // Routes through viewOf so null state or message pointers post as empty strings.
    prependRecord(viewOf(state), native, viewOf(message), column, row);
}

void DiagnosticHeader::appendRecord(std::string_view state, SQLINTEGER native,
                                    std::string_view message, SQLINTEGER column, SQLLEN row) {
    records_.emplace_back(std::string(state), native, std::string(message), column, row);
    traceRecord(state, native, message);
}

void DiagnosticHeader::appendRecord(const char* state, SQLINTEGER native, const char* message,
                                    SQLINTEGER column, SQLLEN row) {
    appendRecord(viewOf(state), native, viewOf(message), column, row);
}

void DiagnosticHeader::traceRecord(std::string_view state, SQLINTEGER native,
                                   std::string_view message) const {
    // Returning early skips building the line at all when nothing would be written.
    if (owner_ == nullptr || !owner_->isTracing()) {
        return;
    }
    // For state "HY092", native 0 and an empty message the line reads "// diagnostic: state: HY092
    // code: 0  msg: " followed by a newline.
    std::string line = "// diagnostic: state: ";
    line.append(state);
    line.append("  code: ");
    line.append(std::to_string(native));
    line.append("  msg: ");
    line.append(message);
    line.push_back('\n');
    // The whole line goes out in one writeTrace call, so the sink's lock keeps it from
    // interleaving with other handles' lines.
    owner_->writeTrace(line);
}

void DiagnosticHeader::clear() {
    // Most calls find nothing to clear, and a deque's clear walks its
    // blocks even then.
    if (!records_.empty()) {
        records_.clear();
    }
}

bool DiagnosticHeader::isEmpty() const {
    return records_.empty();
}

const DiagnosticRecord* DiagnosticHeader::recordAt(SQLINTEGER recNumber) const {
    // The check against 1 comes first, so a negative number is never cast to a huge size_t. With
    // three records, 3 maps to index 2, while 0 or 4 give null.
    if (recNumber < 1 || static_cast<std::size_t>(recNumber) > records_.size()) {
        return nullptr;
    }
    return &records_[static_cast<std::size_t>(recNumber) - 1];
}

SQLRETURN DiagnosticHeader::getDiagRec(SQLINTEGER recNumber, SQLCHAR* stateOut,
                                       SQLINTEGER* nativeOut, SQLCHAR* messageOut,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* textLengthOut) const {
    // Without an owner the component is empty, and the message then starts "[][] ".
    const std::string product = owner_ == nullptr ? std::string() : owner_->productName();
    return getDiagRecWithComponent(product, recNumber, stateOut, nativeOut, messageOut,
                                   bufferLength, textLengthOut);
}

SQLRETURN DiagnosticHeader::getDiagRecWithComponent(std::string_view component,
                                                    SQLINTEGER recNumber, SQLCHAR* stateOut,
                                                    SQLINTEGER* nativeOut, SQLCHAR* messageOut,
                                                    SQLSMALLINT bufferLength,
                                                    SQLSMALLINT* textLengthOut) const {
    const DiagnosticRecord* record = recordAt(recNumber);
    if (record == nullptr) {
        return kNoData;
    }
    if (stateOut != nullptr) {
        // Passing nullptr drops the state's length. The caller's state buffer must hold
        // kStateBufferSize bytes.
        copyStringOut(stateOut, nullptr, record->getSqlstate(), kStateBufferSize, true);
    }
    if (nativeOut != nullptr) {
        *nativeOut = record->getNative();
    }
    // With vendor "V", component "P" and text "bad" the message becomes "[V][P] bad". bufferLength
    // applies only to this message.
    std::string message = "[";
    if (owner_ != nullptr) {
        message += owner_->vendorName();
    }
    message += "][";
    message.append(component);
    message += "] ";
    message += messageOf(*record);
    copyStringOutShort(messageOut, textLengthOut, message, bufferLength, true);
    return SQL_SUCCESS;
}

SQLRETURN DiagnosticHeader::getDiagField(SQLSMALLINT recNumber, SQLSMALLINT diagIdentifier,
                                         SQLPOINTER diagInfo, SQLSMALLINT bufferLength,
                                         SQLSMALLINT* stringLengthOut) const {
    // Record 0 is the header, so no record lookup happens.
    if (recNumber == 0) {
        return getHeaderField(diagIdentifier, diagInfo, bufferLength, stringLengthOut);
    }
    const DiagnosticRecord* record = recordAt(recNumber);
    if (record == nullptr) {
        return kNoData;
    }
    // Text fields take bufferLength and stringLengthOut. Numeric fields ignore both and write at
    // their own width.
    return getRecordField(*record, diagIdentifier, diagInfo, bufferLength, stringLengthOut);
}

SQLRETURN DiagnosticHeader::getRecordField(const DiagnosticRecord& record,
                                           SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo,
                                           SQLSMALLINT bufferLength,
                                           SQLSMALLINT* stringLengthOut) const {
    switch (diagIdentifier) {
        case SQL_DIAG_SQLSTATE:
            return storeText(diagInfo, bufferLength, stringLengthOut, record.getSqlstate());
        case SQL_DIAG_NATIVE:
            storeValue<SQLINTEGER>(diagInfo, record.getNative());
            break;
        case SQL_DIAG_MESSAGE_TEXT:
            return storeText(diagInfo, bufferLength, stringLengthOut, messageOf(record));
        case SQL_DIAG_CLASS_ORIGIN:
            return storeText(diagInfo, bufferLength, stringLengthOut, record.getClassOrigin());
        case SQL_DIAG_SUBCLASS_ORIGIN:
            return storeText(diagInfo, bufferLength, stringLengthOut, record.getSubclassOrigin());
        case SQL_DIAG_ROW_NUMBER:
            storeValue<SQLLEN>(diagInfo, record.getRowNumber());
            break;
        case SQL_DIAG_COLUMN_NUMBER:
            storeValue<SQLINTEGER>(diagInfo, record.getColumnNumber());
            break;
        default:
            break;
    }
    return SQL_SUCCESS;
}

SQLRETURN DiagnosticHeader::getHeaderField(SQLSMALLINT diagIdentifier, SQLPOINTER diagInfo,
                                           SQLSMALLINT bufferLength,
                                           SQLSMALLINT* stringLengthOut) const {
    switch (diagIdentifier) {
        case SQL_DIAG_NUMBER: {
            // Clamping keeps the cast to SQLINTEGER from wrapping. A deque larger than the
            // SQLINTEGER maximum reports that maximum.
            constexpr auto most = static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max());
            const std::size_t count = records_.size() < most ? records_.size() : most;
            storeValue<SQLINTEGER>(diagInfo, static_cast<SQLINTEGER>(count));
            break;
        }
        case SQL_DIAG_ROW_COUNT:
            storeValue<SQLLEN>(diagInfo, getRowCount());
            break;
        case SQL_DIAG_DYNAMIC_FUNCTION:
            // The text is derived from dynamicFunctionCode_ through dynamicFunctionName, so the
            // text and the code field come from one value.
            return storeText(diagInfo, bufferLength, stringLengthOut, getDynamicFunction());
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
            storeValue<SQLINTEGER>(diagInfo, getDynamicFunctionCode());
            break;
        case SQL_DIAG_CURSOR_ROW_COUNT:
            storeValue<SQLLEN>(diagInfo, getCursorRowCount());
            break;
        default:
            break;
    }
    return SQL_SUCCESS;
}

SQLLEN DiagnosticHeader::getCursorRowCount() const {
    return cursorRowCount_;
}

SQLINTEGER DiagnosticHeader::getDynamicFunctionCode() const {
    return dynamicFunctionCode_;
}

std::string DiagnosticHeader::getDynamicFunction() const {
    return dynamicFunctionName(dynamicFunctionCode_);
}

SQLLEN DiagnosticHeader::getRowCount() const {
    return rowCount_;
}

void DiagnosticHeader::assign(const DiagnosticHeader& other) {
    if (&other != this) {
        // Only records_ is copied; owner_ stays, so later posts still trace through this header's
        // own owner.
        records_ = other.records_;
    }
}

void DiagnosticHeader::removeRecord(SQLINTEGER recNumber) {
    if (recNumber >= 1 && static_cast<std::size_t>(recNumber) <= records_.size()) {
        // Numbers outside 1..count are ignored. Records after the removed one each move down one
        // number.
        records_.erase(records_.begin() + (recNumber - 1));
    }
}

void DiagnosticHeader::appendRecordsFrom(const DiagnosticHeader& other, SQLINTEGER firstRecord) {
    // Numbers below 1 start from record 1. With three source records, firstRecord 2 copies records
    // 2 and 3, and 4 copies none.
    if (firstRecord < 1) {
        firstRecord = 1;
    }
    // Copy first: other may be this header.
    const std::deque<DiagnosticRecord> source = other.records_;
    for (std::size_t i = static_cast<std::size_t>(firstRecord) - 1; i < source.size(); ++i) {
        records_.push_back(source[i]);
    }
}
