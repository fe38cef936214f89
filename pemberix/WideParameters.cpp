/*
 * Lets parameters bound as SQL_C_WCHAR work with a driver that reads UTF-16. bindWideParameter
 * records the caller's binding in state.wideParameters and binds an empty copy. Before each
 * execution, executeWithWideParameters stages every row of every recorded parameter into this
 * layer's UTF-16 buffers and rebinds them. After a successful execution, output rows are converted
 * back into the caller's buffers. paramDataWide maps the driver's data-at-execution token from the
 * copy back to the caller's pointer. putDataWide converts streamed pieces, holding the bytes of a
 * split character in state.partialCharacter between calls.
 */
#include "pemberix/WideParameters.h"

#include "pemberix/Diagnostics.h"
#include "pemberix/PgDriver.h"
#include "pemberix/StatementAttributes.h"
#include "pemberix/StringFields.h"
#include "pemberix/WideText.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace pemberix {
namespace {

// Bytes in one caller character and in one driver UTF-16 unit.
constexpr SQLLEN kCharBytes = sizeof(SQLWCHAR);
constexpr SQLLEN kUnitBytes = sizeof(PgWideChar);
// Bind offsets are added to this layer's buffers as well; beyond this size
// they are refused rather than allocated.
constexpr SQLLEN kMaxBindOffset = static_cast<SQLLEN>(1) << 24;

bool isOutput(const WideParameterBinding& binding) {
    return binding.ioType == SQL_PARAM_OUTPUT || binding.ioType == SQL_PARAM_INPUT_OUTPUT;
}

// One row's input as the driver will read it: a UTF-16 value, or an
// indicator the driver interprets itself (NULL, default, data at execution).
struct StagedValue {
    // The converted value, and its UTF-16 byte length or a negative indicator code.
    std::u16string text;
    SQLLEN indicator = 0;
};

// An empty piece after the first adds nothing; the PostgreSQL driver would
// refuse it.
SQLRETURN forwardPiece(SQLHSTMT stmt, StatementState& state, SQLPOINTER data, SQLLEN length) {
    // pieceSent is cleared at each execution and by paramDataWide, so "first" means first for the
    // current parameter.
    if (length == 0 && state.pieceSent) {
        return SQL_SUCCESS;
    }
    state.pieceSent = true;
    return pg().SQLPutData(stmt, data, length);
}

SQLRETURN endsInsideCharacter(SQLHSTMT stmt) {
    postRecord(SQL_HANDLE_STMT, stmt,
               ownRecord("22026", 0,
                         "String data, length mismatch: the wide value ends inside a character"));
    return SQL_ERROR;
}

// Nothing when the row's length ends inside a character.
std::optional<StagedValue> stageRow(const WideParameterBinding& binding, SQLLEN offset, SQLULEN row,
                                    SQLULEN bindType) {
    StagedValue staged;
    // Without an indicator, the value is read up to its terminator.
    SQLLEN length = SQL_NTS;
    if (binding.indicator != nullptr) {
        length = readLength(rowAddress(binding.indicator, offset, row, sizeof(SQLLEN), bindType));
    }
    // Output-only rows are staged empty with indicator 0; the driver fills them.
    if (binding.ioType == SQL_PARAM_OUTPUT) {
        return staged;
    }
    // Negative codes other than SQL_NTS, such as SQL_NULL_DATA, are passed to the driver
    // unchanged.
    if (length < 0 && length != SQL_NTS) {
        staged.indicator = length;
        return staged;
    }
    if (binding.value == nullptr) {
        return staged;
    }
    const auto* text = reinterpret_cast<const SQLWCHAR*>(
        rowAddress(binding.value, offset, row, binding.bufferLength, bindType));
    // The caller's buffer length in characters bounds the read; a non-positive buffer length sets
    // no bound.
    const std::size_t limit = binding.bufferLength > 0
                                  ? static_cast<std::size_t>(binding.bufferLength / kCharBytes)
                                  : std::numeric_limits<std::size_t>::max();
    std::size_t count = 0;
    if (length == SQL_NTS) {
        count = boundedWideLength(text, limit);
    } else if (length % kCharBytes != 0) {
        return std::nullopt;
    } else {
        count = std::min(static_cast<std::size_t>(length / kCharBytes), limit);
    }
    std::wstring wide(count, L'\0');
    std::memcpy(wide.data(), text, count * sizeof(SQLWCHAR));
    staged.text = toUtf16(wide);
    // The indicator counts UTF-16 bytes. For example, "a" followed by one supplementary character
    // is 3 units, so 6 bytes.
    staged.indicator = static_cast<SQLLEN>(staged.text.size()) * kUnitBytes;
    return staged;
}

// Cuts UTF-16 to fit `bytes`, never between the halves of a pair.
std::size_t unitsFitting(const std::u16string& text, SQLLEN bytes) {
    // For example, 3 units [a, 0xD83D, 0xDE00] with 4 bytes of room gives 2 units. The second is a
    // high surrogate, so the count drops to 1. When the whole text fits, it is not checked.
    std::size_t units =
        std::min(text.size(), static_cast<std::size_t>(std::max<SQLLEN>(bytes, 0) / kUnitBytes));
    if (units > 0 && units < text.size() && text[units - 1] >= 0xD800 &&
        text[units - 1] <= 0xDBFF) {
        --units;
    }
    return units;
}

SQLRETURN stageParameter(SQLHSTMT stmt, SQLUSMALLINT number, WideParameterBinding& binding,
                         SQLULEN rows, SQLULEN bindType, SQLLEN offset) {
    std::vector<StagedValue> values;
    values.reserve(rows);
    SQLLEN widest = 0;
    // The first pass stages every row and finds the widest, since column-wise slots must share one
    // stride.
    for (SQLULEN row = 0; row < rows; ++row) {
        std::optional<StagedValue> staged = stageRow(binding, offset, row, bindType);
        if (!staged) {
            return endsInsideCharacter(stmt);
        }
        values.push_back(std::move(*staged));
        widest = std::max(widest, static_cast<SQLLEN>(values.back().text.size()) * kUnitBytes);
    }
    if (isOutput(binding)) {
        // Room for every character the application's buffer can take, each
        // a surrogate pair at worst.
        widest = std::max(widest, binding.bufferLength / kCharBytes * 2 * kUnitBytes);
    }
    binding.rows = rows;
    binding.bindType = bindType;
    binding.offset = offset;
    // Column-wise, each slot holds the widest row plus a terminator unit. Row-wise, the caller's
    // row size is reused, so the driver's row arithmetic lands in these copies.
    binding.stride =
        bindType == SQL_PARAM_BIND_BY_COLUMN ? widest + kUnitBytes : static_cast<SQLLEN>(bindType);
    binding.indicatorStride = bindType == SQL_PARAM_BIND_BY_COLUMN
                                  ? static_cast<SQLLEN>(sizeof(SQLLEN))
                                  : static_cast<SQLLEN>(bindType);
    // The bind offset is still set on the statement, and the driver adds it to these buffers too.
    // That is why offset plus one spare unit, or one spare length, is allocated.
    binding.data.assign(static_cast<std::size_t>(offset) + rows * binding.stride + kUnitBytes, 0);
    binding.indicators.assign(
        static_cast<std::size_t>(offset) + rows * binding.indicatorStride + sizeof(SQLLEN), 0);
    for (SQLULEN row = 0; row < rows; ++row) {
        const StagedValue& staged = values[row];
        unsigned char* slot = binding.data.data() + offset + row * binding.stride;
        // A row-wise slot may be smaller than the value; the text is then cut at a character
        // boundary.
        const std::size_t units = unitsFitting(staged.text, binding.stride - kUnitBytes);
        std::memcpy(slot, staged.text.data(), units * kUnitBytes);
        // The indicator describes the units actually copied; negative codes are kept.
        const SQLLEN indicator =
            staged.indicator >= 0 ? static_cast<SQLLEN>(units) * kUnitBytes : staged.indicator;
        writeLength(reinterpret_cast<std::uintptr_t>(binding.indicators.data() + offset +
                                                     row * binding.indicatorStride),
                    indicator);
    }
    // The driver is bound to the copy, with the stride as its buffer length.
    return pg().SQLBindParameter(stmt, number, binding.ioType, SQL_C_WCHAR, binding.parameterType,
                                 binding.columnSize, binding.decimalDigits, binding.data.data(),
                                 binding.stride,
                                 reinterpret_cast<SQLLEN*>(binding.indicators.data()));
}

SQLRETURN stageWideParameters(SQLHSTMT stmt, StatementState& state) {
    // A paramset size of 0 is treated as 1.
    const SQLULEN rows = std::max<SQLULEN>(statementNumber(stmt, SQL_ATTR_PARAMSET_SIZE, 1), 1);
    const SQLULEN bindType =
        statementNumber(stmt, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN);
    const SQLLEN offset = bindOffset(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR);
    // Offsets outside 0 to kMaxBindOffset are refused as HYC00 before any buffer is allocated.
    if (offset < 0 || offset > kMaxBindOffset) {
        postRecord(SQL_HANDLE_STMT, stmt,
                   ownRecord("HYC00", 0,
                             "Optional feature not implemented: bind offset with SQL_C_WCHAR"));
        return SQL_ERROR;
    }
    // Staging stops at the first failing parameter; parameters already staged stay bound to their
    // new copies.
    for (auto& [number, binding] : state.wideParameters) {
        const SQLRETURN rc = stageParameter(stmt, number, binding, rows, bindType, offset);
        if (!SQL_SUCCEEDED(rc)) {
            return rc;
        }
    }
    return SQL_SUCCESS;
}

// Converts one row of an output parameter back; true when it was cut.
bool returnRow(const WideParameterBinding& binding, SQLULEN row) {
    // The driver's indicator for this row is read from this layer's copy, not the caller's.
    const SQLLEN indicator = readLength(reinterpret_cast<std::uintptr_t>(
        binding.indicators.data() + binding.offset + row * binding.indicatorStride));
    const std::uintptr_t appIndicator =
        binding.indicator != nullptr
            ? rowAddress(binding.indicator, binding.offset, row, sizeof(SQLLEN), binding.bindType)
            : 0;
    if (indicator == SQL_NULL_DATA) {
        if (appIndicator != 0) {
            writeLength(appIndicator, SQL_NULL_DATA);
        }
        return false;
    }
    const auto* slot = reinterpret_cast<const PgWideChar*>(binding.data.data() + binding.offset +
                                                           row * binding.stride);
    // Units available in the slot, leaving out the terminator unit.
    const std::size_t room = static_cast<std::size_t>((binding.stride - kUnitBytes) / kUnitBytes);
    std::u16string units(room, u'\0');
    std::memcpy(units.data(), slot, room * kUnitBytes);
    // A non-negative indicator in bytes gives the unit count, capped at room. A negative one, such
    // as SQL_NO_TOTAL, falls back to a NUL scan.
    const std::size_t count = indicator >= 0
                                  ? std::min(static_cast<std::size_t>(indicator / kUnitBytes), room)
                                  : boundedUtf16Length(units.data(), room);
    units.resize(count);
    const std::wstring text = toUtf32(units);
    // What the driver could not fit is counted a character a unit.
    const SQLLEN unread = indicator >= 0 ? indicator / kUnitBytes - static_cast<SQLLEN>(count) : 0;
    void* target = binding.value != nullptr
                       ? reinterpret_cast<void*>(rowAddress(binding.value, binding.offset, row,
                                                            binding.bufferLength, binding.bindType))
                       : nullptr;
    // A row counts as cut if copying to the caller's buffer cut it, or if the driver already had
    // more than it stored.
    const bool truncated =
        copyWideOut(text, target, binding.bufferLength / kCharBytes) || unread > 0;
    if (appIndicator != 0) {
        // The caller's indicator is in caller bytes: (characters + unread) × the size of SQLWCHAR.
        writeLength(appIndicator, (static_cast<SQLLEN>(text.size()) + unread) * kCharBytes);
    }
    return truncated;
}

SQLRETURN returnOutputParameters(SQLHSTMT stmt, StatementState& state, SQLRETURN rc) {
    // On failure, including SQL_NEED_DATA, nothing is copied back; paramDataWide copies back once
    // the data is complete.
    if (!SQL_SUCCEEDED(rc)) {
        return rc;
    }
    bool truncated = false;
    for (const auto& [number, binding] : state.wideParameters) {
        // Input-only parameters are skipped, as are parameters with no copy.
        if (!isOutput(binding) || binding.data.empty()) {
            continue;
        }
        for (SQLULEN row = 0; row < binding.rows; ++row) {
            // returnRow is evaluated first, so every row is copied even after an earlier row was
            // cut.
            truncated = returnRow(binding, row) || truncated;
        }
    }
    if (!truncated) {
        return rc;
    }
    // A cut turns even SQL_SUCCESS into SQL_SUCCESS_WITH_INFO with a 01004 record.
    postRecord(SQL_HANDLE_STMT, stmt,
               ownRecord("01004", -2, "The buffer was too small for the output parameter."));
    return SQL_SUCCESS_WITH_INFO;
}

}  // namespace

