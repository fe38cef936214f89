/*
 * Implements the ODBC result-set entry points: column attributes, describing columns, binding, the
 * fetch forms, column and row counts, reading data and moving to the next result. Each entry point
 * resolves the handle with statementOf and returns SQL_INVALID_HANDLE when that gives null.
 * Otherwise it hands plainTraceCall three closures: one renders the call as a trace, with a
 * declaration for each output it will fill; one runs the Statement operation; one renders the
 * outputs afterwards. The wide forms run the narrow Statement operation into a scratch buffer
 * through readNarrowAnswer, copy the result into the caller's wide buffer, and add a 01004 record
 * when text was cut.
 */
#include "driver/api/ResultSetCalls.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "driver/api/HandleCalls.h"
#include "driver/api/TraceFrames.h"
#include "driver/api/TraceValueRenderers.h"
#include "driver/api/TraceWriter.h"
#include "driver/api/WideArguments.h"
#include "driver/core/Connection.h"
#include "driver/core/OdbcTypes.h"
#include "driver/core/Statement.h"
#include "driver/core/TextEncoding.h"
#include "driver/core/ValueConversion.h"

namespace {

// The largest length a SQLSMALLINT can carry, used as the upper bound for the scratch buffers the
// wide forms size with narrowCapacity.
constexpr std::int64_t kMostNarrowBytes = std::numeric_limits<SQLSMALLINT>::max();

// Decimal text of a value for trace lines. Negative values such as a negative buffer length are
// printed as given.
std::string number(std::int64_t value) {
    return std::to_string(value);
}

// The statement handle as the first argument of every traced call line.
std::string handleArgument(SQLHSTMT statement) {
    return traceVariable("stmt", statement);
}

// "SQLCHAR name0x...[64];": an output buffer declared by its address.
std::string arrayDeclaration(std::string_view type, const void* buffer, std::int64_t size) {
    return traceVariable(type, buffer) + "[" + number(size) + "];";
}

// The initial zero makes the trace read as a declaration of a variable that the call after it then
// fills.
std::string scalarDeclaration(std::string_view type, const void* variable) {
    return traceVariable(type, variable) + " = 0;";
}

// A null output argument gets no declaration line. getData also uses this to emit its "// len:"
// lines only when an indicator was passed.
void declareIfGiven(std::string& text, const void* pointer, const std::string& declaration) {
    if (pointer != nullptr) {
        appendTraceLine(text, declaration);
    }
}

// How far the trace may read a text the driver wrote into a caller's
// buffer: never past the buffer, nothing when it has no room.
SQLINTEGER readableBytes(SQLSMALLINT bufferLength) {
    // For example, -5 gives 0 and 64 gives 64.
    return std::max<SQLINTEGER>(bufferLength, 0);
}

// The text attributes of SQLColAttribute, which the W form converts.
bool isTextAttribute(SQLUSMALLINT field) {
    // Twelve fields, searched linearly. Any field outside this list goes through NumericAttribute
    // alone in colAttributesW, with no character buffer.
    static constexpr SQLUSMALLINT kText[] = {
        SQL_COLUMN_NAME,           SQL_DESC_TYPE_NAME,       SQL_DESC_TABLE_NAME,
        SQL_DESC_SCHEMA_NAME,      SQL_DESC_CATALOG_NAME,    SQL_DESC_LABEL,
        SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME, SQL_DESC_LITERAL_PREFIX,
        SQL_DESC_LITERAL_SUFFIX,   SQL_DESC_LOCAL_TYPE_NAME, SQL_DESC_NAME,
    };
    return std::find(std::begin(kText), std::end(kText), field) != std::end(kText);
}

// A narrow buffer that holds what a caller's wide buffer of `characters`
// can: four bytes a character and the terminator, within a 16-bit length.
SQLSMALLINT narrowCapacity(std::int64_t characters) {
    // With four bytes a character: 10 characters give 41 bytes, 0 characters give 1 (the
    // terminator alone), and 10000 characters would give 40001, which is clamped to 32767.
    return static_cast<SQLSMALLINT>(
        std::clamp<std::int64_t>(characters * kMostUtf8CharBytes + 1, 1, kMostNarrowBytes));
}

// A cut text is never passed off as the whole one.
SQLRETURN reportCut(Statement& statement, SQLRETURN rc) {
    // The state record is put in front of the others, so it is the first one the caller reads.
    // Callers reach this only after SQL_SUCCEEDED, so SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO
    // and SQL_SUCCESS_WITH_INFO passes through unchanged.
    statement.diagnostics().prependRecord("01004", 0, "", -1, -1);
    return rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
}

// The call lines of the three SQLColAttribute forms differ only in the
// name and in the prefix of the character buffer.
struct AttributeCall {
    // Function name written in the call line.
    const char* function;
    // Argument name for the character buffer in the call line.
    const char* bufferPrefix;
    // Type and name prefix for the character buffer's array declaration.
    const char* bufferType;
};

// Emits declarations only for the outputs given, then one call line with all seven arguments. Null
// outputs still take their place in that line through traceOutputArgument.
std::string attributeEntry(const AttributeCall& form, SQLHSTMT statement, SQLUSMALLINT column,
                           SQLUSMALLINT field, SQLPOINTER characterAttribute,
                           SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                           SQLLEN* numericAttribute) {
    std::string text;
    declareIfGiven(text, characterAttribute,
                   arrayDeclaration(form.bufferType, characterAttribute, bufferLength));
    declareIfGiven(text, stringLength, scalarDeclaration("SQLSMALLINT len", stringLength));
    declareIfGiven(text, numericAttribute, scalarDeclaration("SQLLEN num", numericAttribute));
    appendTraceLine(text, std::string("rc = ") + form.function + "(" + handleArgument(statement) +
                              ", " + number(column) + ", " + traceDescriptorField(field) + ", " +
                              traceOutputArgument(form.bufferPrefix, characterAttribute) + ", " +
                              number(bufferLength) + ", " +
                              traceOutputArgument("&len", stringLength) + ", " +
                              traceOutputArgument("&num", numericAttribute) + ");");
    return text;
}

// renderValue chooses the narrow or the wide rendering of the value. numberGiven, not numberShown,
// decides whether the "num" line appears, because colAttribute always passes the address of its
// own local even when the caller gave no NumericAttribute.
template <typename ValueRenderer>
std::string attributeResults(ValueRenderer renderValue, SQLUSMALLINT field,
                             SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                             const SQLSMALLINT* stringLength, const SQLLEN* numberShown,
                             bool numberGiven) {
    std::string text;
    if (characterAttribute != nullptr) {
        // The value is read only within readableBytes of the buffer length, so a zero or negative
        // length reads nothing.
        appendTraceLine(
            text, "// value: " + renderValue(static_cast<SQLSMALLINT>(field), characterAttribute,
                                             readableBytes(bufferLength)));
    }
    if (stringLength != nullptr) {
        appendTraceLine(text, "// len: " + traceSmallIntOut(stringLength));
    }
    if (numberGiven) {
        appendTraceLine(text, "// num: " + traceLenOut(numberShown));
    }
    return text;
}

// The name line is always written. showLength is kept apart from nameLength because describeColW
// shows a length even when the caller passed none. An empty nullable string leaves out the "*null"
// line.
std::string describeResults(const std::string& name, bool showLength, const SQLSMALLINT* nameLength,
                            const SQLSMALLINT* dataType, const SQLULEN* columnSize,
                            const SQLSMALLINT* decimalDigits, const std::string& nullable) {
    std::string text;
    appendTraceLine(text, "// name: " + name);
    if (showLength) {
        appendTraceLine(text, "// *len: " + traceSmallIntOut(nameLength));
    }
    if (dataType != nullptr) {
        appendTraceLine(text, "// *type: " + traceSqlType(*dataType));
    }
    if (columnSize != nullptr) {
        appendTraceLine(text, "// *size: " + traceLenOut(columnSize));
    }
    if (decimalDigits != nullptr) {
        appendTraceLine(text, "// *dig: " + traceSmallIntOut(decimalDigits));
    }
    if (!nullable.empty()) {
        appendTraceLine(text, "// *null: " + nullable);
    }
    return text;
}

// Declares these four outputs in the same order as the last four arguments of the SQLDescribeCol
// and SQLDescribeColW call lines.
void declareDescribeOutputs(std::string& text, const SQLSMALLINT* dataType,
                            const SQLULEN* columnSize, const SQLSMALLINT* decimalDigits,
                            const SQLSMALLINT* nullable) {
    declareIfGiven(text, dataType, scalarDeclaration("SQLSMALLINT type", dataType));
    declareIfGiven(text, columnSize, scalarDeclaration("SQLULEN size", columnSize));
    declareIfGiven(text, decimalDigits, scalarDeclaration("SQLSMALLINT dig", decimalDigits));
    declareIfGiven(text, nullable, scalarDeclaration("SQLSMALLINT null", nullable));
}

// arguments must be empty or begin with ", ", since it follows the handle directly. fetch and
// moreResults pass "".
std::string plainCall(const char* function, SQLHSTMT statement, const std::string& arguments) {
    std::string text;
    appendTraceLine(
        text, std::string("rc = ") + function + "(" + handleArgument(statement) + arguments + ");");
    return text;
}

// Result closure for calls that write no outputs worth showing.
std::string noLines() {
    return {};
}

// Names come in UTF-8; a host of another codeset reads its own. A name that
// was cut keeps the length it was given.
void toHostCodeset(Statement& stmt, SQLPOINTER text, SQLSMALLINT bufferLength,
                   SQLSMALLINT* length) {
    // Nothing happens when there is no buffer, no room in it, no connection, or a connection that
    // does not convert narrow text.
    const Connection* connection = stmt.connection();
    if (text == nullptr || bufferLength <= 0 || connection == nullptr ||
        !connection->convertsNarrowText()) {
        return;
    }
    // Converts the text in place, within bufferLength bytes, and returns the byte count the buffer
    // now holds.
    const std::size_t held =
        convertBufferText(static_cast<char*>(text), static_cast<std::size_t>(bufferLength),
                          connection->languageEncoding());
    // A reported length below bufferLength means the name fit, so it is replaced by the converted
    // size. With bufferLength 16, a reported 5 becomes the converted count, while a reported 20 (a
    // cut name) stays 20.
    if (length != nullptr && *length < bufferLength) {
        *length = static_cast<SQLSMALLINT>(held);
    }
}

// The column attributes that are names.
bool isNameField(SQLUSMALLINT field) {
    // Eight fields, a subset of isTextAttribute's list. Type names and literal prefixes and
    // suffixes are not converted to the host codeset.
    switch (field) {
        case SQL_COLUMN_NAME:
        case SQL_DESC_NAME:
        case SQL_DESC_LABEL:
        case SQL_DESC_BASE_COLUMN_NAME:
        case SQL_DESC_BASE_TABLE_NAME:
        case SQL_DESC_TABLE_NAME:
        case SQL_DESC_SCHEMA_NAME:
        case SQL_DESC_CATALOG_NAME:
            return true;
        default:
            return false;
    }
}
}  // namespace

