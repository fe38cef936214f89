/*
 * Implements the statement-execution entry points: prepare, direct and prepared execution,
 * parameter binding and description, parameter-set options, data-at-execution, cancel and native
 * SQL. Each checks the handle, resolves it to a Statement or ConnectionProxy, and hands lambdas to
 * a tracing wrapper: one renders the call as trace text, one runs it, and for plainTraceCall a
 * third renders the results. Narrow statement text goes through withNarrowText, which may
 * re-encode it to UTF-8 from the locale's codeset before the statement sees it. Wide text is
 * converted up front by convertStatementText or convertWholeStatementText according to the
 * connection's TextSettings, then run inside withWholeText so that text the driver manager could
 * not convert gets its own diagnostic. Because the wide text is converted before the wrapper runs,
 * the trace line and the call use the same bytes.
 */
#include "driver/api/ExecutionCalls.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <cwchar>
#include <string>

#include "driver/api/HandleCalls.h"
#include "driver/api/TraceFrames.h"
#include "driver/api/TraceValueRenderers.h"
#include "driver/api/TraceWriter.h"
#include "driver/api/WideArguments.h"
#include "driver/core/Connection.h"
#include "driver/core/ConnectionProxy.h"
#include "driver/core/Statement.h"
#include "driver/core/TextEncoding.h"
#include "platform/PreferredLanguages.h"

namespace {

// The caller's wide statement text as 8-bit text for the statement.
struct StatementText {
    // The converted bytes; after a whole-text conversion they may hold embedded NULs, so the
    // length comes from bytes, never from strlen.
    std::string text;
    // Byte length handed to the statement: set by the converters through their out-parameter, or
    // to text.size() for whole texts.
    SQLINTEGER bytes = 0;
    const SQLCHAR* data() const { return reinterpret_cast<const SQLCHAR*>(text.c_str()); }
};

// The connection's choices that decide how wide text is converted; a statement without a
// connection gets the defaults shown here, except for language.
struct TextSettings {
    bool wideApi = false;
    std::uint32_t sendEncoding = kEncodingUtf8;
    StringEncoding language = kEncodingUtf8;
};

// With no connection, sendEncoding equals language only when the host's preferred encoding is
// UTF-8, so convertStatementText takes its first branch then and its last branch otherwise.
TextSettings textSettings(const Statement& statement) {
    const Connection* connection = statement.connection();
    if (connection == nullptr) {
        return {false, kEncodingUtf8, getPreferredLanguageEncoding()};
    }
    return {connection->isWideApi(), connection->sendEncoding(), connection->languageEncoding()};
}

// Without the wide API a connection that sends the host's own encoding gets
// the text as that encoding holds it, one that sends Latin-1 gets Latin-1
// bytes; everything else travels as UTF-8.
StatementText convertStatementText(const TextSettings& settings, const SQLWCHAR* text,
                                   SQLINTEGER units) {
    StatementText result;
    // Equality is tested first: with the wide API off and both sendEncoding and language Latin-1,
    // this branch runs, not the Latin-1 one below.
    if (!settings.wideApi && settings.sendEncoding == settings.language) {
        result.text = wideToUtf8Via(text, units, &result.bytes, settings.language);
    } else if (!settings.wideApi && settings.sendEncoding == kEncodingIsoLatin1) {
        result.text = wideToLatin1(text, units, &result.bytes);
    } else {
        // Reached whenever the wide API is on, whatever the send encoding, and for any other send
        // encoding without it.
        result.text = wideToUtf8(text, units, &result.bytes);
    }
    return result;
}

// Runs `run` on the caller's narrow text as UTF-8, converted from the
// host's codeset where the connection asks for it: the statement then
// reads characters, never a byte of one as a quote or backslash. Text that
// is not valid in that codeset is refused unread.
template <class Run>
SQLRETURN withNarrowText(Statement& stmt, const SQLCHAR* text, SQLINTEGER length, Run run) {
    const Connection* connection = stmt.connection();
    // Null text, a statement with no connection, or a connection that does not ask for conversion
    // passes the caller's pointer and length through unchanged, so the statement applies its own
    // null and terminator handling.
    if (text == nullptr || connection == nullptr || !connection->convertsNarrowText()) {
        return run(text, length);
    }
    const auto* chars = reinterpret_cast<const char*>(text);
    // Any negative length, SQL_NTS included, means NUL-terminated: "abc" with length -3 gives 3
    // bytes.
    const std::size_t bytes = length >= 0 ? static_cast<std::size_t>(length) : std::strlen(chars);
    const std::optional<std::string> utf8 =
        textToUtf8(std::string_view(chars, bytes), connection->languageEncoding());
    // The size check keeps the cast to SQLINTEGER below from wrapping; an oversized result is
    // refused with the same 22021 as text that does not decode.
    if (!utf8 || utf8->size() > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max())) {
        // Clearing first leaves 22021 as the only record for this call.
        stmt.diagnostics().clear();
        stmt.diagnostics().prependRecord(
            "22021", 0,
            "The statement's text is not valid in the codeset of the application's locale", -1, -1);
        return SQL_ERROR;
    }
    // The UTF-8 copy lives only until this function returns, so run must not keep the pointer
    // beyond its own call.
    return run(reinterpret_cast<const SQLCHAR*>(utf8->c_str()),
               static_cast<SQLINTEGER>(utf8->size()));
}

