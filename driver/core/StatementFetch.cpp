// The result side of a statement: describing and binding columns, fetching
// rowsets in every orientation, piecewise SQLGetData, and the positioned
// operations of SQLSetPos and SQLBulkOperations.
#include <sqlucode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "driver/sql/SqlTextScanner.h"
#include "driver/core/Connection.h"
#include "driver/core/Descriptor.h"
#include "driver/core/DescriptorRecord.h"
#include "driver/core/Environment.h"
#include "driver/core/OdbcTypes.h"
#include "driver/core/Recordset.h"
#include "driver/core/Statement.h"
#include "driver/core/StringOutput.h"
#include "driver/core/ValueConversion.h"

namespace {

// Posted under kPositionedState by positionedDelete when extractTableName finds no table in the
// statement's text.
constexpr const char* kNoTableToDelete = "Could not determine table from query";
// Posted by positionedInsert and positionedUpdate when collectBoundColumns finds no bound column,
// and also when they find no table name.
constexpr const char* kNoBoundColumn = "At least one bound column must be associated with a table";
// Posted when a bound column's IRD record gives an empty name, which collectBoundColumns reports
// as BoundResult::Calculated.
constexpr const char* kCalculatedColumn = "All columns must be from a table (not calculations)";
// The positioned statements report their own failures under this state.
constexpr const char* kPositionedState = "HY000";
// Column names of positioned statements are read as into a 256-byte buffer.
constexpr std::size_t kMostNameBytes = 255;

// SQL_NO_DATA, SQL_NEED_DATA and every error code count as failure here, so callers stop on the
// end of data as they do on an error.
bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Descriptor setters take integer field values through SQLPOINTER; bindCol passes its type and
// length this way.
SQLPOINTER pointerValue(std::intptr_t value) {
    return reinterpret_cast<SQLPOINTER>(value);
}

// Clamps instead of wrapping. Overflow can only occur when a and b share a sign, so b's sign picks
// the limit: max + 1 gives max, and min + (-1) gives min.
SQLLEN saturatedAdd(SQLLEN a, SQLLEN b) {
    SQLLEN sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<SQLLEN>::max() : std::numeric_limits<SQLLEN>::min();
    }
    return sum;
}

// Values above SQLLEN's maximum clamp to it, so a huge array size still negates safely in
// movePrior and moveLast.
SQLLEN asSigned(SQLULEN value) {
    return static_cast<SQLLEN>(
        std::min<SQLULEN>(value, static_cast<SQLULEN>(std::numeric_limits<SQLLEN>::max())));
}

// Bytes of a fixed-size application type; 0 for the types whose buffer
// length the application states (text, binary, and what no conversion serves).
SQLLEN fixedSize(SQLSMALLINT cType) {
    // The numeric table is searched before the date table; a type in neither gets 0, and callers
    // then require a non-negative application length.
    if (const NumericTarget* number = findNumericTarget(cType); number != nullptr) {
        return number->size;
    }
    if (const DateTarget* date = findDateTarget(cType); date != nullptr) {
        return date->size;
    }
    return 0;
}

// Only these three targets can be read in pieces across several SQLGetData calls; getData keeps a
// next-byte offset for them alone.
bool isPiecewiseTarget(SQLSMALLINT cType) {
    return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

// The smallest buffer that holds a character of data besides the
// terminator. Smaller buffers only ask for the length.
SQLLEN roomForOneCharacter(SQLSMALLINT cType) {
    // A narrow text needs one byte of data plus a one-byte terminator, and a wide text needs two
    // code units. Binary has no terminator, so one byte suffices.
    switch (cType) {
        case SQL_C_CHAR:
            return 2;
        case SQL_C_WCHAR:
            return 2 * static_cast<SQLLEN>(sizeof(SQLWCHAR));
        default:
            return 1;
    }
}

// The IRD record of a result column, null for a number outside 0..count.
DescriptorRecord* resultColumn(const Descriptor& ird, SQLUSMALLINT column) {
    // A negative count is treated as 0. Column 0 always passes the check and gets whatever record
    // 0 holds, so the bookmark column yields null when the descriptor has none.
    const auto count = static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(ird.getCount(), 0));
    if (column > count) {
        return nullptr;
    }
    return ird.record(static_cast<SQLSMALLINT>(column));
}

// Bytes of the value published in row 0 of an IRD record: 0 for NULL and
// for a missing text, whatever length came with it.
SQLLEN publishedLength(const DescriptorRecord& record) {
    // The NULL indicator takes precedence over any length stored beside it.
    if (const SQLLEN* indicators = record.getIndicatorPtr();
        indicators != nullptr && indicators[0] == SQL_NULL_DATA) {
        return 0;
    }
    const auto* texts = static_cast<const char* const*>(record.getDataPtr());
    const char* text = texts != nullptr ? texts[0] : nullptr;
    if (text == nullptr) {
        return 0;
    }
    // A stored octet length wins over strlen, so embedded zero bytes count; a negative stored
    // length reads as 0.
    if (const SQLLEN* lengths = record.getOctetLengthPtr(); lengths != nullptr) {
        return std::max<SQLLEN>(lengths[0], 0);
    }
    return static_cast<SQLLEN>(std::strlen(text));
}

// A value published without its text, yet not NULL, is an empty text: its
// length is never read as bytes behind a null pointer.
void emptyMissingText(DescriptorRecord& record) {
    // Row 0 of the record's data is an array of text pointers; only a null pointer in a non-NULL
    // value is replaced.
    auto* texts = static_cast<const char**>(record.getDataPtr());
    if (texts == nullptr || texts[0] != nullptr) {
        return;
    }
    if (const SQLLEN* indicators = record.getIndicatorPtr();
        indicators != nullptr && indicators[0] == SQL_NULL_DATA) {
        return;
    }
    // The pointer now targets a static empty literal, and the length is set to 0, so
    // publishedLength returns 0 for it.
    texts[0] = "";
    if (SQLLEN* lengths = record.getOctetLengthPtr(); lengths != nullptr) {
        lengths[0] = 0;
    }
}

// Runs from 0 through count inclusive, so the bookmark record 0 is covered as well as every result
// column.
void emptyMissingTexts(const Descriptor& ird) {
    const SQLSMALLINT count = ird.getCount();
    for (SQLSMALLINT number = 0; number <= count; ++number) {
        if (DescriptorRecord* record = ird.record(number); record != nullptr) {
            emptyMissingText(*record);
        }
    }
}

// A column whose last piece (or whole value) was delivered keeps its
// next-byte offset at the value's length, and at least 1, so that an empty
// or NULL value also ends a read loop.
SQLLEN deliveredMark(SQLLEN total) {
    // For example, a 10-byte value gets the mark 10, while an empty or NULL value gets 1 instead
    // of 0, because 0 means nothing has been read yet.
    return std::max<SQLLEN>(total, 1);
}

// An offset of 0 means the column is untouched. For a 10-byte value, an offset of 4 leaves data to
// read, while 10 means exhausted; for an empty value, the mark 1 means exhausted.
bool columnExhausted(const DescriptorRecord& record, SQLLEN total) {
    const SQLLEN next = record.getNextByte();
    return next > 0 && next >= deliveredMark(total);
}

