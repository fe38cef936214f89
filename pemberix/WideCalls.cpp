/*
 * Sits between the caller and the PostgreSQL driver's connect and wide-text ODBC entry points.
 * Connect calls first pass refusedOrNull, then have their connection text rewritten by
 * ForwardedConnection before the driver's SQLDriverConnect sees it; SQLConnect is turned into
 * SQLDriverConnect. The wide getters hand deliverWideText a reader lambda that calls the driver
 * into a UTF-16 buffer, and deliverWideText converts the result for the caller's SQLWCHAR buffer.
 * Each getter then reports the length in characters or in caller bytes, matching how its ODBC call
 * counts. The wide setters convert their input through Utf16Argument before forwarding it.
 */
#include "pemberix/WideCalls.h"

#include "pemberix/ClientEnvironment.h"
#include "pemberix/Diagnostics.h"
#include "pemberix/ForwardedConnection.h"
#include "pemberix/PgDriver.h"
#include "pemberix/StringFields.h"
#include "pemberix/Utf16Argument.h"
#include "pemberix/Utf8Connect.h"
#include "pemberix/WideText.h"
#include "pemberix/WideTextOutput.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

namespace pemberix {
namespace {

// Bytes in one caller character and in one driver UTF-16 unit. Byte-counted lengths are divided by
// these to get unit or character counts.
constexpr SQLLEN kCharBytes = sizeof(SQLWCHAR);
constexpr SQLLEN kUnitBytes = sizeof(PgWideChar);

// Readers for functions that count their text in bytes: the driver's
// lengths are UTF-16 bytes, the caller's 32-bit ones.
template <class Call>
Utf16Reader byteCountedReader(Call call) {
    // The reader is asked for a number of UTF-16 units and gives the driver bytes. For example, 10
    // units become 20 bytes, and a reported 14 bytes come back as 7 units. Negative reports such
    // as SQL_NO_TOTAL pass through unchanged.
    return [call](PgWideChar* buffer, SQLLEN units, SQLLEN* reported) {
        SQLLEN bytes = 0;
        const SQLRETURN rc = call(buffer, units * kUnitBytes, &bytes);
        *reported = bytes >= 0 ? bytes / kUnitBytes : bytes;
        return rc;
    };
}

// The caller's byte capacity is divided down to whole characters, rounding down, so any trailing
// partial character's bytes are never written.
WideTextRequest byteCountedRequest(SQLPOINTER buffer, SQLLEN capacityBytes, SQLLEN maxUnits) {
    WideTextRequest request;
    request.buffer = static_cast<SQLWCHAR*>(buffer);
    request.capacity = capacityBytes / kCharBytes;
    request.maxUnits = maxUnits;
    return request;
}

// Here the caller's capacity already counts characters, so it is taken as is.
WideTextRequest charCountedRequest(SQLWCHAR* buffer, SQLLEN capacity, SQLLEN maxUnits) {
    WideTextRequest request;
    request.buffer = buffer;
    request.capacity = capacity;
    request.maxUnits = maxUnits;
    return request;
}

// The connection text handed on, its log switches settled. Narrow text
// carries bytes, wide text UTF-32; the DSN is looked up in UTF-8.
std::wstring forwarded(std::wstring_view caller, bool wide) {
    // The DSN name is looked up as the driver stores it: UTF-8 for wide callers, the raw narrow
    // bytes otherwise.
    const auto dsnHolds = [wide](std::wstring_view dsn, const char* key) {
        return PgDriver::instance().dsnHolds(
            wide ? ForwardedConnection::utf8(dsn) : ForwardedConnection::narrowBytes(dsn), key);
    };
    // Whether the process runs with effective user id 0 (root) is passed along with the lookup, so
    // ForwardedConnection can decide the log switches.
    return ForwardedConnection::text(caller, geteuid() == 0, dsnHolds);
}

// A caller's text argument as the driver would read it: up to its first
// NUL, whatever length is given (a zero-padded buffer's size is a common
// length); nothing for a length no driver takes. A null text is empty.
template <class Char>
std::optional<std::wstring> textArgument(const Char* text, SQLSMALLINT length) {
    // Only SQL_NTS is accepted among negative lengths; callers answer an empty optional with
    // HY090.
    if (length < 0 && length != SQL_NTS) {
        return std::nullopt;
    }
    std::wstring out;
    // The loop stops at the given length or at the first NUL, whichever comes first. A length-8
    // buffer holding "ab" followed by six NULs yields "ab", and a null pointer yields an empty
    // string.
    for (std::size_t i = 0;
         text != nullptr && (length == SQL_NTS || i < static_cast<std::size_t>(length)) &&
         text[i] != 0;
         ++i) {
        // Each unit is widened as a code value, so a narrow byte 0xE9 becomes code point 0xE9
        // rather than being decoded.
        out += static_cast<wchar_t>(text[i]);
    }
    return out;
}

SQLRETURN nullText(SQLHDBC dbc) {
    // Posts HY009 on the connection handle.
    postRecord(SQL_HANDLE_DBC, dbc, ownRecord("HY009", 0, "Invalid use of null pointer"));
    return SQL_ERROR;
}

SQLRETURN uncarriedValue(SQLHDBC dbc) {
    // Posted when ForwardedConnection::fromConnect cannot build connection text from the DSN, user
    // and password.
    postRecord(SQL_HANDLE_DBC, dbc,
               ownRecord("HY000", 0,
                         "The PostgreSQL driver cannot be handed a data source or user name with "
                         "a \";\" outside braces that enclose it whole"));
    return SQL_ERROR;
}

// Checks every connect runs first: a driver refused as root says why.
std::optional<SQLRETURN> refusedOrNull(SQLHDBC dbc, const void* text) {
    // The driver's own refusal takes precedence over the root refusal. Both are checked before the
    // null check, so a refused driver reports why even when it is given null text.
    std::string refusal = PgDriver::instance().refusal();
    if (refusal.empty()) {
        refusal = ClientEnvironment::rootRefusal();
    }
    if (!refusal.empty()) {
        postRecord(SQL_HANDLE_DBC, dbc, ownRecord("HY000", 0, refusal));
        return SQL_ERROR;
    }
    if (text == nullptr) {
        return nullText(dbc);
    }
    // An empty optional means the connect may go on.
    return std::nullopt;
}

// SQLConnect's arguments as connection text, or the answer to the call.
template <class Char>
std::variant<std::wstring, SQLRETURN> connectText(SQLHDBC dbc, const Char* dsn,
                                                  SQLSMALLINT dsnLength, const Char* user,
                                                  SQLSMALLINT userLength, const Char* password,
                                                  SQLSMALLINT passwordLength) {
    // Only the DSN is checked for null here; a null user or password becomes empty text in
    // textArgument.
    if (const auto answer = refusedOrNull(dbc, dsn)) {
        return *answer;
    }
    const auto dsnText = textArgument(dsn, dsnLength);
    const auto userText = textArgument(user, userLength);
    const auto passwordText = textArgument(password, passwordLength);
    // Any of the three lengths being invalid answers HY090 before anything is forwarded.
    if (!dsnText || !userText || !passwordText) {
        return textTooLong(SQL_HANDLE_DBC, dbc);
    }
    auto text = ForwardedConnection::fromConnect(*dsnText, *userText, *passwordText);
    if (!text) {
        return uncarriedValue(dbc);
    }
    return std::move(*text);
}

}  // namespace

// Shared with the other wide wrappers: posts HY090 on any handle type and fails the call.
SQLRETURN textTooLong(SQLSMALLINT type, SQLHANDLE handle) {
    postRecord(type, handle, ownRecord("HY090", 0, "Invalid string or buffer length"));
    return SQL_ERROR;
}

// SQLConnect becomes SQLDriverConnect: only connection text can hold the
// log switches back.
SQLRETURN connectA(SQLHDBC dbc, SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* user,
                   SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength) {
    // The built text goes through driverConnectA, which repeats the refusal and length checks and
    // settles the log switches. It connects with no window, no output buffer and
    // SQL_DRIVER_NOPROMPT.
    auto text = connectText(dbc, dsn, dsnLength, user, userLength, password, passwordLength);
    if (const SQLRETURN* answer = std::get_if<SQLRETURN>(&text)) {
        return *answer;
    }
    // narrowBytes turns each code value back into one byte, undoing the widening done in
    // textArgument. The string stays alive until driverConnectA returns.
    std::string narrow = ForwardedConnection::narrowBytes(std::get<std::wstring>(text));
    return driverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR*>(narrow.data()), SQL_NTS, nullptr,
                          0, nullptr, SQL_DRIVER_NOPROMPT);
}