// A statement's whole text: a zero unit within the given length stays in
// it as a NUL, for the statement to read or refuse, instead of ending it.
StatementText convertWholeStatementText(const TextSettings& settings, const SQLWCHAR* text,
                                        SQLINTEGER length) {
    // The assert lets the wide units be searched with wmemchr through the cast below; where the
    // sizes differ, the file does not compile.
    static_assert(sizeof(SQLWCHAR) == sizeof(wchar_t));
    const auto* units = reinterpret_cast<const wchar_t*>(text);
    // Null, empty or negative-length text, or text with no zero unit within length, takes the
    // single ordinary conversion.
    if (text == nullptr || length <= 0 ||
        std::wmemchr(units, L'\0', static_cast<std::size_t>(length)) == nullptr) {
        return convertStatementText(settings, text, wideInputLength(text, length));
    }
    StatementText whole;
    // Converts each NUL-separated piece on its own and joins the pieces with one '\0' byte.
    // Example: "ab\0c" with length 4: the first pass finds the zero at 2, converts "ab", appends
    // '\0' and sets from to 3; the second finds none, end is 4, converts "c" and stops, giving
    // "ab\0c" with bytes 4.
    for (SQLINTEGER from = 0;;) {
        const wchar_t* zero =
            std::wmemchr(units + from, L'\0', static_cast<std::size_t>(length - from));
        const SQLINTEGER end = zero == nullptr ? length : static_cast<SQLINTEGER>(zero - units);
        const StatementText piece = convertStatementText(settings, text + from, end - from);
        // Only piece.bytes bytes are taken, clamped at zero, so a negative count from a converter
        // adds nothing.
        whole.text.append(piece.text, 0,
                          static_cast<std::size_t>(std::max<SQLINTEGER>(piece.bytes, 0)));
        if (end >= length) {
            break;
        }
        whole.text += '\0';
        from = end + 1;
    }
    // The count includes the embedded NULs that were added between pieces.
    whole.bytes = static_cast<SQLINTEGER>(whole.text.size());
    return whole;
}

// Whether a wide text holds a unit that is no character: what iODBC hands
// on, after the part it converted, when the application's locale could not
// convert its narrow text.
bool holdsNonCharacters(const SQLWCHAR* text, SQLINTEGER length) {
    // 0x10FFFF is the highest Unicode code point, so any unit above it cannot be a character.
    constexpr SQLWCHAR kLastCharacter = 0x10FFFF;
    // A negative length scans to the first zero unit; otherwise the scan stops at length or at an
    // earlier zero, so units after an embedded NUL are not checked.
    for (SQLINTEGER i = 0; text != nullptr && (length < 0 || i < length) && text[i] != 0; ++i) {
        if (static_cast<std::uint32_t>(text[i]) > kLastCharacter) {
            return true;
        }
    }
    return false;
}

constexpr const char* kUnconvertedText =
    "The statement's text holds units that are no characters, as the driver manager leaves "
    "a text it could not convert: the application's locale does not hold its characters. "
    "It is not sent";

// Runs `call`; a refusal of a text the driver manager could not convert
// says so instead of blaming the statement.
template <typename Call>
SQLRETURN withWholeText(Statement& stmt, const SQLWCHAR* text, SQLINTEGER length, Call call) {
    // The text is scanned only after a failure, so successful calls cost no scan, and only
    // SQL_ERROR is rewritten; other results keep the statement's records.
    const SQLRETURN rc = call();
    if (rc == SQL_ERROR && holdsNonCharacters(text, length)) {
        // The statement's own records are dropped so that the 22021 record is the only one the
        // application reads.
        stmt.diagnostics().clear();
        stmt.diagnostics().prependRecord("22021", 0, kUnconvertedText, -1, -1);
    }
    return rc;
}

