// The repeater statement's catalog calls and column descriptions: forwarded
// to the adapted driver, through its W functions with converted text when
// it has no narrow ones.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>

#include "driver/adapter/ODBCRepeaterConnection.h"
#include "driver/adapter/ODBCRepeaterStatement.h"
#include "driver/sql/SqlTextScanner.h"
#include "driver/api/TraceWriter.h"
#include "driver/core/Environment.h"
#include "driver/core/StringOutput.h"
#include "driver/core/TextEncoding.h"

namespace {

// The table types Microsoft Query gets when views are included, whatever
// it asked for.
constexpr const char* kTablesAndViews = "TABLE,VIEW";
constexpr std::string_view kMicrosoftQuery = "Microsoft Query";

// A name for a catalog W function: 1024 zero-filled bytes. A name of up to
// 64 characters passes whole; a longer one keeps its first 63.
class WideCatalogText {
  public:
    // A null name stays null for the W function, so an absent argument keeps its ODBC meaning
    // instead of becoming an empty string. Otherwise the UTF-8 text goes into the array with its
    // capacity given in bytes, and the array's zero fill is what terminates it. That is why every
    // W call passes SQL_NTS. Example: a name of 70 units has units 63 onward zeroed, so the driver
    // reads 63 units.
    WideCatalogText(const SQLCHAR* text, SQLSMALLINT length) : present_(text != nullptr) {
        if (!present_) {
            return;
        }
        const std::string narrow = makeSqlString(text, length);
        utf8ToWide(std::string_view(narrow), units_.data(),
                   static_cast<std::int64_t>(sizeof units_));
        if (wideLengthBounded(units_.data(), kUnits) > kWholeLimit) {
            std::fill(units_.begin() + kCutLength, units_.end(), 0);
        }
    }
    WideCatalogText(const char* text)
        : WideCatalogText(reinterpret_cast<const SQLCHAR*>(text), SQL_NTS) {}

    // The pointer is into this object's array, so it stays valid only while the object does. Each
    // lambda below builds its objects inside the lambda so that they outlive the W call they feed.
    SQLWCHAR* get() { return present_ ? units_.data() : nullptr; }