// With text columns reported as Unicode, the narrow SQL types become wide.
SQLSMALLINT reportedSqlType(SQLSMALLINT type, bool unicodeText) {
    // Only the three narrow character types change; every other type, including types that are
    // already wide, is returned as given.
    struct Row {
        SQLSMALLINT narrow;
        SQLSMALLINT wide;
    };
    static constexpr Row kWide[] = {
        {SQL_CHAR, SQL_WCHAR},
        {SQL_VARCHAR, SQL_WVARCHAR},
        {SQL_LONGVARCHAR, SQL_WLONGVARCHAR},
    };
    if (unicodeText) {
        for (const Row& row : kWide) {
            if (row.narrow == type) {
                return row.wide;
            }
        }
    }
    return type;
}

// SQLColAttribute: one row per field identifier; a row answers with text
// or with a number.
struct ColumnAttribute {
    // In every row of kColumnAttributes, exactly one of text and number is set; colAttribute tests
    // number first.
    SQLUSMALLINT field;
    std::string (*text)(const DescriptorRecord&);
    SQLLEN (*number)(const DescriptorRecord&);
};

// clang-format off
const ColumnAttribute kColumnAttributes[] = {
    {SQL_COLUMN_NAME,            [](const DescriptorRecord& r) { return r.getName(); }, nullptr},
    {SQL_DESC_NAME,              [](const DescriptorRecord& r) { return r.getName(); }, nullptr},
    {SQL_COLUMN_TYPE,            nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getConciseType(); }},
    {SQL_DESC_TYPE,              nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getType(); }},
    {SQL_COLUMN_LENGTH,          nullptr, [](const DescriptorRecord& r) { return asSigned(r.getLength()); }},
    {SQL_DESC_LENGTH,            nullptr, [](const DescriptorRecord& r) { return asSigned(r.getLength()); }},
    {SQL_COLUMN_PRECISION,       nullptr, [](const DescriptorRecord& r) {
         // Numeric types report their precision; any other type reports its length, clamped by
         // asSigned.
         return isNumericSqlType(r.getType()) ? SQLLEN{r.getPrecision()} : asSigned(r.getLength()); }},
    {SQL_DESC_PRECISION,         nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getPrecision(); }},
    {SQL_COLUMN_SCALE,           nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getScale(); }},
    {SQL_DESC_SCALE,             nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getScale(); }},
    {SQL_COLUMN_DISPLAY_SIZE,    nullptr, [](const DescriptorRecord& r) { return r.getDisplaySize(); }},
    {SQL_COLUMN_NULLABLE,        nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getNullable(); }},
    {SQL_DESC_NULLABLE,          nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getNullable(); }},
    {SQL_COLUMN_UNSIGNED,        nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getUnsigned(); }},
    {SQL_COLUMN_MONEY,           nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getFixedPrecScale(); }},
    {SQL_COLUMN_UPDATABLE,       nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getUpdatable(); }},
    {SQL_COLUMN_AUTO_INCREMENT,  nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getAutoUniqueValue(); }},
    {SQL_COLUMN_CASE_SENSITIVE,  nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getCaseSensitive(); }},
    {SQL_COLUMN_SEARCHABLE,      nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getSearchable(); }},
    {SQL_COLUMN_TYPE_NAME,       [](const DescriptorRecord& r) { return r.getTypeName(); }, nullptr},
    {SQL_COLUMN_TABLE_NAME,      [](const DescriptorRecord& r) { return r.getTableName(); }, nullptr},
    {SQL_COLUMN_OWNER_NAME,      [](const DescriptorRecord& r) { return r.getSchemaName(); }, nullptr},
    {SQL_COLUMN_QUALIFIER_NAME,  [](const DescriptorRecord& r) { return r.getCatalogName(); }, nullptr},
    {SQL_COLUMN_LABEL,           [](const DescriptorRecord& r) { return r.getLabel(); }, nullptr},
    {SQL_DESC_BASE_COLUMN_NAME,  [](const DescriptorRecord& r) { return r.getBaseColumnName(); }, nullptr},
    {SQL_DESC_BASE_TABLE_NAME,   [](const DescriptorRecord& r) { return r.getBaseTableName(); }, nullptr},
    {SQL_DESC_LITERAL_PREFIX,    [](const DescriptorRecord& r) { return r.getLiteralPrefix(); }, nullptr},
    {SQL_DESC_LITERAL_SUFFIX,    [](const DescriptorRecord& r) { return r.getLiteralSuffix(); }, nullptr},
    {SQL_DESC_LOCAL_TYPE_NAME,   [](const DescriptorRecord& r) { return r.getLocalTypeName(); }, nullptr},
    {SQL_DESC_NUM_PREC_RADIX,    nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getNumPrecRadix(); }},
    {SQL_DESC_UNNAMED,           nullptr, [](const DescriptorRecord& r) -> SQLLEN { return r.getUnnamed(); }},
    {SQL_DESC_OCTET_LENGTH,      nullptr, [](const DescriptorRecord& r) { return r.getOctetLength(); }},
};
// clang-format on

const ColumnAttribute* findColumnAttribute(SQLUSMALLINT field) {
    // A linear search over the table; a field not listed returns null, and colAttribute then
    // answers success without writing anything.
    for (const ColumnAttribute& row : kColumnAttributes) {
        if (row.field == field) {
            return &row;
        }
    }
    return nullptr;
}

// Which flag a fetch that found no rows leaves set. The two exclude each
// other: a cursor stands before the start or after the end, never both.
enum class Edge { BeforeStart, AfterEnd };

// Binds by reference to the statement's own flags and rowset position; each fetch builds one on
// the stack and settles through it.
struct CursorFlags {
    bool& beforeStart;
    bool& afterEnd;
    SQLLEN& rowsetPosition;

    // SQL_NO_DATA sets exactly one flag according to edge, and the before-start edge also sets the
    // rowset position to -1. Any other result, errors included, clears both flags.
    SQLRETURN settle(SQLRETURN rc, Edge edge) const {
        if (rc == SQL_NO_DATA) {
            beforeStart = edge == Edge::BeforeStart;
            afterEnd = edge == Edge::AfterEnd;
            if (beforeStart) {
                rowsetPosition = -1;
            }
            return rc;
        }
        beforeStart = false;
        afterEnd = false;
        return rc;
    }

    // The tail of every fetch: load the rowset the move reached, then settle.
    SQLRETURN loadAfter(Statement& statement, SQLRETURN moveResult, Edge edge) const {
        if (succeeded(moveResult)) {
            moveResult = statement.fetchRowset();
        }
        return settle(moveResult, edge);
    }
};

// SQLSetPos operations: what the cursor must support, and the message of
// the refusal.
struct PositionOperation {
    // The SQLSetPos operation code that the row describes.
    SQLUSMALLINT operation;
    // The SQL_CA1 bit that setPos requires in cursorAttributes1 before it runs the operation.
    SQLUINTEGER needs;
    // The text posted with HYC00 when that bit is missing.
    const char* refusal;
};

// SQL_ADD is checked against the bulk-add bit; SQL_POSITION and SQL_REFRESH have rows here too, so
// they are subject to the same capability test.
const PositionOperation kPositionOperations[] = {
    {SQL_POSITION, SQL_CA1_POS_POSITION, "Cursor does not support row positioning"},
    {SQL_REFRESH, SQL_CA1_POS_REFRESH, "Cursor does not support refreshing rows"},
    {SQL_UPDATE, SQL_CA1_POS_UPDATE, "Cursor does not support updating rows"},
    {SQL_DELETE, SQL_CA1_POS_DELETE, "Cursor does not support deleting rows"},
    {SQL_ADD, SQL_CA1_BULK_ADD, "Cursor does not support adding rows"},
};