SQLRETURN connectW(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsnLength, SQLWCHAR* user,
                   SQLSMALLINT userLength, SQLWCHAR* password, SQLSMALLINT passwordLength) {
    // The wide form passes the built string to driverConnectW the same way, so its text is
    // forwarded and converted there.
    auto text = connectText(dbc, dsn, dsnLength, user, userLength, password, passwordLength);
    if (const SQLRETURN* answer = std::get_if<SQLRETURN>(&text)) {
        return *answer;
    }
    return driverConnectW(dbc, nullptr, std::get<std::wstring>(text).data(), SQL_NTS, nullptr, 0,
                          nullptr, SQL_DRIVER_NOPROMPT);
}

SQLRETURN driverConnectA(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT inLength,
                         SQLCHAR* out, SQLSMALLINT outCapacity, SQLSMALLINT* outLength,
                         SQLUSMALLINT completion) {
    // The order matters: refusal and null come first, then the entry point, then the caller's
    // length. Only after all of these is the text rewritten.
    if (const auto answer = refusedOrNull(dbc, in)) {
        return *answer;
    }
    if (pg().SQLDriverConnect == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DBC, dbc);
    }
    const auto caller = textArgument(in, inLength);
    // A text of a length no driver takes is refused here, not handed on
    // with its log switches unsettled.
    if (!caller) {
        return textTooLong(SQL_HANDLE_DBC, dbc);
    }
    std::string text = ForwardedConnection::narrowBytes(forwarded(*caller, false));
    // The text is handed on as SQL_NTS, but it is still kept within SQLSMALLINT's range, the range
    // of the ODBC length argument.
    if (text.size() > SHRT_MAX) {
        return textTooLong(SQL_HANDLE_DBC, dbc);
    }
    // The flag is raised only when the caller's own text asks for UTF-8, and only for this thread.
    // It drops when the function returns, after the driver call.
    const Utf8Connect utf8(ForwardedConnection::asksUtf8(*caller));
    // The narrow path hands the caller's output buffer, capacity and length pointer to the driver
    // unchanged.
    return pg().SQLDriverConnect(dbc, window, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out,
                                 outCapacity, outLength, completion);
}