namespace calls {

// The numeric result lands in a local first, so the result trace can show it whatever the caller
// passed. It is copied out only after plainTraceCall returns.
SQLRETURN colAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                       SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                       SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    static constexpr AttributeCall kForm{"SQLColAttribute", "char", "SQLCHAR char"};
    SQLLEN local = 0;
    const SQLRETURN rc = plainTraceCall(
        *stmt,
        [&] {
            return attributeEntry(kForm, statement, column, field, characterAttribute, bufferLength,
                                  stringLength, numericAttribute);
        },
        [&] {
            const SQLRETURN rc = stmt->colAttribute(column, field, characterAttribute, bufferLength,
                                                    stringLength, &local);
            // Only names are recoded, and only after the Statement reported success.
            if (SQL_SUCCEEDED(rc) && isNameField(field)) {
                toHostCodeset(*stmt, characterAttribute, bufferLength, stringLength);
            }
            return rc;
        },
        [&] {
            return attributeResults([](SQLSMALLINT f, SQLPOINTER v,
                                       SQLINTEGER l) { return traceDescriptorFieldValue(f, v, l); },
                                    field, characterAttribute, bufferLength, stringLength, &local,
                                    numericAttribute != nullptr);
        });
    // The caller's NumericAttribute receives the value only when it was given. Otherwise the local
    // is dropped.
    if (numericAttribute != nullptr) {
        *numericAttribute = local;
    }
    return rc;
}