std::string statementWord(SQLHSTMT statement) {
    return traceVariable("stmt", statement);
}

// "rc = SQLPrepare(stmt0x.., (SQLCHAR *) "text", SQL_NTS);" and its kin.
std::string narrowTextCall(const char* name, SQLHSTMT statement, const SQLCHAR* text,
                           SQLINTEGER length) {
    std::string line;
    appendTraceLine(line, std::string("rc = ") + name + "(" + statementWord(statement) +
                              ", (SQLCHAR *) " + traceString(text, length) + ", " +
                              traceLength(length) + ");");
    return line;
}

// Shows the converted 8-bit text inside TEXT(...), not the caller's wide units, beside the length
// exactly as the caller passed it.
std::string wideTextCall(const char* name, SQLHSTMT statement, const StatementText& converted,
                         SQLINTEGER length) {
    std::string line;
    appendTraceLine(line, std::string("rc = ") + name + "(" + statementWord(statement) + ", TEXT(" +
                              traceString(converted.text.c_str()) + "), " + traceLength(length) +
                              ");");
    return line;
}

// What SQLExecDirectW tells the trace about the text and its conversion.
std::string encodingLines(const SQLWCHAR* text, SQLINTEGER length, SQLINTEGER units,
                          const TextSettings& settings) {
    // Records the caller's raw length, the unit count derived from it, and a plain UTF-8 rendering
    // regardless of the send encoding, so the trace can be compared with what the connection
    // actually sends.
    std::string lines;
    appendTraceLine(lines, "// textLengthW: " + std::to_string(length));
    appendTraceLine(lines, "// textLengthChars: " + std::to_string(units));
    appendTraceLine(lines, "// utf-8: " + traceString(wideToUtf8(text, units).c_str()));
    appendTraceLine(lines, std::string("// wideAPI: ") + (settings.wideApi ? "1" : "0") +
                               " sendEncoding: " +
                               std::to_string(static_cast<std::int32_t>(settings.sendEncoding)));
    appendTraceLine(lines, "// Connection locale: " + ctypeLocaleName());
    return lines;
}

// Records are numbered from 1; the 0x7FFF bound keeps the index within SQLSMALLINT. found holds a
// five-character SQLSTATE plus its terminator, and a record whose field cannot be read counts as
// no match.
bool holdsState(DiagnosticHeader& diagnostics, const char* state) {
    const std::size_t count = diagnostics.recordCount();
    for (std::size_t record = 1; record <= count && record <= 0x7FFF; ++record) {
        char found[6] = {};
        if (diagnostics.getDiagField(static_cast<SQLSMALLINT>(record), SQL_DIAG_SQLSTATE, found,
                                     sizeof found, nullptr) == SQL_SUCCESS &&
            std::strcmp(found, state) == 0) {
            return true;
        }
    }
    return false;
}

// Shared by the narrow and wide native-SQL calls; text comes already rendered, so each caller
// decides how its input appears in the trace.
std::string nativeCallLine(const char* name, SQLHDBC connection, const std::string& text,
                           SQLINTEGER length, const void* out, SQLINTEGER bufferLength,
                           const void* outLength) {
    std::string line;
    appendTraceLine(line, std::string("rc = ") + name + "(" + traceVariable("dbc", connection) +
                              ", " + text + ", " + traceLength(length) + ", " +
                              traceVariable("native", out) + ", " + std::to_string(bufferLength) +
                              ", " + traceVariable("len", outLength) + ");");
    return line;
}

}  // namespace