bool wantsWideParameter(SQLSMALLINT valueType, SQLSMALLINT parameterType) {
    // SQL_C_DEFAULT counts as wide when the SQL type is one that isWideSqlType accepts.
    return valueType == SQL_C_WCHAR || (valueType == SQL_C_DEFAULT && isWideSqlType(parameterType));
}

SQLRETURN bindWideParameter(SQLHSTMT stmt, StatementState& state, SQLUSMALLINT number,
                            SQLSMALLINT ioType, SQLSMALLINT parameterType, SQLULEN columnSize,
                            SQLSMALLINT decimalDigits, SQLPOINTER value, SQLLEN bufferLength,
                            SQLLEN* indicator) {
    WideParameterBinding binding;
    binding.ioType = ioType;
    binding.parameterType = parameterType;
    binding.columnSize = columnSize;
    binding.decimalDigits = decimalDigits;
    binding.value = value;
    binding.bufferLength = bufferLength;
    binding.indicator = indicator;
    // Until the first execution the driver holds an empty copy; the driver
    // checks the arguments as it would the application's.
    binding.stride = kUnitBytes;
    binding.indicatorStride = sizeof(SQLLEN);
    binding.data.assign(static_cast<std::size_t>(kUnitBytes), 0);
    binding.indicators.assign(sizeof(SQLLEN), 0);
    // A negative buffer length is passed on, so the driver still rejects it; any other length is
    // sent as 0 for the empty copy.
    const SQLRETURN rc = pg().SQLBindParameter(
        stmt, number, ioType, SQL_C_WCHAR, parameterType, columnSize, decimalDigits,
        binding.data.data(), bufferLength < 0 ? bufferLength : 0,
        reinterpret_cast<SQLLEN*>(binding.indicators.data()));
    // The binding is recorded only when the driver accepted it, replacing any earlier binding for
    // the same number.
    if (SQL_SUCCEEDED(rc)) {
        state.wideParameters[number] = std::move(binding);
    }
    return rc;
}