  private:
    static constexpr std::int64_t kUnits = 256;
    static constexpr std::int64_t kWholeLimit = 64;
    static constexpr std::int64_t kCutLength = 63;
    std::array<SQLWCHAR, kUnits> units_{};
    bool present_;
};

// Lets the caller's const text reach entry points declared with non-const SQLCHAR pointers. The
// text itself is passed on as it is.
SQLCHAR* mutableText(const SQLCHAR* text) {
    return const_cast<SQLCHAR*>(text);
}

SQLCHAR* mutableText(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// SQLColAttribute fields whose value is text.
constexpr std::array<SQLUSMALLINT, 12> kTextFields = {
    SQL_COLUMN_NAME,           SQL_DESC_TYPE_NAME,       SQL_DESC_TABLE_NAME,
    SQL_DESC_SCHEMA_NAME,      SQL_DESC_CATALOG_NAME,    SQL_DESC_LABEL,
    SQL_DESC_BASE_COLUMN_NAME, SQL_DESC_BASE_TABLE_NAME, SQL_DESC_LITERAL_PREFIX,
    SQL_DESC_LITERAL_SUFFIX,   SQL_DESC_LOCAL_TYPE_NAME, SQL_DESC_NAME,
};

// wideColumnText uses this to decide whether a field gets the refetch and UTF-8 conversion. A
// field not in the list returns with the driver's own result and numeric value.
bool isTextField(SQLUSMALLINT field) {
    return std::find(kTextFields.begin(), kTextFields.end(), field) != kTextFields.end();
}

// Clamps into 0..32767 for a SQLSMALLINT length. Example: 100000 becomes 32767, and -5 becomes 0.
SQLSMALLINT saturatedShort(std::int64_t value) {
    return static_cast<SQLSMALLINT>(
        std::clamp<std::int64_t>(value, 0, std::numeric_limits<SQLSMALLINT>::max()));
}

}  // namespace

// One catalog call: how to make it through either form, whether it holds
// the connection's lock, and what the query log says of it.
struct ODBCRepeaterStatement::CatalogCall {
    // Only columns clears this; every other catalog call runs under the connection's lock.
    bool locked = true;
    std::string logText;
    // Both functions stay empty when the library has neither form. runCatalog then posts a
    // configuration error instead of calling anything.
    std::function<SQLRETURN()> narrow;  // empty when the library lacks it
    std::function<SQLRETURN()> wide;
};

// The lambdas in a CatalogCall capture the calling method's arguments by reference. They are run
// here before that method returns, so the call must never be kept beyond it.
SQLRETURN ODBCRepeaterStatement::runCatalog(const CatalogCall& call) {
    // Checked before the lock is taken. A disconnected statement gets 08S01 with an empty message
    // and reaches neither the lock nor the adapted driver.
    if (!connected()) {
        post("08S01", 0, "");
        return SQL_ERROR;
    }
    // Held through a pointer so the lock is optional. It is still released at scope end on every
    // return path.
    std::unique_ptr<ConnectionLock> lock;
    if (call.locked) {
        lock = std::make_unique<ConnectionLock>(*repeater_);
    }
    const bool logging = logsQueries();
    if (logging) {
        // Started before checkNative and the call, so the logged time covers both.
        startTimer();
    }
    // Stays SQL_ERROR when there is no entry point or checkNative refuses. Those cases then go
    // through repostNativeError like a failed driver call.
    SQLRETURN rc = SQL_ERROR;
    if (!call.narrow && !call.wide) {
        postConfigurationError();
    } else if (checkNative() == SQL_SUCCESS) {
        // The narrow form wins whenever both were set. The callers set only one of the two,
        // preferring narrow.
        rc = call.narrow ? call.narrow() : call.wide();
    }
    // Only successful calls reach the query log; SQL_SUCCESS_WITH_INFO counts as success.
    if (SQL_SUCCEEDED(rc)) {
        if (logging) {
            logQueryTime(call.logText);
        }
    } else {
        repostNativeError();
    }
    return rc;
}

SQLRETURN ODBCRepeaterStatement::columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                  const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                                  const SQLCHAR* table, SQLSMALLINT tableLength,
                                                  const SQLCHAR* column, SQLSMALLINT columnLength) {
    const AdaptedDriverEntryPoints& e = entries();
    CatalogCall call;
    // The log line names only the table argument.
    call.logText = "SQLColumnPrivileges: " + makeSqlString(table, tableLength);
    if (e.SQLColumnPrivileges != nullptr) {
        call.narrow = [&] {
            return e.SQLColumnPrivileges(nativeStatement_, mutableText(catalog), catalogLength,
                                         mutableText(schema), schemaLength, mutableText(table),
                                         tableLength, mutableText(column), columnLength);
        };
    } else if (e.SQLColumnPrivilegesW != nullptr) {
        // The conversion happens inside the lambda, so it runs only after the connection check and
        // checkNative have passed.
        call.wide = [&] {
            WideCatalogText c(catalog, catalogLength), s(schema, schemaLength),
                t(table, tableLength), k(column, columnLength);
            return e.SQLColumnPrivilegesW(nativeStatement_, c.get(), SQL_NTS, s.get(), SQL_NTS,
                                          t.get(), SQL_NTS, k.get(), SQL_NTS);
        };
    }
    return runCatalog(call);
}

SQLRETURN ODBCRepeaterStatement::columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                         const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                         const SQLCHAR* table, SQLSMALLINT tableLength,
                                         const SQLCHAR* column, SQLSMALLINT columnLength) {
    // Traces the raw arguments and lengths before anything is checked, including a call that runs
    // while disconnected.
    if (isTracing()) {
        traceLine("// repeater columns: " + traceString(catalog, catalogLength) + ", " +
                  traceLength(catalogLength) + ", " + traceString(schema, schemaLength) + ", " +
                  traceLength(schemaLength) + ", " + traceString(table, tableLength) + ", " +
                  traceLength(tableLength) + ", " + traceString(column, columnLength) + ", " +
                  traceLength(columnLength));
    }
    // Read before the call so the return line is traced only when the statement was connected on
    // entry. A call that runCatalog refused with 08S01 leaves no return line.
    const bool wasConnected = connected();
    const AdaptedDriverEntryPoints& e = entries();
    CatalogCall call;
    // Unlike the other catalog calls, SQLColumns runs without taking the connection's lock.
    call.locked = false;
    call.logText = "SQLColumns: " + makeSqlString(table, tableLength);
    if (e.SQLColumns != nullptr) {
        call.narrow = [&] {
            return e.SQLColumns(nativeStatement_, mutableText(catalog), catalogLength,
                                mutableText(schema), schemaLength, mutableText(table), tableLength,
                                mutableText(column), columnLength);
        };
    } else if (e.SQLColumnsW != nullptr) {
        call.wide = [&] {
            WideCatalogText c(catalog, catalogLength), s(schema, schemaLength),
                t(table, tableLength), k(column, columnLength);
            return e.SQLColumnsW(nativeStatement_, c.get(), SQL_NTS, s.get(), SQL_NTS, t.get(),
                                 SQL_NTS, k.get(), SQL_NTS);
        };
    }
    const SQLRETURN rc = runCatalog(call);
    if (wasConnected) {
        traceLine("// repeater columns return: " + std::to_string(rc));
    }
    return rc;
}