SQLRETURN driverConnectW(SQLHDBC dbc, SQLHWND window, SQLWCHAR* in, SQLSMALLINT inLength,
                         SQLWCHAR* out, SQLSMALLINT outCapacity, SQLSMALLINT* outLength,
                         SQLUSMALLINT completion) {
    if (const auto answer = refusedOrNull(dbc, in)) {
        return *answer;
    }
    if (pg().SQLDriverConnectW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DBC, dbc);
    }
    // The caller's text is parsed as UTF-32 code values here and then rewritten as wide text
    // (forwarded with wide true).
    const auto caller = textArgument(in, inLength);
    if (!caller) {
        return textTooLong(SQL_HANDLE_DBC, dbc);
    }
    const std::wstring given = forwarded(*caller, true);
    Utf16Argument input(given.c_str(), static_cast<SQLLEN>(given.size()));
    // smallLength is empty when the UTF-16 form does not fit an SQLSMALLINT length, and that is
    // refused as HY090.
    const auto length = input.smallLength();
    if (!length) {
        return textTooLong(SQL_HANDLE_DBC, dbc);
    }
    // A negative capacity is passed with null output pointers, so the driver gives its own answer
    // for the bad length.
    if (outCapacity < 0) {
        return pg().SQLDriverConnectW(dbc, window, input.data(), *length, nullptr, outCapacity,
                                      nullptr, completion);
    }
    // Connecting cannot be repeated: one buffer, large enough for any
    // completed connection string the caller's buffer could take.
    const SQLLEN units =
        std::clamp<SQLLEN>(2 * static_cast<SQLLEN>(outCapacity) + 2, 1024, kSmallCharUnits);
    std::vector<PgWideChar> buffer(static_cast<std::size_t>(units), 0);
    SQLSMALLINT reported = 0;
    SQLRETURN rc = pg().SQLDriverConnectW(dbc, window, input.data(), *length, buffer.data(),
                                          static_cast<SQLSMALLINT>(units), &reported, completion);
    // On failure nothing is copied, and the caller's output length is left alone.
    if (!SQL_SUCCEEDED(rc)) {
        return rc;
    }
    // One unit is kept back for the terminator. A negative report makes the count come from a NUL
    // scan, bounded by the buffer.
    const std::size_t limit = static_cast<std::size_t>(units - 1);
    const std::size_t count = reported >= 0 ? std::min(static_cast<std::size_t>(reported), limit)
                                            : boundedUtf16Length(buffer.data(), limit);
    const std::wstring text = toUtf32(std::u16string_view(buffer.data(), count));
    // Units the driver reported beyond those read are added to the caller's length, one character
    // each. For example, reported 1500 with limit 1023 gives 477 unread.
    const SQLLEN unread = reported >= 0 ? reported - static_cast<SQLLEN>(count) : 0;
    const bool truncated = copyWideOut(text, out, outCapacity);
    if (outLength != nullptr) {
        *outLength = clampToSmall(static_cast<SQLLEN>(text.size()) + unread);
    }
    // When unread is nonzero the driver's own return code stands. The 01004 record is added only
    // when the cut happened in copying to the caller.
    if (truncated && unread == 0) {
        postRecord(SQL_HANDLE_DBC, dbc,
                   ownRecord("01004", -2, "The buffer was too small for the ConnStrOut."));
        rc = SQL_SUCCESS_WITH_INFO;
    }
    return rc;
}