namespace calls {

SQLRETURN bindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT inputOutputType,
                        SQLSMALLINT valueType, SQLSMALLINT parameterType, SQLULEN columnSize,
                        SQLSMALLINT decimalDigits, SQLPOINTER value, SQLLEN bufferLength,
                        SQLLEN* lengthOrIndicator) {
    // Checked before statementOf, whose result is dereferenced at once; each entry point below
    // repeats this guard for its own handle.
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    // plainTraceCall gets three lambdas: the call's trace text, the call itself, and the result
    // lines, which are empty here.
    return plainTraceCall(
        stmt,
        [&] {
            std::string text;
            // Declarations are written only for buffers the application gave, so a null buffer
            // gets no declared variable in the trace.
            if (value != nullptr) {
                appendTraceLine(text, "char " + traceVariable("value", value) + "[" +
                                          std::to_string(bufferLength) + "];");
            }
            if (lengthOrIndicator != nullptr) {
                appendTraceLine(text, "SQLLEN " + traceVariable("len", lengthOrIndicator) + " = " +
                                          traceIndicator(lengthOrIndicator) + ";");
            }
            appendTraceLine(
                text, "rc = SQLBindParameter(" + statementWord(statement) + ", " +
                          std::to_string(number) + ", " + traceParamType(inputOutputType) + ", " +
                          traceCType(valueType) + ", " + traceSqlType(parameterType) + ", " +
                          std::to_string(columnSize) + ", " + std::to_string(decimalDigits) + ", " +
                          traceOutputArgument("value", value) + ", " +
                          std::to_string(bufferLength) + ", " +
                          traceOutputArgument("&len", lengthOrIndicator) + ");");
            // As the application set it, before the statement may touch it.
            appendTraceLine(text, "// len: " + traceIndicator(lengthOrIndicator));
            return text;
        },
        [&] {
            return stmt.bindParameter(number, inputOutputType, valueType, parameterType, columnSize,
                                      decimalDigits, value, bufferLength, lengthOrIndicator);
        },
        [] { return std::string(); });
}

SQLRETURN prepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    // stampedTraceCall takes only the call-line builder and the call; no result-lines lambda is
    // passed.
    return stampedTraceCall(
        stmt, [&] { return narrowTextCall("SQLPrepare", statement, text, length); },
        [&] {
            return withNarrowText(stmt, text, length, [&](const SQLCHAR* utf8, SQLINTEGER bytes) {
                return stmt.prepare(utf8, bytes);
            });
        });
}

SQLRETURN prepareW(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    // Settings are read and the text converted before the wrapper, so the trace line and the
    // prepare use the same converted bytes.
    const TextSettings settings = textSettings(stmt);
    // A terminated text holds no NUL: most come so.
    const StatementText converted =
        length < 0 ? convertStatementText(settings, text, wideInputLength(text, length))
                   : convertWholeStatementText(settings, text, length);
    return stampedTraceCall(
        stmt, [&] { return wideTextCall("SQLPrepareW", statement, converted, length); },
        [&] {
            // withWholeText gets the caller's wide text and length, not the converted text,
            // because it looks for units above the last code point, which conversion no longer
            // shows.
            return withWholeText(stmt, text, length,
                                 [&] { return stmt.prepare(converted.data(), converted.bytes); });
        });
}

SQLRETURN describeParam(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT* dataType,
                        SQLULEN* parameterSize, SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    return plainTraceCall(
        stmt,
        [&] {
            struct Output {
                const char* type;
                const char* name;
                const void* pointer;
            };
            // Output pointers in argument order; each non-null one gets a zero-initialised
            // declaration in the trace, and every one, null or not, gets its argument in the call
            // line.
            const Output outputs[] = {{"SQLSMALLINT", "type", dataType},
                                      {"SQLULEN", "size", parameterSize},
                                      {"SQLSMALLINT", "scale", decimalDigits},
                                      {"SQLSMALLINT", "null", nullable}};
            std::string text;
            std::string call =
                "rc = SQLDescribeParam(" + statementWord(statement) + ", " + std::to_string(number);
            for (const Output& output : outputs) {
                if (output.pointer != nullptr) {
                    appendTraceLine(text, std::string(output.type) + " " +
                                              traceVariable(output.name, output.pointer) + " = 0;");
                }
                call += ", " + traceOutputArgument(std::string("&") + output.name, output.pointer);
            }
            appendTraceLine(text, call + ");");
            return text;
        },
        [&] {
            return stmt.describeParam(number, dataType, parameterSize, decimalDigits, nullable);
        },
        [&] {
            std::string text;
            // dataType is read only after the call, and a null pointer is shown as null rather
            // than read.
            appendTraceLine(text, "// type: " + (dataType != nullptr ? traceSqlType(*dataType)
                                                                     : std::string("null")));
            appendTraceLine(text, "// size: " + traceLenOut(parameterSize));
            appendTraceLine(text, "// scale: " + traceSmallIntOut(decimalDigits));
            appendTraceLine(text, "// null: " + traceSmallIntOut(nullable));
            return text;
        });
}

