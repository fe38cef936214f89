// Attributes, options, information and descriptors.
#include "pemberix/ExportCall.h"
#include "pemberix/ForwardedKeys.h"
#include "pemberix/StringFields.h"
#include "pemberix/WideCalls.h"

#include <sqlext.h>
#include <unistd.h>

#include <optional>
#include <string>

using namespace pemberix;

namespace {

// ODBC 2 options reach the driver as the ODBC 3 attributes of the same
// numbers; text options are terminated strings.
constexpr SQLINTEGER kOptionStringLength = SQL_MAX_OPTION_STRING_LENGTH;

// The driver's log switches set from code: in a process running as root
// they stay off as in its connection text. Off is 0 alone: the driver reads
// the value its own way, negative and wide values turning the log on too.
// The ODBC 2 options, 16 bits wide, cannot name these attributes.
std::optional<SQLRETURN> refusedLogSwitch(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value) {
    // Integer attributes travel in the pointer itself, so a null Value is the value 0 and is let
    // through at once. Only the effective user ID decides, so a set-user-ID program running as
    // root is checked too.
    if (geteuid() != 0 || value == nullptr) {
        return std::nullopt;
    }
    // A row whose attribute is 0 names no attribute and is skipped, so an Attribute of 0 can never
    // be refused through such a row. The first matching row is enough to refuse.
    for (const pemberix_keys::KeyRow& row : pemberix_keys::kRows) {
        if (row.attribute != 0 && row.attribute == attribute) {
            // runExport has already called beginCall for this call before the body runs, so the
            // clearing done for this call cannot drop this record. HY024 reports an attribute
            // value that is not accepted.
            postRecord(SQL_HANDLE_DBC, dbc,
                       ownRecord("HY024", 0,
                                 std::string("pemberix.so keeps the PostgreSQL driver's logs off "
                                             "in a process running as root: its ") +
                                     row.name + " attribute takes 0 only"));
            // The driver is not called at all, so the log switch keeps whatever setting it had
            // before.
            return SQL_ERROR;
        }
    }
    // There is no objection, and the caller forwards the attribute to the driver unchanged.
    return std::nullopt;
}

}  // namespace

// Like every export here, a null handle or a driver that is not loaded answers SQL_INVALID_HANDLE
// before the body runs. A driver without this entry point gets the layer's missing-entry report
// from forward.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute,
                                                SQLPOINTER Value, SQLINTEGER BufferLength,
                                                SQLINTEGER* StringLength) {
    return runExport(SQL_HANDLE_ENV, EnvironmentHandle, [&] {
        return forward(SQL_HANDLE_ENV, EnvironmentHandle, pg().SQLGetEnvAttr, EnvironmentHandle,
                       Attribute, Value, BufferLength, StringLength);
    });
}

// Environment attributes are passed through as they are; nothing here checks or rewrites them.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute,
                                                SQLPOINTER Value, SQLINTEGER StringLength) {
    return runExport(SQL_HANDLE_ENV, EnvironmentHandle, [&] {
        return forward(SQL_HANDLE_ENV, EnvironmentHandle, pg().SQLSetEnvAttr, EnvironmentHandle,
                       Attribute, Value, StringLength);
    });
}

// The narrow form reaches the driver's own SQLGetConnectAttr unchanged.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                                    SQLPOINTER Value, SQLINTEGER BufferLength,
                                                    SQLINTEGER* StringLength) {
    return runExport(SQL_HANDLE_DBC, ConnectionHandle, [&] {
        return forward(SQL_HANDLE_DBC, ConnectionHandle, pg().SQLGetConnectAttr, ConnectionHandle,
                       Attribute, Value, BufferLength, StringLength);
    });
}

// Unlike the statement attributes, the wide connection form is handed to getConnectAttrW rather
// than straight to the driver's wide entry point.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC hdbc, SQLINTEGER fAttribute,
                                                     SQLPOINTER rgbValue, SQLINTEGER cbValueMax,
                                                     SQLINTEGER* pcbValue) {
    return runExport(SQL_HANDLE_DBC, hdbc, [&] {
        return getConnectAttrW(hdbc, fAttribute, rgbValue, cbValueMax, pcbValue);
    });
}

// The log check runs before forward, so a refused value never reaches the driver. Every other
// attribute, and 0 for a log switch, passes unchanged.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                                    SQLPOINTER Value, SQLINTEGER StringLength) {
    return runExport(SQL_HANDLE_DBC, ConnectionHandle, [&] {
        if (const auto refused = refusedLogSwitch(ConnectionHandle, Attribute, Value)) {
            return *refused;
        }
        return forward(SQL_HANDLE_DBC, ConnectionHandle, pg().SQLSetConnectAttr, ConnectionHandle,
                       Attribute, Value, StringLength);
    });
}

// This is the same check as in the narrow form, made before setConnectAttrW, so that both paths
// accept and refuse the same values.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC hdbc, SQLINTEGER fAttribute,
                                                     SQLPOINTER rgbValue, SQLINTEGER cbValue) {
    return runExport(SQL_HANDLE_DBC, hdbc, [&] {
        if (const auto refused = refusedLogSwitch(hdbc, fAttribute, rgbValue)) {
            return *refused;
        }
        return setConnectAttrW(hdbc, fAttribute, rgbValue, cbValue);
    });
}