SQLRETURN nativeSqlW(SQLHDBC dbc, SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out,
                     SQLINTEGER outCapacity, SQLINTEGER* outLength) {
    if (pg().SQLNativeSqlW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DBC, dbc);
    }
    // The statement text is converted to UTF-16, and its length must fit an SQLINTEGER.
    Utf16Argument input(in, inLength);
    const auto length = input.integerLength();
    if (!length) {
        return textTooLong(SQL_HANDLE_DBC, dbc);
    }
    if (outCapacity < 0) {
        return pg().SQLNativeSqlW(dbc, input.data(), *length, nullptr, outCapacity, nullptr);
    }
    // SQLNativeSqlW counts in characters, so the reader passes units straight through and the
    // request is character-counted.
    const auto read = [&](PgWideChar* buffer, SQLLEN units, SQLLEN* reported) {
        SQLINTEGER count = 0;
        const SQLRETURN rc =
            pg().SQLNativeSqlW(dbc, input.data(), *length, buffer, clampToInteger(units), &count);
        *reported = count;
        return rc;
    };
    SQLLEN total = 0;
    // kLargeUnits caps the driver buffer that deliverWideText uses.
    const SQLRETURN rc =
        deliverWideText(read, charCountedRequest(out, outCapacity, kLargeUnits), &total);
    if (SQL_SUCCEEDED(rc) && outLength != nullptr) {
        *outLength = clampToInteger(total);
    }
    return rc;
}