// Unlike colAttribute, it passes the caller's NumericAttribute straight through and does no
// host-codeset conversion of names.
SQLRETURN colAttributes(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                        SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                        SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    static constexpr AttributeCall kForm{"SQLColAttributes", "value", "char value"};
    return plainTraceCall(
        *stmt,
        [&] {
            return attributeEntry(kForm, statement, column, field, characterAttribute, bufferLength,
                                  stringLength, numericAttribute);
        },
        [&] {
            return stmt->colAttribute(column, field, characterAttribute, bufferLength, stringLength,
                                      numericAttribute);
        },
        [&] {
            return attributeResults([](SQLSMALLINT f, SQLPOINTER v,
                                       SQLINTEGER l) { return traceDescriptorFieldValue(f, v, l); },
                                    field, characterAttribute, bufferLength, stringLength,
                                    numericAttribute, numericAttribute != nullptr);
        });
}

SQLRETURN colAttributesW(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                         SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                         SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    static constexpr AttributeCall kForm{"SQLColAttributesW", "value", "char value"};
    const auto operation = [&]() -> SQLRETURN {
        // Non-text fields get no buffer and a throwaway length, so the caller's StringLength is
        // left untouched.
        if (!isTextAttribute(field)) {
            // The value travels through NumericAttribute alone.
            SQLSMALLINT unused = 0;
            return stmt->colAttribute(column, field, nullptr, 0, &unused, numericAttribute);
        }
        // bufferLength counts bytes here, so capacity is the number of wide characters the
        // caller's buffer holds. A negative length gives 0.
        const std::int64_t capacity = std::max<std::int64_t>(bufferLength, 0) / kWideCharBytes;
        // The narrow answer carries the return code, the text obtained, and the full length the
        // Statement reported, which may exceed that text.
        const NarrowAnswer answer = readNarrowAnswer<SQLSMALLINT>(
            narrowCapacity(capacity), [&](SQLCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
                return stmt->colAttribute(column, field, buffer, size, length, numericAttribute);
            });
        // On failure the caller's buffer and StringLength are not written.
        if (!SQL_SUCCEEDED(answer.rc)) {
            return answer.rc;
        }
        // With no character buffer, a zero byte capacity is passed, and the call still yields a
        // character count used for StringLength.
        const std::int64_t characters =
            copyToWide(answer.text, characterAttribute,
                       characterAttribute != nullptr ? std::max<SQLSMALLINT>(bufferLength, 0) : 0);
        // StringLength is reported in bytes, as the caller gave bufferLength in bytes.
        if (stringLength != nullptr) {
            *stringLength = wideByteLength<SQLSMALLINT>(characters);
        }
        // Text counts as cut if the narrow text was already shorter than its reported length, or
        // if the copy filled every character of capacity. For example, 10 characters into a
        // capacity of 10 counts as cut.
        const bool cut = answer.length > static_cast<std::int64_t>(answer.text.size()) ||
                         (characterAttribute != nullptr && characters >= capacity);
        return cut ? reportCut(*stmt, answer.rc) : answer.rc;
    };
    return plainTraceCall(
        *stmt,
        [&] {
            return attributeEntry(kForm, statement, column, field, characterAttribute, bufferLength,
                                  stringLength, numericAttribute);
        },
        operation,
        [&] {
            return attributeResults(
                [](SQLSMALLINT f, SQLPOINTER v, SQLINTEGER l) {
                    return traceDescriptorFieldValueW(f, v, l);
                },
                field, characterAttribute, bufferLength, stringLength, numericAttribute,
                numericAttribute != nullptr);
        });
}