// An ODBC 2 option has no buffer length and no length output. A text option is offered the fixed
// option string size as its buffer, any other option gets 0, and StringLength is null.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                                      SQLPOINTER Value) {
    return runExport(SQL_HANDLE_DBC, ConnectionHandle, [&] {
        const SQLINTEGER length = isTextConnectAttribute(Option) ? kOptionStringLength : 0;
        return forward(SQL_HANDLE_DBC, ConnectionHandle, pg().SQLGetConnectAttr, ConnectionHandle,
                       static_cast<SQLINTEGER>(Option), Value, length,
                       static_cast<SQLINTEGER*>(nullptr));
    });
}

// The ODBC 2 value is a SQLULEN carried as the pointer itself. For a text option it points at a
// terminated string, hence SQL_NTS; numeric options get length 0.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                                      SQLULEN Value) {
    return runExport(SQL_HANDLE_DBC, ConnectionHandle, [&] {
        const SQLINTEGER length = isTextConnectAttribute(Option) ? SQL_NTS : 0;
        return forward(SQL_HANDLE_DBC, ConnectionHandle, pg().SQLSetConnectAttr, ConnectionHandle,
                       static_cast<SQLINTEGER>(Option), reinterpret_cast<SQLPOINTER>(Value),
                       length);
    });
}

// The wide ODBC 2 option is handed to setConnectOptionW rather than forwarded directly.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetConnectOptionW(SQLHDBC hdbc, SQLUSMALLINT fOption,
                                                       SQLULEN vParam) {
    return runExport(SQL_HANDLE_DBC, hdbc,
                     [&] { return setConnectOptionW(hdbc, fOption, vParam); });
}

// Statement attributes reach the driver unchanged, in the narrow and the wide form alike.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                                 SQLPOINTER Value, SQLINTEGER BufferLength,
                                                 SQLINTEGER* StringLength) {
    return runExport(SQL_HANDLE_STMT, StatementHandle, [&] {
        return forward(SQL_HANDLE_STMT, StatementHandle, pg().SQLGetStmtAttr, StatementHandle,
                       Attribute, Value, BufferLength, StringLength);
    });
}

// Statement attributes hold no text: the wide forms pass through.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT hstmt, SQLINTEGER fAttribute,
                                                  SQLPOINTER rgbValue, SQLINTEGER cbValueMax,
                                                  SQLINTEGER* pcbValue) {
    return runExport(SQL_HANDLE_STMT, hstmt, [&] {
        return forward(SQL_HANDLE_STMT, hstmt, pg().SQLGetStmtAttrW, hstmt, fAttribute, rgbValue,
                       cbValueMax, pcbValue);
    });
}

PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                                 SQLPOINTER Value, SQLINTEGER StringLength) {
    return runExport(SQL_HANDLE_STMT, StatementHandle, [&] {
        return forward(SQL_HANDLE_STMT, StatementHandle, pg().SQLSetStmtAttr, StatementHandle,
                       Attribute, Value, StringLength);
    });
}

// cbValueMax fills the driver's string length position, exactly as StringLength does in the narrow
// form.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT hstmt, SQLINTEGER fAttribute,
                                                  SQLPOINTER rgbValue, SQLINTEGER cbValueMax) {
    return runExport(SQL_HANDLE_STMT, hstmt, [&] {
        return forward(SQL_HANDLE_STMT, hstmt, pg().SQLSetStmtAttrW, hstmt, fAttribute, rgbValue,
                       cbValueMax);
    });
}

// Every statement option, text or not, is offered the fixed option string size as its buffer, and
// its length output is null, since ODBC 2 has none.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option,
                                                   SQLPOINTER Value) {
    return runExport(SQL_HANDLE_STMT, StatementHandle, [&] {
        return forward(SQL_HANDLE_STMT, StatementHandle, pg().SQLGetStmtAttr, StatementHandle,
                       static_cast<SQLINTEGER>(Option), Value, kOptionStringLength,
                       static_cast<SQLINTEGER*>(nullptr));
    });
}

// The value rides in the pointer and its length is 0. The literal is typed SQLINTEGER so that
// forward passes the parameter's own type.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option,
                                                   SQLULEN Value) {
    return runExport(SQL_HANDLE_STMT, StatementHandle, [&] {
        return forward(SQL_HANDLE_STMT, StatementHandle, pg().SQLSetStmtAttr, StatementHandle,
                       static_cast<SQLINTEGER>(Option), reinterpret_cast<SQLPOINTER>(Value),
                       SQLINTEGER{0});
    });
}

// Information requests go through getInfo rather than straight to the driver's SQLGetInfo.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType,
                                             SQLPOINTER InfoValue, SQLSMALLINT BufferLength,
                                             SQLSMALLINT* StringLength) {
    return runExport(SQL_HANDLE_DBC, ConnectionHandle, [&] {
        return getInfo(ConnectionHandle, InfoType, InfoValue, BufferLength, StringLength);
    });
}