SQLRETURN getInfo(SQLHDBC dbc, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT capacity,
                  SQLSMALLINT* length) {
    if (pg().SQLGetInfo == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DBC, dbc);
    }
    // Only the driver name with a non-negative capacity is rewritten; every other info type goes
    // straight to the driver.
    if (infoType != SQL_DRIVER_NAME || capacity < 0) {
        return pg().SQLGetInfo(dbc, infoType, value, capacity, length);
    }
    // The driver is still asked, so that its checks and diagnostics stand.
    char scratch[256] = {};
    SQLSMALLINT ignored = 0;
    // The driver's own name is read into scratch and thrown away. Only its return code is kept.
    SQLRETURN rc = pg().SQLGetInfo(dbc, infoType, scratch, sizeof scratch, &ignored);
    if (!SQL_SUCCEEDED(rc)) {
        return rc;
    }
    // The reported length is the full length of kDriverName, even when the copy was cut.
    const bool truncated = copyNarrowOut(kDriverName, static_cast<SQLCHAR*>(value), capacity);
    if (length != nullptr) {
        *length = static_cast<SQLSMALLINT>(std::strlen(kDriverName));
    }
    // When kDriverName was cut, the driver is asked again with at most one byte. The answer it
    // gives for a buffer that small becomes the returned code. A capacity of 0 passes 0.
    if (truncated) {
        char tiny[2] = {};
        rc = pg().SQLGetInfo(dbc, infoType, tiny, std::min<SQLSMALLINT>(capacity, 1), &ignored);
    }
    return rc;
}

SQLRETURN getInfoW(SQLHDBC dbc, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT capacity,
                   SQLSMALLINT* length) {
    if (pg().SQLGetInfoW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DBC, dbc);
    }
    // Non-text info types and negative capacities go straight to the driver.
    if (!isTextInfoType(infoType) || capacity < 0) {
        return pg().SQLGetInfoW(dbc, infoType, value, capacity, length);
    }
    // SQLGetInfoW counts in bytes, so byteCountedReader converts its units, and the call clamps
    // the byte count to SQLSMALLINT.
    const auto read = byteCountedReader([&](PgWideChar* buffer, SQLLEN bytes, SQLLEN* reported) {
        SQLSMALLINT count = 0;
        const SQLRETURN rc = pg().SQLGetInfoW(dbc, infoType, buffer, clampToSmall(bytes), &count);
        *reported = count;
        return rc;
    });
    WideTextRequest request = byteCountedRequest(value, capacity, kSmallByteUnits);
    // For the driver name, the text the driver gives is replaced by kDriverName before it is
    // copied out. The driver's call and checks still run.
    if (infoType == SQL_DRIVER_NAME) {
        request.adjust = [](std::wstring& text) { text = widenAscii(kDriverName); };
    }
    SQLLEN total = 0;
    const SQLRETURN rc = deliverWideText(read, request, &total);
    // The length is reported in caller bytes: characters times the size of SQLWCHAR.
    if (SQL_SUCCEEDED(rc) && length != nullptr) {
        *length = clampToSmall(total * kCharBytes);
    }
    return rc;
}

SQLRETURN getConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                          SQLINTEGER* length) {
    if (pg().SQLGetConnectAttrW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DBC, dbc);
    }
    // Only text attributes with a non-negative capacity are converted.
    if (!isTextConnectAttribute(attribute) || capacity < 0) {
        return pg().SQLGetConnectAttrW(dbc, attribute, value, capacity, length);
    }
    const auto read = byteCountedReader([&](PgWideChar* buffer, SQLLEN bytes, SQLLEN* reported) {
        SQLINTEGER count = 0;
        const SQLRETURN rc =
            pg().SQLGetConnectAttrW(dbc, attribute, buffer, clampToInteger(bytes), &count);
        *reported = count;
        return rc;
    });
    SQLLEN total = 0;
    const SQLRETURN rc =
        deliverWideText(read, byteCountedRequest(value, capacity, kLargeUnits), &total);
    // As in getInfoW, the total characters are turned into caller bytes, here clamped to
    // SQLINTEGER.
    if (SQL_SUCCEEDED(rc) && length != nullptr) {
        *length = clampToInteger(total * kCharBytes);
    }
    return rc;
}