SQLRETURN numParams(SQLHSTMT statement, SQLSMALLINT* count) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    return plainTraceCall(
        stmt,
        [&] {
            std::string text;
            appendTraceLine(text, "SQLSMALLINT " + traceVariable("count", count) + " = 0;");
            appendTraceLine(text, "rc = SQLNumParams(" + statementWord(statement) + ", " +
                                      traceVariable("&count", count) + ");");
            return text;
        },
        [&] { return stmt.numParams(count); },
        [&] {
            std::string text;
            // Written after the call, so it shows the count the statement stored, or what
            // traceSmallIntOut renders for a null pointer.
            appendTraceLine(text, "// count: " + traceSmallIntOut(count));
            return text;
        });
}

SQLRETURN paramOptions(SQLHSTMT statement, SQLULEN rows, SQLULEN* processed) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    // The row count travels as the pointer-sized attribute value itself, so it is cast rather than
    // pointed to.
    const auto rowsValue = reinterpret_cast<SQLPOINTER>(rows);
    return plainTraceCall(
        stmt,
        [&] {
            std::string text;
            appendTraceLine(
                text, "rc = SQLParamOptions(" + statementWord(statement) + ", " +
                          traceStatementAttributeValue(SQL_ATTR_PARAMSET_SIZE, rowsValue) + ", " +
                          traceStatementAttributeValue(SQL_ATTR_PARAMS_PROCESSED_PTR, processed) +
                          ");");
            return text;
        },
        [&] {
            // The set size is applied first; if it fails, the processed-rows pointer is not set
            // and that failure is returned. Success with info from the first call is replaced by
            // the second call's result.
            const SQLRETURN rc = stmt.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, rowsValue, 0);
            if (!SQL_SUCCEEDED(rc)) {
                return rc;
            }
            return stmt.setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, processed, 0);
        },
        [] { return std::string(); });
}

SQLRETURN nativeSql(SQLHDBC connection, SQLCHAR* text, SQLINTEGER length, SQLCHAR* out,
                    SQLINTEGER bufferLength, SQLINTEGER* outLength) {
    if (connection == SQL_NULL_HDBC) {
        return SQL_INVALID_HANDLE;
    }
    ConnectionProxy& proxy = *proxyOf(connection);
    // Runs on the ConnectionProxy, so the trace and diagnostics belong to the connection, not to a
    // statement.
    return plainTraceCall(
        proxy,
        [&] {
            return nativeCallLine("SQLNativeSql", connection, traceString(text, length), length,
                                  out, bufferLength, outLength);
        },
        [&] { return proxy.nativeSql(text, length, out, bufferLength, outLength); },
        [&] {
            std::string lines;
            appendTraceLine(lines, "// native: " + traceString(out, bufferLength));
            appendTraceLine(lines, "// len: " + traceIntegerOut(outLength));
            return lines;
        });
}

SQLRETURN nativeSqlW(SQLHDBC connection, SQLWCHAR* text, SQLINTEGER length, SQLWCHAR* out,
                     SQLINTEGER bufferLength, SQLINTEGER* outLength) {
    if (connection == SQL_NULL_HDBC) {
        return SQL_INVALID_HANDLE;
    }
    ConnectionProxy& proxy = *proxyOf(connection);
    SQLINTEGER inputBytes = 0;
    // The input is sent as UTF-8 whatever the connection's send encoding, and inputBytes receives
    // its byte length.
    const std::string input = wideToUtf8(text, wideInputLength(text, length), &inputBytes);
    const auto* inputText = reinterpret_cast<const SQLCHAR*>(input.c_str());
    // The text is needed for the caller's buffer or for its character count.
    const bool wantText = out != nullptr || outLength != nullptr;
    // Filled inside the call lambda and read by the result-lines lambda, so it must live outside
    // both.
    NarrowAnswer answer;
    return plainTraceCall(
        proxy,
        [&] {
            return nativeCallLine("SQLNativeSqlW", connection, traceString(input.c_str()), length,
                                  out, bufferLength, outLength);
        },
        [&] {
            // With neither buffer nor length wanted, the proxy is asked with null outputs, and
            // answer keeps only the return code.
            if (!wantText) {
                answer.rc = proxy.nativeSql(inputText, inputBytes, nullptr, 0, nullptr);
                return answer.rc;
            }
            // The length first, then the text in a buffer that holds it: the
            // connection never cuts it, and the characters can be counted.
            answer = readNarrowAnswer<SQLINTEGER>(
                0, [&](SQLCHAR* buffer, SQLINTEGER size, SQLINTEGER* written) {
                    return proxy.nativeSql(inputText, inputBytes, buffer, size, written);
                });
            if (!SQL_SUCCEEDED(answer.rc)) {
                return answer.rc;
            }
            // bufferLength counts wide characters, so it is turned into bytes for copyToWide,
            // widened to 64 bits first so the product cannot overflow; zero or a negative value
            // means no room.
            const std::int64_t characters =
                copyToWide(answer.text, out,
                           bufferLength > 0 ? std::int64_t{bufferLength} * kWideCharBytes : 0);
            if (outLength != nullptr) {
                *outLength = wideCharacterLength<SQLINTEGER>(characters);
            }
            SQLRETURN rc = answer.rc;
            // One place is needed for the terminator, so a count reaching bufferLength is
            // truncation: 10 characters with bufferLength 10 returns SQL_SUCCESS_WITH_INFO.
            if (out != nullptr && characters >= bufferLength) {
                rc = SQL_SUCCESS_WITH_INFO;
                // A 01004 the proxy already posted is not added a second time.
                if (!holdsState(proxy.diagnostics(), "01004")) {
                    proxy.diagnostics().prependRecord("01004", 0, "", -1, -1);
                }
            }
            return rc;
        },
        [&] {
            std::string lines;
            appendTraceLine(lines, "// native: " + traceString(answer.text.c_str()));
            // NULL in the trace when no length was asked for, as answer.length was never filled
            // then.
            appendTraceLine(lines, "// len: " + (wantText ? std::to_string(answer.length)
                                                          : std::string("NULL")));
            return lines;
        });
}