SQLRETURN describeCol(SQLHSTMT statement, SQLUSMALLINT column, SQLCHAR* name,
                      SQLSMALLINT bufferLength, SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                      SQLULEN* columnSize, SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return plainTraceCall(
        *stmt,
        [&] {
            std::string text;
            declareIfGiven(text, name, arrayDeclaration("SQLCHAR name", name, bufferLength));
            declareIfGiven(text, nameLength, scalarDeclaration("SQLSMALLINT len", nameLength));
            declareDescribeOutputs(text, dataType, columnSize, decimalDigits, nullable);
            text += plainCall("SQLDescribeCol", statement,
                              ", " + number(column) + ", " + traceOutputArgument("name", name) +
                                  ", " + number(bufferLength) + ", " +
                                  traceOutputArgument("&len", nameLength) + ", " +
                                  traceOutputArgument("&type", dataType) + ", " +
                                  traceOutputArgument("&size", columnSize) + ", " +
                                  traceOutputArgument("&dig", decimalDigits) + ", " +
                                  traceOutputArgument("&null", nullable));
            return text;
        },
        [&] {
            // On success the narrow name is recoded for a host codeset other than UTF-8. A cut
            // name keeps its reported length.
            const SQLRETURN rc = stmt->describeCol(column, name, bufferLength, nameLength, dataType,
                                                   columnSize, decimalDigits, nullable);
            if (SQL_SUCCEEDED(rc)) {
                toHostCodeset(*stmt, name, bufferLength, nameLength);
            }
            return rc;
        },
        [&] {
            // The name is read only within the caller's buffer length.
            return describeResults(traceString(name, readableBytes(bufferLength)),
                                   nameLength != nullptr, nameLength, dataType, columnSize,
                                   decimalDigits,
                                   nullable != nullptr ? traceNullable(*nullable) : "");
        });
}