SQLRETURN ODBCRepeaterStatement::primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                             const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                             const SQLCHAR* table, SQLSMALLINT tableLength) {
    const AdaptedDriverEntryPoints& e = entries();
    CatalogCall call;
    call.logText = "SQLPrimaryKeys: " + makeSqlString(table, tableLength);
    if (e.SQLPrimaryKeys != nullptr) {
        call.narrow = [&] {
            return e.SQLPrimaryKeys(nativeStatement_, mutableText(catalog), catalogLength,
                                    mutableText(schema), schemaLength, mutableText(table),
                                    tableLength);
        };
    } else if (e.SQLPrimaryKeysW != nullptr) {
        call.wide = [&] {
            WideCatalogText c(catalog, catalogLength), s(schema, schemaLength),
                t(table, tableLength);
            return e.SQLPrimaryKeysW(nativeStatement_, c.get(), SQL_NTS, s.get(), SQL_NTS, t.get(),
                                     SQL_NTS);
        };
    }
    return runCatalog(call);
}

SQLRETURN ODBCRepeaterStatement::specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog,
                                                SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                                SQLSMALLINT schemaLength, const SQLCHAR* table,
                                                SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                                SQLUSMALLINT nullable) {
    const AdaptedDriverEntryPoints& e = entries();
    CatalogCall call;
    call.logText = "SQLSpecialColumns: " + makeSqlString(table, tableLength);
    if (e.SQLSpecialColumns != nullptr) {
        call.narrow = [&] {
            return e.SQLSpecialColumns(nativeStatement_, identifierType, mutableText(catalog),
                                       catalogLength, mutableText(schema), schemaLength,
                                       mutableText(table), tableLength, scope, nullable);
        };
    } else if (e.SQLSpecialColumnsW != nullptr) {
        call.wide = [&] {
            WideCatalogText c(catalog, catalogLength), s(schema, schemaLength),
                t(table, tableLength);
            return e.SQLSpecialColumnsW(nativeStatement_, identifierType, c.get(), SQL_NTS, s.get(),
                                        SQL_NTS, t.get(), SQL_NTS, scope, nullable);
        };
    }
    return runCatalog(call);
}

SQLRETURN ODBCRepeaterStatement::statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                            const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                            const SQLCHAR* table, SQLSMALLINT tableLength,
                                            SQLUSMALLINT unique, SQLUSMALLINT reserved) {
    const AdaptedDriverEntryPoints& e = entries();
    CatalogCall call;
    call.logText = "SQLStatistics: " + makeSqlString(table, tableLength);
    if (e.SQLStatistics != nullptr) {
        call.narrow = [&] {
            return e.SQLStatistics(nativeStatement_, mutableText(catalog), catalogLength,
                                   mutableText(schema), schemaLength, mutableText(table),
                                   tableLength, unique, reserved);
        };
    } else if (e.SQLStatisticsW != nullptr) {
        call.wide = [&] {
            WideCatalogText c(catalog, catalogLength), s(schema, schemaLength),
                t(table, tableLength);
            return e.SQLStatisticsW(nativeStatement_, c.get(), SQL_NTS, s.get(), SQL_NTS, t.get(),
                                    SQL_NTS, unique, reserved);
        };
    }
    return runCatalog(call);
}