SQLRETURN execDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    return stampedTraceCall(
        stmt, [&] { return narrowTextCall("SQLExecDirect", statement, text, length); },
        [&] {
            return withNarrowText(stmt, text, length, [&](const SQLCHAR* utf8, SQLINTEGER bytes) {
                return stmt.execDirect(utf8, bytes);
            });
        });
}

SQLRETURN execDirectW(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    const TextSettings settings = textSettings(stmt);
    const SQLINTEGER units = wideInputLength(text, length);
    // Written straight to the trace, ahead of the call line that stampedTraceCall writes
    // afterwards.
    if (stmt.isTracing()) {
        stmt.writeTrace(encodingLines(text, length, units, settings));
    }
    // A negative length reuses the unit count computed for the trace; otherwise the whole-text
    // path keeps embedded NULs.
    const StatementText converted = length < 0 ? convertStatementText(settings, text, units)
                                               : convertWholeStatementText(settings, text, length);
    return stampedTraceCall(
        stmt, [&] { return wideTextCall("SQLExecDirectW", statement, converted, length); },
        [&] {
            return withWholeText(stmt, text, length, [&] {
                return stmt.execDirect(converted.data(), converted.bytes);
            });
        });
}

SQLRETURN execute(SQLHSTMT statement) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    return stampedTraceCall(
        stmt,
        [&] {
            std::string line;
            appendTraceLine(line, "rc = SQLExecute(" + statementWord(statement) + ");");
            return line;
        },
        [&] { return stmt.execute(); });
}

SQLRETURN cancel(SQLHSTMT statement) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    return stampedTraceCall(
        stmt,
        [&] {
            std::string line;
            appendTraceLine(line, "rc = SQLCancel(" + statementWord(statement) + ");");
            return line;
        },
        [&] { return stmt.cancel(); });
}

SQLRETURN paramData(SQLHSTMT statement, SQLPOINTER* value) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    return plainTraceCall(
        stmt,
        [&] {
            std::string line;
            appendTraceLine(line, "rc = SQLParamData(" + statementWord(statement) + ", " +
                                      traceVariable("value", value) + ");");
            return line;
        },
        [&] { return stmt.paramData(value); },
        [&] {
            std::string line;
            // Shows the pointer the statement returned through value; a null value argument is
            // traced as null and never read.
            appendTraceLine(line, "// count: " + (value != nullptr ? tracePointer(*value)
                                                                   : std::string("null")));
            return line;
        });
}

SQLRETURN putData(SQLHSTMT statement, SQLPOINTER data, SQLLEN length) {
    if (statement == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& stmt = *statementOf(statement);
    return plainTraceCall(
        stmt,
        [&] {
            std::string line;
            appendTraceLine(line, "rc = SQLPutData(" + statementWord(statement) + ", " +
                                      traceVariable("data", data) + ", " + std::to_string(length) +
                                      ");");
            return line;
        },
        [&] { return stmt.putData(data, length); }, [] { return std::string(); });
}

}  // namespace calls