const PositionOperation* findPositionOperation(SQLUSMALLINT operation) {
    for (const PositionOperation& row : kPositionOperations) {
        if (row.operation == operation) {
            return &row;
        }
    }
    return nullptr;
}

// Bytes of 0x80 and above count as word bytes, so a multibyte identifier character next to "from"
// keeps it from being taken as a keyword.
bool isWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '_' || byte >= 0x80;
}

// The bound columns of a positioned statement: their numbers and the names
// their IRD records give.
struct BoundColumns {
    std::vector<SQLSMALLINT> numbers;
    std::vector<std::string> names;
};

enum class BoundResult { Ok, Calculated, NoneBound };

// Columns with no data pointer are skipped. Names are cut to kMostNameBytes. The first bound
// column with an empty name stops the scan with Calculated, leaving out partly filled; the result
// is NoneBound only if nothing was bound.
BoundResult collectBoundColumns(const Descriptor& ard, const Descriptor& ird, BoundColumns& out) {
    const SQLSMALLINT count = ard.getCount();
    for (SQLSMALLINT number = 1; number <= count; ++number) {
        const DescriptorRecord* application = ard.record(number);
        if (application == nullptr || application->getDataPtr() == nullptr) {
            continue;
        }
        // A bound column the result does not describe has no name.
        const DescriptorRecord* implementation = ird.record(number);
        std::string name = implementation != nullptr ? implementation->getName() : std::string();
        if (name.size() > kMostNameBytes) {
            name.resize(kMostNameBytes);
        }
        if (name.empty()) {
            return BoundResult::Calculated;
        }
        out.numbers.push_back(number);
        out.names.push_back(std::move(name));
    }
    return out.numbers.empty() ? BoundResult::NoneBound : BoundResult::Ok;
}

// Each piece gets the suffix before the separator; for example, {"a", "b"} with "=?" gives "a=?,
// b=?".
std::string joined(const std::vector<std::string>& pieces, const std::string& suffix) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += pieces[i] + suffix;
    }
    return text;
}

// Rows [first, last) of the rowset that a positioned operation acts on.
struct RowRange {
    SQLULEN first;
    SQLULEN last;
};

// Row 0 means the whole rowset: for allRows 5 the range is [0, 5). Row 3 gives [2, 3). An allRows
// of 0 gives an empty range.
RowRange rowsFor(SQLULEN row, SQLULEN allRows) {
    return row == 0 ? RowRange{0, allRows} : RowRange{row - 1, row};
}

// Whether the value bound for row `row` of an application record lies
// within its buffer: a fetched value that was cut reports its whole
// length, which must never be read from the shorter buffer.
bool fitsItsBuffer(const Descriptor& ard, const DescriptorRecord& record, SQLULEN row) {
    // Fixed-size types and records without a length pointer always pass. Under row-wise binding
    // the stride is the bind type; column-wise, it is one SQLLEN. For example, stride 40 and row 2
    // read at byte 80 past the bind offset. memcpy is used because a row-wise address need not be
    // aligned.
    const SQLLEN* lengths = record.getOctetLengthPtr();
    const SQLSMALLINT cType = record.getConciseType();
    if (lengths == nullptr || fixedSize(cType) != 0) {
        return true;
    }
    const SQLLEN offset = ard.getBindOffsetPtr() != nullptr ? *ard.getBindOffsetPtr() : 0;
    const SQLINTEGER bindType = ard.getBindType();
    const auto stride = static_cast<SQLULEN>(bindType > 0 ? bindType : sizeof(SQLLEN));
    SQLLEN length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(lengths) + offset + row * stride,
                sizeof length);
    return length <= record.getOctetLength();
}

// Tally of the rows a positioned operation ran: its return code follows
// ODBC's rule for row operations.
struct RowTally {
    // Zero attempts leave failed at 0, so an empty range returns SQL_SUCCESS.
    SQLULEN attempted = 0;
    SQLULEN failed = 0;

    void count(bool ok) {
        ++attempted;
        if (!ok) {
            ++failed;
        }
    }
    // A general record is prepended only when no row left its own diagnostic: HY000 with SQL_ERROR
    // when every attempted row failed, and 01S01 with SQL_SUCCESS_WITH_INFO when only some did.
    SQLRETURN result(DiagnosticHeader& diagnostics) const {
        if (failed == 0) {
            return SQL_SUCCESS;
        }
        const bool all = failed == attempted;
        if (diagnostics.isEmpty()) {
            diagnostics.prependRecord(all ? "HY000" : "01S01", 0, "", -1, -1);
        }
        return all ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
    }
};

// The row status array is optional; a null array silently skips the write.
void setStatus(SQLUSMALLINT* status, SQLULEN row, SQLUSMALLINT value) {
    if (status != nullptr) {
        status[row] = value;
    }
}

}  // namespace

// --- Describing columns ------------------------------------------------------------

SQLRETURN Statement::numResultCols(SQLSMALLINT* count) {
    // Always succeeds; the count is the IRD's record count, and a null output pointer is allowed.
    diagnostics_.clear();
    if (count != nullptr) {
        *count = ird_->getCount();
    }
    return SQL_SUCCESS;
}