SQLRETURN ODBCRepeaterStatement::tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                        const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                        const SQLCHAR* table, SQLSMALLINT tableLength,
                                        const SQLCHAR* tableType, SQLSMALLINT tableTypeLength) {
    // Built even when the list is null. It is used only when the list is present and the Microsoft
    // Query case does not apply.
    const std::string asked = makeSqlString(tableType, tableTypeLength);
    // Compares the first 15 characters of the host name, which is exactly the length of "Microsoft
    // Query". A shorter name yields its whole self and so never matches.
    const bool viewsForQuery =
        includeViews_ &&
        std::string_view(environment()->hostAppName()).substr(0, 15) == kMicrosoftQuery;
    // A null list stays null: it means every type, as it did to the caller.
    const char* types = viewsForQuery          ? kTablesAndViews
                        : tableType != nullptr ? asked.c_str()
                                               : nullptr;
    const AdaptedDriverEntryPoints& e = entries();
    CatalogCall call;
    // Unlike the other catalog calls, the log line names no table.
    call.logText = "SQLTables: ";
    if (e.SQLTables != nullptr) {
        call.narrow = [&] {
            // The type list always goes as SQL_NTS because each non-null choice is a terminated C
            // string. The caller's tableTypeLength is not passed on.
            return e.SQLTables(nativeStatement_, mutableText(catalog), catalogLength,
                               mutableText(schema), schemaLength, mutableText(table), tableLength,
                               mutableText(types), SQL_NTS);
        };
    } else if (e.SQLTablesW != nullptr) {
        call.wide = [&] {
            WideCatalogText c(catalog, catalogLength), s(schema, schemaLength),
                t(table, tableLength), k(types);
            return e.SQLTablesW(nativeStatement_, c.get(), SQL_NTS, s.get(), SQL_NTS, t.get(),
                                SQL_NTS, k.get(), SQL_NTS);
        };
    }
    return runCatalog(call);
}

// --- Column descriptions ----------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::wideColumnText(bool describe, SQLUSMALLINT column,
                                                SQLUSMALLINT field, void* text,
                                                SQLSMALLINT bufferLength, SQLSMALLINT* textLength,
                                                SQLSMALLINT* dataType, SQLULEN* columnSize,
                                                SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable,
                                                SQLLEN* numericAttribute) {
    const AdaptedDriverEntryPoints& e = entries();
    // A null or empty buffer means the caller wants only lengths. The driver then gets a null
    // pointer and reports how long the text is.
    const bool hasBuffer = text != nullptr && bufferLength > 0;
    // Room for as many wide characters as the caller has bytes; the W form
    // of SQLColAttribute counts its buffer in bytes, that of SQLDescribeCol
    // in characters.
    constexpr SQLSMALLINT kMostWideBytes =
        std::numeric_limits<SQLSMALLINT>::max() / sizeof(SQLWCHAR) * sizeof(SQLWCHAR);
    // SQLDescribeColW takes the caller's byte count as a count of characters. SQLColAttributeW's
    // count is capped so that capacity times sizeof(SQLWCHAR) fits in a SQLSMALLINT. Example: with
    // a 2-byte SQLWCHAR the limit is 32766 bytes, so a caller's 20000 becomes 16383 characters, or
    // 32766 bytes.
    SQLSMALLINT capacity = hasBuffer
                               ? (describe ? bufferLength
                                           : static_cast<SQLSMALLINT>(std::min<int>(
                                                 bufferLength, kMostWideBytes / sizeof(SQLWCHAR))))
                               : 0;
    std::vector<SQLWCHAR> wide;
    std::int64_t reportedChars = 0;
    const auto callDriver = [&] {
        // Refilled with zeros on every call so the retry with a larger capacity starts from a
        // clean, terminated buffer.
        wide.assign(static_cast<std::size_t>(capacity), 0);
        SQLWCHAR* buffer = hasBuffer ? wide.data() : nullptr;
        SQLSMALLINT reported = 0;
        SQLRETURN result;
        if (describe) {
            result = e.SQLDescribeColW(nativeStatement_, column, buffer, capacity, &reported,
                                       dataType, columnSize, decimalDigits, nullable);
            reportedChars = reported;
        } else {
            result = e.SQLColAttributeW(nativeStatement_, column, field, buffer,
                                        static_cast<SQLSMALLINT>(capacity * sizeof(SQLWCHAR)),
                                        &reported, numericAttribute);
            // SQLColAttributeW reports its length in bytes, which is converted to characters so
            // both forms are compared in the same unit below.
            reportedChars = reported / static_cast<std::int64_t>(sizeof(SQLWCHAR));
        }
        return result;
    };
    SQLRETURN rc = callDriver();
    const bool isText = describe || isTextField(field);
    // A reported length at or past the capacity means the driver cut the text, since it needs one
    // unit for the terminator. The upper bound keeps reportedChars + 1 within the SQLSMALLINT
    // limit. Example: a 10-byte describe buffer and a 25-character name give capacity 10 and a
    // report of 25. The retry then gets capacity 26 and the whole name.
    if (SQL_SUCCEEDED(rc) && isText && hasBuffer && reportedChars >= capacity &&
        reportedChars < kMostWideBytes / static_cast<std::int64_t>(sizeof(SQLWCHAR))) {
        // The driver cut the text: ask again with room for all of it, so
        // that the cut to the caller's buffer is ours, on a whole character.
        capacity = static_cast<SQLSMALLINT>(reportedChars + 1);
        rc = callDriver();
    }
    // Failures and numeric fields return the driver's result unchanged; numericAttribute was
    // already filled by the driver.
    if (!SQL_SUCCEEDED(rc) || !isText) {
        return rc;
    }
    // Without a buffer the exact UTF-8 length is unknown. The caller gets an upper bound of the
    // most UTF-8 bytes per character, saturated to a SQLSMALLINT.
    if (!hasBuffer) {
        // Room for the UTF-8 form of every character.
        if (textLength != nullptr) {
            *textLength = saturatedShort(reportedChars * kMostUtf8CharBytes);
        }
        return rc;
    }
    // Never past the wide buffer, whatever length the driver claims.
    std::int64_t units = wideLengthBounded(wide.data(), capacity);
    // A negative report is ignored. A shorter report than the scanned length wins, so text past
    // the driver's stated length is never converted.
    if (reportedChars >= 0 && reportedChars < units) {
        units = reportedChars;
    }
    const std::string utf8 = wideToUtf8(wide.data(), units);
    // After a retry the capacity is reportedChars + 1, so this holds. It is false only when the
    // retry was skipped because the text was too long.
    const bool whole = reportedChars >= 0 && reportedChars < capacity;
    // Example: 25 characters that make 30 UTF-8 bytes in a 10-byte buffer give a cut. textLength
    // then reports 30 and 01004 is posted.
    const bool cut = copyWholeCharacters(utf8, static_cast<SQLCHAR*>(text), bufferLength);
    if (textLength != nullptr) {
        // The exact length when the driver gave the whole text, else room
        // for the UTF-8 form of what it has.
        *textLength = saturatedShort(whole ? static_cast<std::int64_t>(utf8.size())
                                           : reportedChars * kMostUtf8CharBytes);
    }
    // Only a plain SQL_SUCCESS is raised to SQL_SUCCESS_WITH_INFO with 01004 posted. A driver
    // warning is left as it came, with no 01004 added.
    if (cut && rc == SQL_SUCCESS) {
        post("01004", 0, "");
        rc = SQL_SUCCESS_WITH_INFO;
    }
    return rc;
}