SQLRETURN setConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    if (pg().SQLSetConnectAttrW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DBC, dbc);
    }
    // Non-text attributes and null values pass untouched, since only text needs converting.
    if (!isTextConnectAttribute(attribute) || value == nullptr) {
        return pg().SQLSetConnectAttrW(dbc, attribute, value, length);
    }
    // The length of a text attribute counts bytes, whole characters of them.
    if (length >= 0 && length % kCharBytes != 0) {
        return textTooLong(SQL_HANDLE_DBC, dbc);
    }
    // Non-negative lengths become character counts; negative codes pass unchanged to
    // Utf16Argument.
    const SQLLEN characters = length >= 0 ? length / kCharBytes : length;
    Utf16Argument text(static_cast<SQLWCHAR*>(value), characters);
    // The driver receives the UTF-16 copy and its length in bytes.
    return pg().SQLSetConnectAttrW(dbc, attribute, text.data(), clampToInteger(text.byteLength()));
}

SQLRETURN setConnectOptionW(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value) {
    // Non-text options are passed to the narrow SQLSetConnectAttr with the integer as the pointer
    // value and length 0.
    if (!isTextConnectAttribute(option)) {
        if (pg().SQLSetConnectAttr == nullptr) {
            return missingEntryPoint(SQL_HANDLE_DBC, dbc);
        }
        return pg().SQLSetConnectAttr(dbc, option, reinterpret_cast<SQLPOINTER>(value), 0);
    }
    if (pg().SQLSetConnectAttrW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DBC, dbc);
    }
    // A text option's value is read as a NUL-terminated wide string.
    Utf16Argument text(reinterpret_cast<SQLWCHAR*>(value), SQL_NTS);
    return pg().SQLSetConnectAttrW(dbc, option, text.data(), SQL_NTS);
}

SQLRETURN getDescFieldW(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                        SQLINTEGER capacity, SQLINTEGER* length) {
    if (pg().SQLGetDescFieldW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DESC, desc);
    }
    // Only text descriptor fields with a non-negative capacity are converted; the rest pass to the
    // driver.
    if (!isTextDescriptorField(field) || capacity < 0) {
        return pg().SQLGetDescFieldW(desc, record, field, value, capacity, length);
    }
    const auto read = byteCountedReader([&](PgWideChar* buffer, SQLLEN bytes, SQLLEN* reported) {
        SQLINTEGER count = 0;
        const SQLRETURN rc =
            pg().SQLGetDescFieldW(desc, record, field, buffer, clampToInteger(bytes), &count);
        *reported = count;
        return rc;
    });
    SQLLEN total = 0;
    const SQLRETURN rc =
        deliverWideText(read, byteCountedRequest(value, capacity, kLargeUnits), &total);
    // The length is in caller bytes, clamped to SQLINTEGER.
    if (SQL_SUCCEEDED(rc) && length != nullptr) {
        *length = clampToInteger(total * kCharBytes);
    }
    return rc;
}

SQLRETURN getDescRecW(SQLHDESC desc, SQLSMALLINT record, SQLWCHAR* name, SQLSMALLINT capacity,
                      SQLSMALLINT* length, SQLSMALLINT* type, SQLSMALLINT* subType,
                      SQLLEN* octetLength, SQLSMALLINT* precision, SQLSMALLINT* scale,
                      SQLSMALLINT* nullable) {
    if (pg().SQLGetDescRecW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_DESC, desc);
    }
    // A negative capacity goes to the driver with a null name, so the driver answers the bad
    // length itself. The other output pointers are passed as given.
    if (capacity < 0) {
        return pg().SQLGetDescRecW(desc, record, nullptr, capacity, length, type, subType,
                                   octetLength, precision, scale, nullable);
    }
    // SQLGetDescRecW counts the name in characters. The numeric outputs are written by the driver
    // directly into the caller's pointers during the read.
    const auto read = [&](PgWideChar* buffer, SQLLEN units, SQLLEN* reported) {
        SQLSMALLINT count = 0;
        const SQLRETURN rc =
            pg().SQLGetDescRecW(desc, record, buffer, clampToSmall(units), &count, type, subType,
                                octetLength, precision, scale, nullable);
        *reported = count;
        return rc;
    };
    SQLLEN total = 0;
    const SQLRETURN rc =
        deliverWideText(read, charCountedRequest(name, capacity, kSmallCharUnits), &total);
    // The name length is reported in characters, clamped to SQLSMALLINT.
    if (SQL_SUCCEEDED(rc) && length != nullptr) {
        *length = clampToSmall(total);
    }
    return rc;
}