SQLRETURN executeWithWideParameters(SQLHSTMT stmt, StatementState& state,
                                    const std::function<SQLRETURN()>& execute) {
    // Data-at-execution state from an earlier execution is dropped.
    state.dataAtExecParameter.reset();
    state.partialCharacter.clear();
    state.pieceSent = false;
    if (state.wideParameters.empty()) {
        return execute();
    }
    const SQLRETURN staged = stageWideParameters(stmt, state);
    if (!SQL_SUCCEEDED(staged)) {
        return staged;
    }
    // Staging happens before each execution because the caller may change its buffers or the
    // paramset size between executions.
    return returnOutputParameters(stmt, state, execute());
}

SQLRETURN paramDataWide(SQLHSTMT stmt, StatementState& state, SQLPOINTER* value) {
    // Each call starts a new parameter or ends the sequence, so the piece state is reset.
    state.dataAtExecParameter.reset();
    state.pieceSent = false;
    if (!state.partialCharacter.empty()) {
        // The value just sent ends inside a character; it is not stored cut.
        state.partialCharacter.clear();
        // The statement is cancelled so that a value cut inside a character is not executed.
        pg().SQLCancel(stmt);
        return endsInsideCharacter(stmt);
    }
    SQLPOINTER token = nullptr;
    const SQLRETURN rc = pg().SQLParamData(stmt, &token);
    if (rc == SQL_NEED_DATA) {
        // A token pointing into a binding's copy is mapped to the caller's pointer for that row.
        // Tokens that point elsewhere are passed on unchanged.
        const auto address = reinterpret_cast<std::uintptr_t>(token);
        for (const auto& [number, binding] : state.wideParameters) {
            const auto begin = reinterpret_cast<std::uintptr_t>(binding.data.data());
            if (address < begin || address >= begin + binding.data.size()) {
                continue;
            }
            // The driver names this layer's copy; the application expects
            // the value pointer it bound for that row.
            const SQLLEN position = static_cast<SQLLEN>(address - begin) - binding.offset;
            // For example, with offset 0 and stride 42, a token at begin + 84 gives row 2.
            const SQLULEN row = position > 0 && binding.stride > 0
                                    ? static_cast<SQLULEN>(position / binding.stride)
                                    : 0;
            token = reinterpret_cast<SQLPOINTER>(rowAddress(
                binding.value, binding.offset, row, binding.bufferLength, binding.bindType));
            state.dataAtExecParameter = number;
            break;
        }
    }
    if (value != nullptr) {
        *value = token;
    }
    // Output parameters are copied back only once the driver no longer needs data.
    if (rc == SQL_NEED_DATA) {
        return rc;
    }
    return returnOutputParameters(stmt, state, rc);
}