// Here bufferLength counts wide characters: capacity is used as is, and only the copy multiplies
// it into bytes. colAttributesW divides instead.
SQLRETURN describeColW(SQLHSTMT statement, SQLUSMALLINT column, SQLWCHAR* name,
                       SQLSMALLINT bufferLength, SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                       SQLULEN* columnSize, SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // The length the trace names; it receives what NameLength receives.
    SQLSMALLINT ownLength = 0;
    // The trace names a length when the buffer has room or the caller asked for one. In either
    // case ownLength receives the character count.
    const bool lengthUsed = bufferLength > 0 || nameLength != nullptr;
    const SQLSMALLINT* lengthShown = lengthUsed ? &ownLength : nullptr;
    const std::int64_t capacity = std::max<SQLSMALLINT>(bufferLength, 0);
    const auto operation = [&]() -> SQLRETURN {
        const NarrowAnswer answer = readNarrowAnswer<SQLSMALLINT>(
            narrowCapacity(capacity), [&](SQLCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
                return stmt->describeCol(column, buffer, size, length, dataType, columnSize,
                                         decimalDigits, nullable);
            });
        if (!SQL_SUCCEEDED(answer.rc)) {
            return answer.rc;
        }
        Connection* connection = stmt->connection();
        // When the connection is not using the wide API and receives in the same encoding as its
        // language encoding, the narrow text is passed through utf8Via with the receive encoding
        // before it is widened.
        const bool redecode = !connection->isWideApi() &&
                              connection->receiveEncoding() == connection->languageEncoding();
        const std::string text =
            redecode ? utf8Via(answer.text, connection->receiveEncoding()) : answer.text;
        const std::int64_t characters =
            copyToWide(text, name, name != nullptr ? capacity * kWideCharBytes : 0);
        // NameLength is reported in characters, unlike the byte length of colAttributesW.
        ownLength = wideCharacterLength<SQLSMALLINT>(characters);
        if (nameLength != nullptr) {
            *nameLength = ownLength;
        }
        // Same truncation test as colAttributesW, measured against a capacity in characters.
        const bool cut = answer.length > static_cast<std::int64_t>(answer.text.size()) ||
                         (name != nullptr && characters >= capacity);
        return cut ? reportCut(*stmt, answer.rc) : answer.rc;
    };
    return plainTraceCall(
        *stmt,
        [&] {
            std::string text;
            declareIfGiven(text, name, arrayDeclaration("SQLTCHAR name", name, bufferLength));
            declareIfGiven(text, lengthShown, scalarDeclaration("SQLSMALLINT len", lengthShown));
            declareDescribeOutputs(text, dataType, columnSize, decimalDigits, nullable);
            text += plainCall("SQLDescribeColW", statement,
                              ", " + number(column) + ", " + traceVariable("name", name) + ", " +
                                  number(bufferLength) + ", " + traceVariable("&len", lengthShown) +
                                  ", " + traceVariable("&type", dataType) + ", " +
                                  traceVariable("&size", columnSize) + ", " +
                                  traceVariable("&dig", decimalDigits) + ", " +
                                  traceVariable("&null", nullable));
            return text;
        },
        operation,
        [&] {
            // The name is read within capacity characters. nullable is shown as a number here,
            // while describeCol names it through traceNullable.
            return describeResults(traceWideString(name, static_cast<SQLINTEGER>(capacity)),
                                   lengthUsed, nameLength, dataType, columnSize, decimalDigits,
                                   nullable != nullptr ? traceSmallIntOut(nullable) : "");
        });
}