SQLRETURN ODBCRepeaterStatement::colAttribute(SQLUSMALLINT column, SQLUSMALLINT field,
                                              SQLPOINTER characterAttribute,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                              SQLLEN* numericAttribute) {
    const AdaptedDriverEntryPoints& e = entries();
    // The narrow form goes through forward, which checks the native statement itself. Its empty
    // missing line is never traced, since the pointer is known to be non-null here.
    if (e.SQLColAttribute != nullptr) {
        return forward(e.SQLColAttribute, "", column, field, characterAttribute, bufferLength,
                       stringLength, numericAttribute);
    }
    if (e.SQLColAttributeW == nullptr) {
        traceLine("// could not find column get attribute function");
        return SQL_ERROR;
    }
    // wideColumnText calls the driver directly rather than through forward, so the native
    // statement is checked here first.
    if (checkNative() != SQL_SUCCESS) {
        return SQL_ERROR;
    }
    // The describe-only outputs are null because SQLColAttributeW is given none of them.
    return wideColumnText(false, column, field, characterAttribute, bufferLength, stringLength,
                          nullptr, nullptr, nullptr, nullptr, numericAttribute);
}

SQLRETURN ODBCRepeaterStatement::describeCol(SQLUSMALLINT column, SQLCHAR* name,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                                             SQLSMALLINT* dataType, SQLULEN* columnSize,
                                             SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
    const AdaptedDriverEntryPoints& e = entries();
    if (e.SQLDescribeCol != nullptr) {
        return forward(e.SQLDescribeCol, "", column, name, bufferLength, nameLength, dataType,
                       columnSize, decimalDigits, nullable);
    }
    if (e.SQLDescribeColW == nullptr) {
        traceLine("// could not find describe column function");
        return SQL_ERROR;
    }
    if (checkNative() != SQL_SUCCESS) {
        return SQL_ERROR;
    }
    // The field argument is unused when describing, and numericAttribute is null because
    // SQLDescribeColW has none.
    return wideColumnText(true, column, 0, name, bufferLength, nameLength, dataType, columnSize,
                          decimalDigits, nullable, nullptr);
}