SQLRETURN colAttributeW(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                        SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number) {
    if (pg().SQLColAttributeW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_STMT, stmt);
    }
    // Only text column fields with a non-negative capacity are converted; numeric fields go
    // through unchanged.
    if (!isTextColumnField(field) || capacity < 0) {
        return pg().SQLColAttributeW(stmt, column, field, text, capacity, length, number);
    }
    // SQLColAttributeW counts its text in bytes, and the numeric result is written straight into
    // the caller's number.
    const auto read = byteCountedReader([&](PgWideChar* buffer, SQLLEN bytes, SQLLEN* reported) {
        SQLSMALLINT count = 0;
        const SQLRETURN rc =
            pg().SQLColAttributeW(stmt, column, field, buffer, clampToSmall(bytes), &count, number);
        *reported = count;
        return rc;
    });
    SQLLEN total = 0;
    const SQLRETURN rc =
        deliverWideText(read, byteCountedRequest(text, capacity, kSmallByteUnits), &total);
    if (SQL_SUCCEEDED(rc) && length != nullptr) {
        *length = clampToSmall(total * kCharBytes);
    }
    return rc;
}

SQLRETURN describeColW(SQLHSTMT stmt, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT capacity,
                       SQLSMALLINT* length, SQLSMALLINT* sqlType, SQLULEN* size,
                       SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    if (pg().SQLDescribeColW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_STMT, stmt);
    }
    // A negative capacity is forwarded with a null name buffer.
    if (capacity < 0) {
        return pg().SQLDescribeColW(stmt, column, nullptr, capacity, length, sqlType, size, digits,
                                    nullable);
    }
    // The column name is counted in characters, and the type, size, digits and nullability go
    // straight to the caller's pointers.
    const auto read = [&](PgWideChar* buffer, SQLLEN units, SQLLEN* reported) {
        SQLSMALLINT count = 0;
        const SQLRETURN rc = pg().SQLDescribeColW(stmt, column, buffer, clampToSmall(units), &count,
                                                  sqlType, size, digits, nullable);
        *reported = count;
        return rc;
    };
    SQLLEN total = 0;
    const SQLRETURN rc =
        deliverWideText(read, charCountedRequest(name, capacity, kSmallCharUnits), &total);
    if (SQL_SUCCEEDED(rc) && length != nullptr) {
        *length = clampToSmall(total);
    }
    return rc;
}

SQLRETURN getCursorNameW(SQLHSTMT stmt, SQLWCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* length) {
    if (pg().SQLGetCursorNameW == nullptr) {
        return missingEntryPoint(SQL_HANDLE_STMT, stmt);
    }
    if (capacity < 0) {
        return pg().SQLGetCursorNameW(stmt, nullptr, capacity, length);
    }
    // The cursor name is counted in characters.
    const auto read = [&](PgWideChar* buffer, SQLLEN units, SQLLEN* reported) {
        SQLSMALLINT count = 0;
        const SQLRETURN rc = pg().SQLGetCursorNameW(stmt, buffer, clampToSmall(units), &count);
        *reported = count;
        return rc;
    };
    SQLLEN total = 0;
    const SQLRETURN rc =
        deliverWideText(read, charCountedRequest(name, capacity, kSmallCharUnits), &total);
    if (SQL_SUCCEEDED(rc) && length != nullptr) {
        *length = clampToSmall(total);
    }
    return rc;
}

}  // namespace pemberix