SQLRETURN bindCol(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT targetType,
                  SQLPOINTER targetValue, SQLLEN bufferLength, SQLLEN* lengthOrIndicator) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // The length argument is declared and shown only for character target types. For other types
    // the call line shows the bare pointer.
    const bool characterTarget = isCharacterSqlType(targetType);
    const bool showLength = characterTarget && lengthOrIndicator != nullptr;
    return plainTraceCall(
        *stmt,
        [&] {
            std::string text;
            declareIfGiven(text, targetValue,
                           arrayDeclaration("char value", targetValue, bufferLength));
            if (showLength) {
                appendTraceLine(text, traceVariable("SQLLEN len", lengthOrIndicator) + " = " +
                                          traceIndicator(lengthOrIndicator) + ";");
            }
            text += plainCall("SQLBindCol", statement,
                              ", " + number(column) + ", " + traceCType(targetType) + ", " +
                                  traceOutputArgument("value", targetValue) + ", " +
                                  number(bufferLength) + ", " +
                                  (characterTarget ? traceOutputArgument("&len", lengthOrIndicator)
                                                   : tracePointer(lengthOrIndicator)));
            if (showLength) {
                appendTraceLine(text, "// len: " + traceIndicator(lengthOrIndicator));
            }
            return text;
        },
        [&] {
            // Binding writes nothing yet, so there are no result lines.
            return stmt->bindCol(column, targetType, targetValue, bufferLength, lengthOrIndicator);
        },
        noLines);
}

// Hot: see SQLFetch.
[[gnu::hot]] SQLRETURN fetch(SQLHSTMT statement) {
    // The call line names only the handle. There are no outputs to show afterwards.
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return plainTraceCall(
        *stmt, [&] { return plainCall("SQLFetch", statement, ""); }, [&] { return stmt->fetch(); },
        noLines);
}

SQLRETURN fetchScroll(SQLHSTMT statement, SQLSMALLINT orientation, SQLLEN offset) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return plainTraceCall(
        *stmt,
        [&] {
            // The orientation is rendered by name and the offset as a plain number.
            return plainCall("SQLFetchScroll", statement,
                             ", " + traceFetchOrientation(orientation) + ", " + number(offset));
        },
        [&] { return stmt->fetchScroll(orientation, offset); }, noLines);
}