// The wide form likewise goes through getInfoW, not the driver's wide entry point.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT fInfoType,
                                              SQLPOINTER rgbInfoValue, SQLSMALLINT cbInfoValueMax,
                                              SQLSMALLINT* pcbInfoValue) {
    return runExport(SQL_HANDLE_DBC, hdbc, [&] {
        return getInfoW(hdbc, fInfoType, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
    });
}

// Narrow descriptor fields pass straight to the driver. The wide forms that return values, fields
// and records, go through this layer's helpers instead.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                  SQLSMALLINT FieldIdentifier, SQLPOINTER Value,
                                                  SQLINTEGER BufferLength,
                                                  SQLINTEGER* StringLength) {
    return runExport(SQL_HANDLE_DESC, DescriptorHandle, [&] {
        return forward(SQL_HANDLE_DESC, DescriptorHandle, pg().SQLGetDescField, DescriptorHandle,
                       RecNumber, FieldIdentifier, Value, BufferLength, StringLength);
    });
}

// Wide field reads use getDescFieldW, with the record number and field identifier passed as
// received.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC hdesc, SQLSMALLINT iRecord,
                                                   SQLSMALLINT iField, SQLPOINTER rgbValue,
                                                   SQLINTEGER cbValueMax, SQLINTEGER* pcbValue) {
    return runExport(SQL_HANDLE_DESC, hdesc, [&] {
        return getDescFieldW(hdesc, iRecord, iField, rgbValue, cbValueMax, pcbValue);
    });
}

// Setting a field is forwarded unchanged, after runExport has begun the call on the handle.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                  SQLSMALLINT FieldIdentifier, SQLPOINTER Value,
                                                  SQLINTEGER BufferLength) {
    return runExport(SQL_HANDLE_DESC, DescriptorHandle, [&] {
        return forward(SQL_HANDLE_DESC, DescriptorHandle, pg().SQLSetDescField, DescriptorHandle,
                       RecNumber, FieldIdentifier, Value, BufferLength);
    });
}

// The record's name comes back in the driver's narrow form without change.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                SQLCHAR* Name, SQLSMALLINT BufferLength,
                                                SQLSMALLINT* StringLength, SQLSMALLINT* Type,
                                                SQLSMALLINT* SubType, SQLLEN* Length,
                                                SQLSMALLINT* Precision, SQLSMALLINT* Scale,
                                                SQLSMALLINT* Nullable) {
    return runExport(SQL_HANDLE_DESC, DescriptorHandle, [&] {
        return forward(SQL_HANDLE_DESC, DescriptorHandle, pg().SQLGetDescRec, DescriptorHandle,
                       RecNumber, Name, BufferLength, StringLength, Type, SubType, Length,
                       Precision, Scale, Nullable);
    });
}

// The wide record goes through getDescRecW, which fills szName along with the same numeric outputs
// as the narrow form.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC hdesc, SQLSMALLINT iRecord,
                                                 SQLWCHAR* szName, SQLSMALLINT cbNameMax,
                                                 SQLSMALLINT* pcbName, SQLSMALLINT* pfType,
                                                 SQLSMALLINT* pfSubType, SQLLEN* pLength,
                                                 SQLSMALLINT* pPrecision, SQLSMALLINT* pScale,
                                                 SQLSMALLINT* pNullable) {
    return runExport(SQL_HANDLE_DESC, hdesc, [&] {
        return getDescRecW(hdesc, iRecord, szName, cbNameMax, pcbName, pfType, pfSubType, pLength,
                           pPrecision, pScale, pNullable);
    });
}

// SQLSetDescRec takes no text parameter, so neither of its forms needs any conversion here.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                SQLSMALLINT Type, SQLSMALLINT SubType,
                                                SQLLEN Length, SQLSMALLINT Precision,
                                                SQLSMALLINT Scale, SQLPOINTER Data,
                                                SQLLEN* StringLength, SQLLEN* Indicator) {
    return runExport(SQL_HANDLE_DESC, DescriptorHandle, [&] {
        return forward(SQL_HANDLE_DESC, DescriptorHandle, pg().SQLSetDescRec, DescriptorHandle,
                       RecNumber, Type, SubType, Length, Precision, Scale, Data, StringLength,
                       Indicator);
    });
}

// The wide form is forwarded to the driver's own SQLSetDescRecW, with parameters identical to
// those of the narrow one.
PEMBERIX_EXPORT SQLRETURN SQL_API SQLSetDescRecW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                                 SQLSMALLINT Type, SQLSMALLINT SubType,
                                                 SQLLEN Length, SQLSMALLINT Precision,
                                                 SQLSMALLINT Scale, SQLPOINTER Data,
                                                 SQLLEN* StringLength, SQLLEN* Indicator) {
    return runExport(SQL_HANDLE_DESC, DescriptorHandle, [&] {
        return forward(SQL_HANDLE_DESC, DescriptorHandle, pg().SQLSetDescRecW, DescriptorHandle,
                       RecNumber, Type, SubType, Length, Precision, Scale, Data, StringLength,
                       Indicator);
    });
}