SQLRETURN putDataWide(SQLHSTMT stmt, StatementState& state, SQLPOINTER data, SQLLEN length) {
    // Null data, special negative lengths, and pieces for a parameter that is not wide are
    // forwarded untouched.
    const bool special = data == nullptr || (length < 0 && length != SQL_NTS);
    if (!state.dataAtExecParameter || special) {
        return forwardPiece(stmt, state, data, length);
    }
    // SQL_NTS is measured in characters up to the terminator, then turned into bytes.
    const std::size_t size = length == SQL_NTS
                                 ? boundedWideLength(static_cast<const SQLWCHAR*>(data),
                                                     std::numeric_limits<std::size_t>::max()) *
                                       sizeof(SQLWCHAR)
                                 : static_cast<std::size_t>(length);
    // A piece may end inside a character: its bytes wait for the next one.
    std::string& partial = state.partialCharacter;
    std::string joined;
    joined.reserve(partial.size() + size);
    joined.append(partial).append(static_cast<const char*>(data), size);
    // Only whole characters are converted. For example, with no held bytes, 10 bytes of 4-byte
    // characters gives 2 characters, and 2 bytes are held for the next piece.
    const std::size_t whole = joined.size() / sizeof(SQLWCHAR);
    std::wstring wide(whole, L'\0');
    std::memcpy(wide.data(), joined.data(), whole * sizeof(SQLWCHAR));
    partial.assign(joined, whole * sizeof(SQLWCHAR));
    std::u16string converted = toUtf16(wide);
    // The piece is sent as UTF-16 bytes. A piece made only of held bytes converts to empty and is
    // skipped unless it is the first.
    return forwardPiece(stmt, state, converted.data(),
                        static_cast<SQLLEN>(converted.size()) * kUnitBytes);
}

}  // namespace pemberix