SQLRETURN extendedFetch(SQLHSTMT statement, SQLUSMALLINT orientation, SQLLEN offset,
                        SQLULEN* rowCount, SQLUSMALLINT* rowStatus) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return plainTraceCall(
        *stmt,
        [&] {
            return plainCall("SQLExtendedFetch", statement,
                             ", " + traceFetchOrientation(orientation) + ", " + number(offset) +
                                 ", " + traceVariable("count", rowCount) + ", " +
                                 traceVariable("status", rowStatus));
        },
        [&] { return stmt->extendedFetch(orientation, offset, rowCount, rowStatus); },
        [&] {
            // Both lines are written whether or not rowCount and rowStatus were given.
            std::string text;
            appendTraceLine(text, "// count: " + traceLenOut(rowCount));
            appendTraceLine(text, "// status: " + traceSmallIntOut(rowStatus));
            return text;
        });
}

SQLRETURN numResultCols(SQLHSTMT statement, SQLSMALLINT* columnCount) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return plainTraceCall(
        *stmt,
        [&] {
            // The declaration shows the value held before the call. The result line shows it
            // after.
            std::string text;
            appendTraceLine(text, traceVariable("SQLSMALLINT cols", columnCount) + " = " +
                                      traceSmallIntOut(columnCount) + ";");
            text += plainCall("SQLNumResultCols", statement,
                              ", " + traceVariable("&cols", columnCount));
            return text;
        },
        [&] { return stmt->numResultCols(columnCount); },
        [&] {
            std::string text;
            appendTraceLine(text, "// cols: " + traceSmallIntOut(columnCount));
            return text;
        });
}

// The parameter shares the function's name, so inside the body rowCount is the caller's output
// pointer.
SQLRETURN rowCount(SQLHSTMT statement, SQLLEN* rowCount) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return plainTraceCall(
        *stmt,
        [&] {
            std::string text;
            appendTraceLine(
                text, traceVariable("SQLLEN rows", rowCount) + " = " + traceLenOut(rowCount) + ";");
            text += plainCall("SQLRowCount", statement, ", " + traceVariable("&rows", rowCount));
            return text;
        },
        [&] { return stmt->rowCount(rowCount); },
        [&] {
            std::string text;
            appendTraceLine(text, "// rows: " + traceLenOut(rowCount));
            return text;
        });
}

SQLRETURN getData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT targetType,
                  SQLPOINTER targetValue, SQLLEN bufferLength, SQLLEN* lengthOrIndicator) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Asked here as well: several calls a row, and the trace lines' closures
    // would otherwise be built before the frame asks.
    if (!stmt->isTracing()) {
        // Untraced path: no closures and no trace frame.
        return stmt->getData(column, targetType, targetValue, bufferLength, lengthOrIndicator);
    }
    return plainTraceCall(
        *stmt,
        [&] {
            std::string text;
            declareIfGiven(text, targetValue,
                           arrayDeclaration("SQLCHAR value", targetValue, bufferLength));
            // The declaration and the trailing line in this closure show the indicator as it was
            // before the call.
            declareIfGiven(text, lengthOrIndicator,
                           traceVariable("SQLLEN len", lengthOrIndicator) + " = " +
                               traceLenOut(lengthOrIndicator) + ";");
            text += plainCall("SQLGetData", statement,
                              ", " + number(column) + ", " + traceCType(targetType) + ", " +
                                  traceOutputArgument("value", targetValue) + ", " +
                                  number(bufferLength) + ", " +
                                  traceOutputArgument("&len", lengthOrIndicator));
            declareIfGiven(text, lengthOrIndicator, "// len: " + traceLenOut(lengthOrIndicator));
            return text;
        },
        [&] {
            return stmt->getData(column, targetType, targetValue, bufferLength, lengthOrIndicator);
        },
        [&] {
            std::string text;
            // After the call, the indicator is rendered by traceIndicator rather than as a plain
            // length.
            declareIfGiven(text, lengthOrIndicator, "// len: " + traceIndicator(lengthOrIndicator));
            return text;
        });
}

SQLRETURN moreResults(SQLHSTMT statement) {
    Statement* stmt = statementOf(statement);
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Only the handle is traced, and there are no result lines.
    return plainTraceCall(
        *stmt, [&] { return plainCall("SQLMoreResults", statement, ""); },
        [&] { return stmt->moreResults(); }, noLines);
}

}  // namespace calls