// Column 0 passes resultColumn, so the bookmark record can be described whenever the IRD holds
// one.
SQLRETURN Statement::describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                 SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                 SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                 SQLSMALLINT* nullable) {
    diagnostics_.clear();
    const DescriptorRecord* record = resultColumn(*ird_, column);
    if (record == nullptr) {
        postState("07009");
        return SQL_ERROR;
    }
    // The name is copied with a terminator. A nonzero return means it was cut; the other outputs
    // are still filled before the warning is returned.
    const bool cut =
        copyStringOutShort(name, nameLength, record->getName(), bufferLength, true) != 0;
    // The concise type is widened only when the connection reports text as Unicode.
    if (dataType != nullptr) {
        *dataType = reportedSqlType(record->getConciseType(), connection_->isUnicodeTextTypes());
    }
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    // Size and digits come from the record in one call, even when the application asked for
    // neither.
    record->getColumnSizeAndDigits(&size, &digits);
    if (columnSize != nullptr) {
        *columnSize = size;
    }
    if (decimalDigits != nullptr) {
        *decimalDigits = digits;
    }
    if (nullable != nullptr) {
        *nullable = record->getNullable();
    }
    // A cut name is never passed off as the whole one.
    if (cut && name != nullptr) {
        postState("01004");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// The column is validated before the field, so an out-of-range column yields 07009 even for the
// count fields.
SQLRETURN Statement::colAttribute(SQLUSMALLINT column, SQLUSMALLINT field,
                                  SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                  SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
    diagnostics_.clear();
    const DescriptorRecord* record = resultColumn(*ird_, column);
    if (record == nullptr) {
        postState("07009");
        return SQL_ERROR;
    }
    // The count fields are answered from the IRD itself, ahead of the table, and ignore the record
    // found.
    if (field == SQL_COLUMN_COUNT || field == SQL_DESC_COUNT) {
        if (numericAttribute != nullptr) {
            *numericAttribute = ird_->getCount();
        }
        return SQL_SUCCESS;
    }
    const ColumnAttribute* attribute = findColumnAttribute(field);
    // An unlisted field succeeds with nothing written, so the caller's buffers keep whatever they
    // held.
    if (attribute == nullptr) {
        return SQL_SUCCESS;
    }
    if (attribute->number != nullptr) {
        if (numericAttribute != nullptr) {
            *numericAttribute = attribute->number(*record);
        }
        return SQL_SUCCESS;
    }
    // Whether text attributes get a terminator follows the environment's output-NTS attribute.
    const bool terminate = environment()->getAttrOutputNts() != SQL_FALSE;
    const bool cut = copyStringOutShort(characterAttribute, stringLength, attribute->text(*record),
                                        bufferLength, terminate) != 0;
    if (cut && characterAttribute != nullptr) {
        postState("01004");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// --- Binding -------------------------------------------------------------------------

SQLRETURN Statement::bindCol(SQLUSMALLINT column, SQLSMALLINT valueType, SQLPOINTER value,
                             SQLLEN bufferLength, SQLLEN* lengthOrIndicator) {
    diagnostics_.clear();
    // Descriptor record numbers are SQLSMALLINT, so columns above its maximum cannot be addressed.
    if (column > static_cast<SQLUSMALLINT>(std::numeric_limits<SQLSMALLINT>::max())) {
        postState("07009");
        return SQL_ERROR;
    }
    const SQLLEN fixed = fixedSize(valueType);
    // A negative length is rejected only for types whose length the application states; fixed-size
    // types ignore it.
    if (fixed == 0 && bufferLength < 0) {
        // The length is also the stride of column-wise arrays.
        postState("HY090");
        return SQL_ERROR;
    }
    // A fixed-size type's buffer is the type's own size when none is given.
    const SQLLEN length = fixed != 0 && bufferLength <= 0 ? fixed : bufferLength;
    const auto record = static_cast<SQLSMALLINT>(column);
    // The ARD grows to include the column. A failure to grow passes on the descriptor's
    // diagnostics and code.
    if (record > currentArd_->getCount()) {
        if (const SQLRETURN grown = currentArd_->setCount(record); !succeeded(grown)) {
            diagnostics_.assign(currentArd_->diagnostics());
            return grown;
        }
    }

    // isLength marks fields whose warnings count only for text, binary and default types; for
    // fixed types such warnings are dropped.
    struct Field {
        SQLSMALLINT identifier;
        SQLPOINTER value;
        bool isLength;
    };
    // The data pointer goes last: every other field set unbinds the record.
    const Field fields[] = {
        {SQL_DESC_CONCISE_TYPE, pointerValue(valueType), false},
        {SQL_DESC_LENGTH, pointerValue(length), true},
        {SQL_DESC_OCTET_LENGTH, pointerValue(length), true},
        {SQL_DESC_INDICATOR_PTR, lengthOrIndicator, false},
        {SQL_DESC_OCTET_LENGTH_PTR, lengthOrIndicator, false},
        {SQL_DESC_DATA_PTR, value, false},
    };
    // SQL_C_DEFAULT is included because its real target, and so the relevance of its length, is
    // not yet known.
    const bool lengthMatters = valueType == SQL_C_CHAR || valueType == SQL_C_WCHAR ||
                               valueType == SQL_C_BINARY || valueType == SQL_C_DEFAULT;
    bool withInfo = false;
    // With no record yet, each field is set through the descriptor by number instead of directly
    // on a record.
    DescriptorRecord* target = currentArd_->record(record);
    for (const Field& field : fields) {
        const SQLRETURN rc =
            target != nullptr ? currentArd_->setRecordField(*target, field.identifier, field.value)
                              : currentArd_->setDescField(record, field.identifier, field.value, 0);
        if (rc == SQL_SUCCESS_WITH_INFO) {
            // Once a counted warning occurs, withInfo stays true; an error on any field stops at
            // once, and fields set before it remain set.
            withInfo = withInfo || !field.isLength || lengthMatters;
        } else if (rc != SQL_SUCCESS) {
            diagnostics_.assign(currentArd_->diagnostics());
            return rc;
        }
    }
    // The descriptor's diagnostics are copied so the caller sees the warning behind
    // SQL_SUCCESS_WITH_INFO.
    if (withInfo) {
        diagnostics_.assign(currentArd_->diagnostics());
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// --- Fetching ------------------------------------------------------------------------

SQLRETURN Statement::fetch() {
    // The offset is ignored for SQL_FETCH_NEXT.
    return fetchScroll(SQL_FETCH_NEXT, 0);
}

SQLRETURN Statement::fetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
    diagnostics_.clear();
    // Without an open result there is no cursor to move, in any orientation.
    if (recordset_ == nullptr) {
        postState("24000");
        return SQL_ERROR;
    }
    // On a non-scrollable cursor, every orientation other than next is refused before dispatch,
    // including an unknown one.
    if (orientation != SQL_FETCH_NEXT && cursorScrollable_ == SQL_NONSCROLLABLE) {
        postState("HY106");
        return SQL_ERROR;
    }
    SQLRETURN rc = SQL_ERROR;
    switch (orientation) {
        case SQL_FETCH_NEXT:
            rc = fetchNext();
            break;
        case SQL_FETCH_FIRST:
            rc = fetchFirst();
            break;
        case SQL_FETCH_LAST:
            rc = fetchLast();
            break;
        case SQL_FETCH_PRIOR:
            rc = fetchPrior();
            break;
        case SQL_FETCH_ABSOLUTE:
            rc = fetchAbsolute(offset);
            break;
        case SQL_FETCH_RELATIVE:
            rc = fetchRelative(offset);
            break;
        case SQL_FETCH_BOOKMARK:
            rc = fetchBookmark(offset);
            break;
        default:
            // An orientation we do not know fetches nothing: say so.
            postState("HY106");
            return SQL_ERROR;
    }
    // Only success moves the statement to Positioned; SQL_NO_DATA leaves the state as it was.
    if (succeeded(rc)) {
        state_ = StatementState::Positioned;
    } else if (rc == SQL_ERROR && diagnostics_.isEmpty()) {
        // A row source failure whose records stayed with the row source.
        postState("HY000");
    }
    return rc;
}

// rowCount and rowStatus receive their values from fetchRowset through the IRD while they are
// installed there.
SQLRETURN Statement::extendedFetch(SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* rowCount,
                                   SQLUSMALLINT* rowStatus) {
    // The application's pointers are swapped directly and put back on every
    // path: the attribute setters would clear the fetch's diagnostics.
    struct Swap {
        Descriptor& ird;
        SQLLEN*& bookmark;
        SQLULEN* savedFetched;
        SQLUSMALLINT* savedStatus;
        SQLLEN* savedBookmark;
        ~Swap() {
            ird.setRowsProcessedPtr(savedFetched);
            ird.setArrayStatusPtr(savedStatus);
            bookmark = savedBookmark;
        }
    } swap{*ird_, fetchBookmarkPtr_, ird_->getRowsProcessedPtr(), ird_->getArrayStatusPtr(),
           fetchBookmarkPtr_};
    ird_->setRowsProcessedPtr(rowCount);
    ird_->setArrayStatusPtr(rowStatus);
    // The local bookmark outlives fetchScroll, so fetchBookmark can read it through
    // fetchBookmarkPtr_.
    SQLLEN bookmark = offset;
    if (orientation == SQL_FETCH_BOOKMARK) {
        // ODBC 2 passes the bookmark itself as the offset.
        fetchBookmarkPtr_ = &bookmark;
        offset = 0;
    }
    return fetchScroll(static_cast<SQLSMALLINT>(orientation), offset);
}

// Running off the end settles after the end.
SQLRETURN Statement::fetchNext() {
    const CursorFlags flags{beforeStart_, afterEnd_, rowsetPosition_};
    return flags.loadAfter(*this, moveNext(), Edge::AfterEnd);
}

// Running off the start settles before the start, which also sets the rowset position to -1.
SQLRETURN Statement::fetchPrior() {
    const CursorFlags flags{beforeStart_, afterEnd_, rowsetPosition_};
    return flags.loadAfter(*this, movePrior(), Edge::BeforeStart);
}

// An empty result settles before the start.
SQLRETURN Statement::fetchFirst() {
    const CursorFlags flags{beforeStart_, afterEnd_, rowsetPosition_};
    return flags.loadAfter(*this, moveFirst(), Edge::BeforeStart);
}

// An empty result settles after the end.
SQLRETURN Statement::fetchLast() {
    const CursorFlags flags{beforeStart_, afterEnd_, rowsetPosition_};
    return flags.loadAfter(*this, moveLast(), Edge::AfterEnd);
}

SQLRETURN Statement::fetchRelative(SQLLEN offset) {
    const CursorFlags flags{beforeStart_, afterEnd_, rowsetPosition_};
    // Only negative offsets can leave the cursor before the start; zero and positive offsets
    // settle after the end.
    return flags.loadAfter(*this, moveRelative(offset),
                           offset < 0 ? Edge::BeforeStart : Edge::AfterEnd);
}

SQLRETURN Statement::fetchAbsolute(SQLLEN row) {
    const CursorFlags flags{beforeStart_, afterEnd_, rowsetPosition_};
    SQLRETURN rc = SQL_ERROR;
    // For example, -1 gives fetchLast and then a relative step of 0, staying on the last row; -3
    // steps back 2 to the third row from the end.
    if (row < 0 && recordset_ != nullptr) {
        // Negative rows count from the end: -1 is the last row.
        rc = recordset_->fetchLast();
        if (succeeded(rc)) {
            rc = recordset_->fetchRelative(row + 1);
        }
        // The row source now stands on the first row of the new rowset, as it does after every
        // move helper.
        pendingRow_ = 0;
    } else {
        rc = moveAbsolute(row);
    }
    // Rows of 0 and below settle before the start; positive rows that miss settle after the end.
    return flags.loadAfter(*this, rc, row < 1 ? Edge::BeforeStart : Edge::AfterEnd);
}

SQLRETURN Statement::fetchBookmark(SQLLEN offset) {
    // Both bookmarks being enabled and a bookmark pointer being set are required; extendedFetch
    // supplies the pointer for ODBC 2 callers.
    if (useBookmarks_ == SQL_UB_OFF || fetchBookmarkPtr_ == nullptr) {
        postState("HY111");
        return SQL_ERROR;
    }
    const SQLLEN start = *fetchBookmarkPtr_;
    if (isTracing()) {
        writeTrace("// bookmark start: " + toString(std::int64_t{start}) +
                   "  offset: " + toString(std::int64_t{offset}) + "\n");
    }
    SQLLEN row = 0;
    // A bookmark plus an offset that overflows SQLLEN cannot name a row, so the fetch is refused
    // as out of range.
    if (__builtin_add_overflow(start, offset, &row)) {
        postState("HY107");
        return SQL_ERROR;
    }
    // A target of -1 is served as the last rowset, which settles after the end if nothing is
    // there.
    if (row == -1) {
        if (isTracing()) {
            writeTrace("// fetching last row\n");
        }
        return fetchLast();
    }
    const CursorFlags flags{beforeStart_, afterEnd_, rowsetPosition_};
    return flags.loadAfter(*this, moveAbsolute(row), row < 1 ? Edge::BeforeStart : Edge::AfterEnd);
}

// --- Moving the row source -------------------------------------------------------------
// After a move the row source stands on the first row of the new rowset, so
// nothing is pending. Between moves it stands on the last row loaded, which
// is rowset position - 1 rows past the rowset's first row.

SQLRETURN Statement::moveNext() {
    // pendingRow_ is cleared so loadNextRow loads the row this move reached without stepping past
    // it first.
    if (recordset_ == nullptr) {
        return SQL_ERROR;
    }
    const SQLRETURN rc = recordset_->fetchNext();
    pendingRow_ = 0;
    return rc;
}

// A single-row rowset not after the end can simply step back one row. Any other case steps back by
// the whole array size from the rowset's first row.
SQLRETURN Statement::movePrior() {
    if (recordset_ == nullptr) {
        return SQL_ERROR;
    }
    const SQLULEN size = currentArd_->getArraySize();
    if (size == 1 && !afterEnd_) {
        const SQLRETURN rc = recordset_->fetchPrior();
        pendingRow_ = 0;
        if (rc == SQL_NO_DATA) {
            rowsetPosition_ = -1;
        }
        return rc;
    }
    // For example, with size 10 and rows 21..30 loaded, rowsetPosition_ is 10 and the source
    // stands on row 30. The step is -10 + 1 - 10 = -19, reaching row 11, the start of rowset
    // 11..20.
    const SQLRETURN rc = moveRelative(-asSigned(size));
    if (rc != SQL_NO_DATA) {
        return rc;
    }
    // With rows 5..14 loaded instead, the same step would reach row -5, giving SQL_NO_DATA, so the
    // first rowset is used.
    if (size >= 2) {
        // A prior rowset that would start before the first row is the first.
        rowsetPosition_ = 0;
        return moveFirst();
    }
    rowsetPosition_ = -1;
    return SQL_NO_DATA;
}

SQLRETURN Statement::moveRelative(SQLLEN offset) {
    if (recordset_ == nullptr) {
        return SQL_ERROR;
    }
    SQLLEN step = 0;
    // From after the end, nonnegative offsets stay there. A negative offset first moves onto the
    // last row: -1 gives a step of 0, which is the last row itself.
    if (afterEnd_) {
        // After the end, offsets count from just past the last row.
        pendingRow_ = 0;
        if (offset >= 0) {
            return SQL_NO_DATA;
        }
        if (const SQLRETURN rc = recordset_->fetchLast(); !succeeded(rc)) {
            return rc;
        }
        step = offset + 1;
    } else if (rowsetPosition_ != -1) {
        // The source stands rowsetPosition_ - 1 rows past the rowset's first row. For example, 5
        // rows loaded and an offset of 5 give a step of 1, just past the last loaded row.
        step = saturatedAdd(offset, 1 - rowsetPosition_);
    } else {
        // A position of -1 means before the start, so the offset counts from there unchanged.
        step = offset;
    }
    const SQLRETURN rc = recordset_->fetchRelative(step);
    pendingRow_ = 0;
    // Only a backward step that runs out means before the start; a forward one is left for settle
    // to mark after the end.
    if (step < 0 && rc == SQL_NO_DATA) {
        rowsetPosition_ = -1;
    }
    return rc;
}

SQLRETURN Statement::moveAbsolute(SQLLEN row) {
    if (recordset_ == nullptr) {
        return SQL_ERROR;
    }
    // The row number is passed to the row source as given, so rows 0 and below behave however the
    // row source defines them.
    const SQLRETURN rc = recordset_->fetchAbsolute(row);
    pendingRow_ = 0;
    return rc;
}

SQLRETURN Statement::moveFirst() {
    if (recordset_ == nullptr) {
        return SQL_ERROR;
    }
    // The first rowset starts on the first row, so one call suffices whatever the array size.
    const SQLRETURN rc = recordset_->fetchFirst();
    pendingRow_ = 0;
    return rc;
}

SQLRETURN Statement::moveLast() {
    if (recordset_ == nullptr) {
        return SQL_ERROR;
    }
    // The last rowset ends on the last row wherever the cursor stood:
    // it starts n - 1 rows before it, or on the first row.
    SQLRETURN rc = recordset_->fetchLast();
    // For example, with size 10 and 25 rows: last is row 25, and a relative step of 1 - 10 = -9
    // reaches row 16, giving rowset 16..25. With 4 rows the step runs out, and the first row is
    // used.
    const SQLULEN size = currentArd_->getArraySize();
    if (succeeded(rc) && size >= 2) {
        const SQLRETURN back = recordset_->fetchRelative(saturatedAdd(1, -asSigned(size)));
        rc = back == SQL_NO_DATA ? recordset_->fetchFirst() : back;
    }
    pendingRow_ = 0;
    return rc;
}

// --- Loading a rowset ----------------------------------------------------------------

SQLRETURN Statement::loadNextRow() {
    if (recordset_ == nullptr) {
        return SQL_ERROR;
    }
    // A nonzero pendingRow_ means the source still stands on a row already loaded, so it advances
    // first; zero means it stands on the row a move just reached.
    if (pendingRow_ != 0) {
        pendingRow_ = 0;
        const SQLRETURN rc = recordset_->fetchNext();
        if (!succeeded(rc)) {
            // The end of the data, or a row source failure passed on as such.
            return rc;
        }
    }
    // The current row is always published into IRD row 0; fetchRowset converts it into the ARD row
    // it belongs to.
    recordset_->loadCurrentRow(0, retrieveData_);
    return SQL_SUCCESS;
}

SQLRETURN Statement::fetchRowset() {
    // rowsetPosition_ counts the rows loaded, so the move helpers can find the rowset's first row
    // from it.
    rowsetPosition_ = 0;
    SQLUSMALLINT* status = ird_->getArrayStatusPtr();
    const SQLULEN size = currentArd_->getArraySize();
    SQLRETURN rc = SQL_SUCCESS;
    SQLULEN loaded = 0;
    while (loaded < size) {
        // Clearing next-byte offsets for every row lets SQLGetData read each column of the newly
        // loaded row from the start.
        ird_->resetNextBytes();
        rc = loadNextRow();
        if (!succeeded(rc)) {
            break;
        }
        emptyMissingTexts(*ird_);
        // IRD row 0 is converted into ARD row `loaded` of the application's bound arrays.
        currentArd_->convertImpColumns(loaded, ird_.get(), 0, retrieveData_);
        setStatus(status, loaded, SQL_ROW_SUCCESS);
        ++loaded;
        ++rowsetPosition_;
        // From the second row onward, loadNextRow must advance the source before loading.
        ++pendingRow_;
        ++rowsLoaded_;
    }
    // The rows-fetched count excludes a row that failed to load.
    if (SQLULEN* fetched = ird_->getRowsProcessedPtr(); fetched != nullptr) {
        *fetched = loaded;
    }
    // Running out after some rows is a success. The extra increment keeps the rule that the source
    // stands rowsetPosition_ - 1 rows past the first, now that it has run past the last row. For
    // example, with size 5 and 3 rows left, fetched is 3 and rowsetPosition_ becomes 4.
    if (rc == SQL_NO_DATA) {
        rc = loaded > 0 ? SQL_SUCCESS : SQL_NO_DATA;
        ++rowsetPosition_;
    } else if (rc == SQL_ERROR && loaded < size) {
        setStatus(status, loaded++, SQL_ROW_ERROR);
    }
    // Every status slot not filled above reads SQL_ROW_NOROW, up to the array size.
    for (SQLULEN row = loaded; status != nullptr && row < size; ++row) {
        status[row] = SQL_ROW_NOROW;
    }
    return rc;
}

// --- SQLGetData ------------------------------------------------------------------------

SQLRETURN Statement::validateConversion(SQLSMALLINT valueType, DescriptorRecord* record) {
    if (record == nullptr) {
        return SQL_ERROR;
    }
    // SQL_C_DEFAULT resolves from the record's type. Only numeric-to-date/time and
    // date/time-to-numeric pairings are refused; everything else is left to the converter.
    const SQLSMALLINT target =
        valueType == SQL_C_DEFAULT ? record->defaultCType(record->getType()) : valueType;
    const SQLSMALLINT sqlType = record->getConciseType();
    if (isNumericSqlType(sqlType) && isDateOrTimeType(target)) {
        return SQL_ERROR;
    }
    if (isDateOrTimeType(sqlType) && isNumericCType(target)) {
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN Statement::getData(SQLUSMALLINT column, SQLSMALLINT valueType, SQLPOINTER value,
                             SQLLEN bufferLength, SQLLEN* lengthOrIndicator) {
    diagnostics_.clear();
    // Column 0 reaches resultColumn only with bookmarks on; otherwise it fails as an invalid
    // column, like a number beyond the count.
    DescriptorRecord* record =
        column == 0 && useBookmarks_ == SQL_UB_OFF ? nullptr : resultColumn(*ird_, column);
    if (record == nullptr) {
        postState("07009");
        return SQL_ERROR;
    }
    // Reading data requires a current row, so neither edge of the cursor qualifies.
    if (beforeStart_ || afterEnd_) {
        postState("24000");
        return SQL_ERROR;
    }
    if (validateConversion(valueType, record) != SQL_SUCCESS) {
        postState("22018");
        return SQL_ERROR;
    }
    const SQLSMALLINT target =
        valueType == SQL_C_DEFAULT ? record->defaultCType(record->getType()) : valueType;
    // Fixed-size targets ignore bufferLength; the converter receives the type's own size instead.
    const SQLLEN fixed = fixedSize(target);
    if (fixed == 0 && bufferLength < 0) {
        postState("HY090");
        return SQL_ERROR;
    }
    // This runs before the length is taken, so a missing non-NULL text reads as 0 bytes rather
    // than through a null pointer.
    emptyMissingText(*record);
    const SQLLEN total = publishedLength(*record);
    // A column already delivered whole returns SQL_NO_DATA with a length of 0 and writes nothing
    // to the buffer.
    if (columnExhausted(*record, total)) {
        if (isTracing()) {
            writeTrace("// next byte > impOctetLength (len: 0)\n");
        }
        if (lengthOrIndicator != nullptr) {
            *lengthOrIndicator = 0;
        }
        return SQL_NO_DATA;
    }

    const SQLLEN startByte = record->getNextByte();
    SQLLEN nextByte = startByte;
    SQLLEN length = 0;
    SQLLEN indicator = 0;
    ConversionStatus status;
    // The converter works from IRD row 0, starting at the saved offset, and returns in nextByte
    // where the next piece would start.
    const SQLRETURN rc =
        record->convertImpToAppValue(0, target, value, 0, fixed != 0 ? fixed : bufferLength,
                                     &length, &indicator, &nextByte, &status);
    if (!succeeded(rc)) {
        return rc;
    }
    const bool isNull = indicator == SQL_NULL_DATA;
    const bool piecewise = isPiecewiseTarget(target);
    // The error applies only when a piece was cut without any progress. A buffer too small for one
    // character just reports the length, as does a null value pointer.
    if (piecewise && !isNull && status.truncated && nextByte == startByte && value != nullptr &&
        bufferLength >= roomForOneCharacter(target)) {
        // The next character is larger than the buffer: asking again with
        // the same buffer would never get further.
        postState("HY090");
        return SQL_ERROR;
    }
    // Whatever was not cut is delivered whole: the next call says so.
    record->setNextByte(!isNull && piecewise && status.truncated ? nextByte : deliveredMark(total));

    // SQL_NULL_DATA and SQL_NO_TOTAL are reported as they are; any other value reports the
    // converted length.
    if (lengthOrIndicator != nullptr) {
        *lengthOrIndicator =
            indicator == SQL_NULL_DATA || indicator == SQL_NO_TOTAL ? indicator : length;
    } else if (isNull) {
        postState("22002");
        return SQL_ERROR;
    }
    if (isTracing()) {
        std::string text = "// isTextType 2: " +
                           std::string(target == SQL_C_CHAR || target == SQL_C_WCHAR ? "1" : "0") +
                           "  isBinaryType: " + (target == SQL_C_BINARY ? "1" : "0") + "\n";
        if (piecewise) {
            text += "// octetLength: " + toString(std::int64_t{length}) +
                    "  bufferLength: " + toString(std::int64_t{bufferLength}) + "\n";
        }
        writeTrace(text);
    }
    // Range and truncation are reported only after the outputs and the next-byte offset have been
    // written; a range failure takes precedence.
    if (status.outOfRange) {
        postState("22003");
        return SQL_ERROR;
    }
    if (status.truncated) {
        postState("01004");
        return SQL_SUCCESS_WITH_INFO;
    }
    return rc;
}

// --- Positioned operations -------------------------------------------------------------

std::string Statement::extractTableName(const std::string& text) {
    // Only a text that matchKeyword accepts as a select yields a name; any other text gives an
    // empty name.
    const char* afterSelect = matchKeyword(text.c_str(), "select");
    if (afterSelect == nullptr) {
        return {};
    }
    const char* from = nullptr;
    // Occurrences of "from" inside quotes are skipped by findOutsideQuotes. Standalone matches are
    // tried in order, and the first one taken ends the loop.
    for (const char* search = afterSelect; from == nullptr;) {
        const char* found = findOutsideQuotes(search, "from", textDialect());
        // findOutsideQuotes signals no match by pointing at the terminating zero.
        if (*found == '\0') {
            return {};
        }
        // "from" as a word of its own, not inside "fromage" or "datefrom".
        if (!isWordByte(found[-1]) && !isWordByte(found[4])) {
            from = found + 4;
        }
        search = found + 1;
    }
    // The name is the first whitespace-delimited token after "from". For example, "select datefrom
    // from t where x = 1" gives "t". An empty token gives an empty name.
    const char* start = from;
    while (*start != '\0' && isAsciiSpace(static_cast<unsigned char>(*start))) {
        ++start;
    }
    const char* end = start;
    while (*end != '\0' && !isAsciiSpace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return std::string(start, end);
}

SQLRETURN Statement::setPos(SQLULEN row, SQLUSMALLINT operation, SQLUSMALLINT /*lockType*/) {
    diagnostics_.clear();
    // The lock type is ignored; only these three operations are barred on a read-only cursor,
    // which is checked before the operation code is validated.
    const bool changesData =
        operation == SQL_UPDATE || operation == SQL_DELETE || operation == SQL_ADD;
    if (concurrency_ == SQL_CONCUR_READ_ONLY && changesData) {
        postState("HY092");
        return SQL_ERROR;
    }
    const PositionOperation* known = findPositionOperation(operation);
    if (known == nullptr) {
        postState("HY092");
        return SQL_ERROR;
    }
    // The capability test applies to every known operation, position and refresh included, with
    // that operation's own message.
    if ((cursorAttributes1() & known->needs) == 0) {
        postState("HYC00", known->refusal);
        return SQL_ERROR;
    }
    // Row 0 means all rows; any row beyond the array size is out of range.
    if (row > currentArd_->getArraySize()) {
        postState("HY107");
        return SQL_ERROR;
    }
    switch (operation) {
        case SQL_POSITION:
            // The rowset stays as loaded: relative moves count from it.
            if (recordset_ != nullptr && row == 0) {
                postState("HY109");
                return SQL_ERROR;
            }
            return SQL_SUCCESS;
        case SQL_REFRESH:
            // Our rows are reread whole: the current rowset is loaded again.
            return recordset_ != nullptr ? fetchRelative(0) : SQL_SUCCESS;
        case SQL_UPDATE:
            return positionedUpdate(row);
        case SQL_DELETE:
            return positionedDelete(row);
        default:
            // Only SQL_ADD can reach this point, since findPositionOperation accepted the
            // operation.
            return positionedInsert(row);
    }
}

SQLRETURN Statement::bulkOperations(SQLUSMALLINT operation) {
    diagnostics_.clear();
    // SQL_ADD is the only bulk operation accepted; it inserts every row of the rowset.
    if (operation != SQL_ADD) {
        postState("HYC00");
        return SQL_ERROR;
    }
    if (concurrency_ == SQL_CONCUR_READ_ONLY) {
        postState("HY092");
        return SQL_ERROR;
    }
    return positionedInsert(0);
}

namespace {

// What the positioned statements share: splicing a row's bound values into
// a text, running it with the recordset left as it was, and stepping the
// server cursor.
class PositionedRun {
  public:
    // Holds a reference to the statement's own recordset pointer, so execute can set it aside and
    // put it back.
    PositionedRun(Statement& statement, std::unique_ptr<Recordset>& recordset)
        : statement_(statement), recordset_(recordset) {}

    // Replaces the markers by the values bound for `row`; false when a value
    // cannot be used (cut at fetch, no literal, data at execution) or the
    // text cannot be read.
    bool splice(std::string& text, const BoundColumns& columns, SQLULEN row) {
        // Literals are collected in the order of columns.numbers, which is the order of the
        // markers in the text.
        Descriptor* ard = statement_.getAttrAppRowDesc();
        Descriptor* ird = statement_.getAttrImpRowDesc();
        std::vector<std::string> literals;
        for (const SQLSMALLINT number : columns.numbers) {
            const DescriptorRecord* bound = ard->record(number);
            if (bound == nullptr || !fitsItsBuffer(*ard, *bound, row)) {
                // The row number in the record is one-based, so ARD row 0 reports as row 1.
                statement_.diagnostics().prependRecord("22001", 0, "", -1,
                                                       static_cast<SQLLEN>(row + 1));
                return false;
            }
            std::string literal;
            bool isNull = false;
            const auto parameter = static_cast<SQLUSMALLINT>(number);
            if (statement_.formatParameter(parameter, ard, ird, row, literal, isNull) !=
                SQL_SUCCESS) {
                // The formatter's failure leaves its own diagnostics in place, and the row counts
                // as failed.
                return false;
            }
            if (isNull) {
                literal = "NULL";
            }
            if (statement_.isTracing()) {
                statement_.writeTrace("// parm " + toString(std::int64_t{number}) + ": " + literal +
                                      "\n");
            }
            literals.push_back(std::move(literal));
        }
        return statement_.spliceLiterals(text, literals);
    }

    // Runs a text; a result it leaves behind is dropped and the recordset
    // that was there before comes back.
    bool execute(const std::string& text, SQLULEN parameterRow) {
        // The open cursor is moved out so the executed statement cannot replace it. Reassigning
        // destroys any result the statement left behind and restores the old one.
        std::unique_ptr<Recordset> kept = std::move(recordset_);
        const SQLRETURN rc = statement_.executeQuery(text, parameterRow);
        recordset_ = std::move(kept);
        return succeeded(rc);
    }

  private:
    Statement& statement_;
    std::unique_ptr<Recordset>& recordset_;
};

}  // namespace

SQLRETURN Statement::positionedInsert(SQLULEN row) {
    // Insert needs no server cursor: each row's bound values become one "insert into t (a, b)
    // values (?, ?)" statement.
    const std::string table = extractTableName(sqlText_);
    if (table.empty()) {
        postState(kPositionedState, kNoBoundColumn);
        return SQL_ERROR;
    }
    BoundColumns columns;
    switch (collectBoundColumns(*currentArd_, *ird_, columns)) {
        case BoundResult::Calculated:
            postState(kPositionedState, kCalculatedColumn);
            return SQL_ERROR;
        case BoundResult::NoneBound:
            postState(kPositionedState, kNoBoundColumn);
            return SQL_ERROR;
        case BoundResult::Ok:
            break;
    }
    // One marker per bound column, joined with commas like the names.
    const std::vector<std::string> markers(columns.names.size(), "?");
    const std::string text = "insert into " + table + " (" + joined(columns.names, "") +
                             ") values (" + joined(markers, "") + ")";
    SQLUSMALLINT* status = ird_->getArrayStatusPtr();
    PositionedRun run(*this, recordset_);
    RowTally tally;
    const RowRange range = rowsFor(row, currentArd_->getArraySize());
    // Each row splices into a fresh copy of the text and passes its own row number to
    // executeQuery.
    for (SQLULEN i = range.first; i < range.last; ++i) {
        std::string statementText = text;
        const bool ok = run.splice(statementText, columns, i) && run.execute(statementText, i);
        // A splice failure skips execution, and both outcomes set the row's status.
        setStatus(status, i, ok ? SQL_ROW_ADDED : SQL_ROW_ERROR);
        tally.count(ok);
    }
    return tally.result(diagnostics_);
}

SQLRETURN Statement::positionedUpdate(SQLULEN row) {
    // The update text names the current row of the server cursor, so a client-side result cannot
    // be updated.
    if (!serverCursor_ || recordset_ == nullptr) {
        // Without a server cursor there is no "current of" to update.
        postState("HYC00");
        return SQL_ERROR;
    }
    const std::string table = extractTableName(sqlText_);
    if (table.empty()) {
        postState(kPositionedState, kNoBoundColumn);
        return SQL_ERROR;
    }
    BoundColumns columns;
    switch (collectBoundColumns(*currentArd_, *ird_, columns)) {
        case BoundResult::Calculated:
            postState(kPositionedState, kCalculatedColumn);
            return SQL_ERROR;
        case BoundResult::NoneBound:
            postState(kPositionedState, kNoBoundColumn);
            return SQL_ERROR;
        case BoundResult::Ok:
            break;
    }
    // For example, "update t set a=?, b=? where current of" followed by the cursor name.
    const std::string text = "update " + table + " set " + joined(columns.names, "=?") +
                             " where current of " + cursorName();
    // rowsetPosition_ stands for the rows loaded; -1 before the start clamps to 0, which gives an
    // empty range for row 0.
    const SQLULEN loaded = static_cast<SQLULEN>(std::max<SQLLEN>(rowsetPosition_, 0));
    const RowRange range = rowsFor(row, std::min(loaded, currentArd_->getArraySize()));
    // The cursor stands on the last row loaded; step back to the first one.
    if (const SQLLEN back = rowsetPosition_ - static_cast<SQLLEN>(range.first) - 1; back > 0) {
        recordset_->fetchRelative(-back);
    }
    SQLUSMALLINT* status = ird_->getArrayStatusPtr();
    const SQLUSMALLINT* operations = currentArd_->getArrayStatusPtr();
    PositionedRun run(*this, recordset_);
    RowTally tally;
    for (SQLULEN i = range.first; i < range.last; ++i) {
        rowsetPosition_ = static_cast<SQLLEN>(i);
        // The ARD's operation array lets the application skip rows marked SQL_ROW_IGNORE; without
        // that array, every row in the range is updated.
        if (operations == nullptr || operations[i] != SQL_ROW_IGNORE) {
            std::string statementText = text;
            // The row's values are already spliced into the text as literals, so executeQuery is
            // given row 0.
            const bool ok = run.splice(statementText, columns, i) && run.execute(statementText, 0);
            setStatus(status, i, ok ? SQL_ROW_UPDATED : SQL_ROW_ERROR);
            tally.count(ok);
        }
        // Ignored rows are stepped over too, so the cursor stays in line.
        recordset_->fetchNext();
    }
    return tally.result(diagnostics_);
}

SQLRETURN Statement::positionedDelete(SQLULEN row) {
    // As with update, the delete text relies on "current of" the server cursor.
    if (!serverCursor_ || recordset_ == nullptr) {
        postState("HYC00");
        return SQL_ERROR;
    }
    const std::string table = extractTableName(sqlText_);
    if (table.empty()) {
        postState(kPositionedState, kNoTableToDelete);
        return SQL_ERROR;
    }
    // The text has no markers, so every row runs the same statement against whichever row the
    // cursor stands on.
    const std::string text = "delete from " + table + " where current of " + cursorName();
    const SQLULEN size = currentArd_->getArraySize();
    const SQLULEN loaded = static_cast<SQLULEN>(std::max<SQLLEN>(rowsetPosition_, 0));
    const RowRange range = rowsFor(row, std::min(loaded, size));
    // The source steps back to the range's first row as in positionedUpdate, before the loaded
    // rows are discarded.
    if (const SQLLEN back = rowsetPosition_ - static_cast<SQLLEN>(range.first) - 1; back > 0) {
        recordset_->fetchRelative(-back);
    }
    // The published column values and the load count are dropped before any row is deleted.
    ird_->clearRecords();
    rowsLoaded_ = 0;
    SQLUSMALLINT* status = ird_->getArrayStatusPtr();
    // Every status slot of the array is reset to success first; rows in the range are then marked
    // deleted or error.
    for (SQLULEN i = 0; status != nullptr && i < size; ++i) {
        status[i] = SQL_ROW_SUCCESS;
    }
    const SQLUSMALLINT* operations = currentArd_->getArrayStatusPtr();
    PositionedRun run(*this, recordset_);
    RowTally tally;
    for (SQLULEN i = range.first; i < range.last; ++i) {
        rowsetPosition_ = static_cast<SQLLEN>(i);
        if (operations == nullptr || operations[i] != SQL_ROW_IGNORE) {
            const bool ok = run.execute(text, 0);
            setStatus(status, i, ok ? SQL_ROW_DELETED : SQL_ROW_ERROR);
            tally.count(ok);
        }
        // The cursor advances past ignored rows too, so each iteration acts on the row matching
        // its index.
        recordset_->fetchNext();
    }
    return tally.result(diagnostics_);
}
