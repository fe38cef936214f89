/*
 * Turns text held in a data source's encoding into what an application buffer asks for: pieces of
 * text in the same or another 8-bit encoding, 4-byte wide units or raw bytes, and leading numbers
 * or date fields stored as C integers, floats, bits and date structs. Character boundaries come
 * from a table of multibyte encodings, so every piece copy cuts only between whole characters and
 * reports the source bytes taken, characters, bytes written, truncation and a length value. Number
 * parsers read a leading value after white space and clamp it to the target's range, setting
 * outOfRange. The store functions sit in tables found by C type; encoding changes go through
 * convertEncoding.
 */
#include "driver/core/ValueConversion.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "driver/core/StringOutput.h"
#include "driver/core/TextEncoding.h"

namespace {

// How the characters of an encoding are laid out in bytes.
enum class CharScheme { SingleByte, Utf8, ShiftJis, LeadByte };

// Pairs an encoding id with the byte layout firstCharacterBytes uses to split its characters.
struct EncodingScheme {
    std::uint32_t encoding;
    CharScheme scheme;
};

// The multibyte encodings a data source can name; every other one the
// driver meets holds one character per byte.
constexpr EncodingScheme kMultibyteEncodings[] = {
    {kEncodingUtf8, CharScheme::Utf8},
    {kEncodingMacJapanese, CharScheme::ShiftJis},
    {kEncodingMacChineseTrad, CharScheme::LeadByte},
    {kEncodingMacKorean, CharScheme::LeadByte},
    {kEncodingMacChineseSimp, CharScheme::LeadByte},
    {kEncodingDosJapanese, CharScheme::ShiftJis},
    {kEncodingEucKr, CharScheme::LeadByte},
    {kEncodingBig5, CharScheme::LeadByte},
    {kEncodingBig5Hkscs, CharScheme::LeadByte},
    {kEncodingGbk, CharScheme::LeadByte},
    {kEncodingGb18030, CharScheme::LeadByte},
    {kEncodingEucJp, CharScheme::LeadByte},
};

// Linear lookup; an encoding missing from the table is SingleByte, so each of its bytes counts as
// one character.
CharScheme schemeOf(std::uint32_t encoding) {
    for (const auto& row : kMultibyteEncodings) {
        if (row.encoding == encoding) {
            return row.scheme;
        }
    }
    return CharScheme::SingleByte;
}

unsigned char byteAt(std::string_view text, std::size_t index) {
    return static_cast<unsigned char>(text[index]);
}

// Inclusive at both ends.
bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// A well-formed UTF-8 sequence (no overlong forms, surrogates or values
// above U+10FFFF), else 1 for the stray byte.
std::size_t utf8SequenceBytes(std::string_view text) {
    const unsigned char lead = byteAt(text, 0);
    std::size_t length = 1;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        // A lead of E0 needs a second byte from A0, which refuses overlong three-byte forms; ED
        // stops at 9F, which refuses the surrogates D800-DFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        // F0 needs a second byte from 90 (no overlong four-byte form) and F4 at most 8F, keeping
        // values at or below U+10FFFF: F4 90 80 80 would be U+110000 and gives 1.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    // A sequence cut off by the end of the text counts as one stray byte; only the second byte has
    // a narrowed range, the others are plain continuation bytes.
    if (text.size() < length || !inRange(byteAt(text, 1), low, high)) {
        return 1;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!inRange(byteAt(text, i), 0x80, 0xBF)) {
            return 1;
        }
    }
    return length;
}

// Expects `length` from utf8SequenceBytes; a one-byte length on a byte of 0x80 or more is a stray
// byte and becomes U+FFFD. Example: E2 82 AC has length 3 and lead bits 0x02, giving ((0x02 << 6 |
// 0x02) << 6) | 0x2C = U+20AC.
char32_t decodeUtf8(std::string_view text, std::size_t length) {
    const unsigned char lead = byteAt(text, 0);
    if (length == 1) {
        return lead < 0x80 ? lead : 0xFFFD;
    }
    // Indexed by sequence length, each mask keeps only the value bits of the lead byte.
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t value = lead & kLeadMask[length];
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (byteAt(text, i) & 0x3F);
    }
    return value;
}

// Shift_JIS: leads 0x81-0x9F and 0xE0-0xFC take a trail byte.
std::size_t shiftJisBytes(std::string_view text) {
    const unsigned char lead = byteAt(text, 0);
    const bool isLead = inRange(lead, 0x81, 0x9F) || inRange(lead, 0xE0, 0xFC);
    // A lead with no trail byte from 0x40 to 0xFC, or at the end of the text, is taken alone.
    return isLead && text.size() >= 2 && inRange(byteAt(text, 1), 0x40, 0xFC) ? 2 : 1;
}

// EUC-KR, EUC-CN, EUC-JP, Big5 and GBK: a byte from 0x81 starts a two-byte
// character; GB18030's four-byte ones have a digit second.
std::size_t leadByteBytes(std::string_view text) {
    const unsigned char lead = byteAt(text, 0);
    // Bytes below 0x81, 0xFF and a lead at the end of the text stand alone.
    if (!inRange(lead, 0x81, 0xFE) || text.size() < 2) {
        return 1;
    }
    // A digit second byte marks GB18030's four-byte form; with fewer than four bytes left the lead
    // stands alone, and the third and fourth bytes are not checked.
    if (inRange(byteAt(text, 1), 0x30, 0x39)) {
        return text.size() >= 4 ? 4 : 1;
    }
    // A second byte below 0x40 that is not a digit does not pair with the lead.
    return byteAt(text, 1) >= 0x40 ? 2 : 1;
}

// A zero or negative buffer length gives no room.
std::size_t clampToSize(SQLLEN value) {
    return value > 0 ? static_cast<std::size_t>(value) : 0;
}

}  // namespace

// Runs the whole text through convertEncoding into a buffer of four bytes per source byte plus
// eight, then trims to the bytes written; a zero or negative count gives an empty string.
std::string convertText(std::string_view source, std::uint32_t sourceEncoding,
                        std::uint32_t targetEncoding) {
    if (source.empty()) {
        return {};
    }
    // Four bytes per source byte hold any of the conversions, plus a terminator.
    std::string out(source.size() * 4 + 8, '\0');
    const std::int64_t written = convertEncoding(
        out.data(), static_cast<std::int64_t>(out.size()), nullptr, nullptr, nullptr,
        targetEncoding, source.data(), static_cast<std::int64_t>(source.size()), sourceEncoding);
    // The count is capped at the buffer's size, so the resize can only shrink the string.
    out.resize(std::min<std::size_t>(out.size(), written > 0 ? written : 0));
    return out;
}

// Re-encodes the UTF-8 text held in `buffer` into `target` in place and terminates it; returns the
// bytes kept. The held text ends at the first NUL or after capacity - 1 bytes, and a null buffer
// or zero capacity gives 0.
std::size_t convertBufferText(char* buffer, std::size_t capacity, std::uint32_t target) {
    if (buffer == nullptr || capacity == 0) {
        return 0;
    }
    const std::size_t room = capacity - 1;
    const std::string_view held(buffer, strnlen(buffer, room));
    const CharRun whole = wholeCharacters(held, kEncodingUtf8, held.size(), held.size());
    const std::string converted = convertText(held.substr(0, whole.bytes), kEncodingUtf8, target);
    // Converted text may be longer than the source, so only the whole target characters within
    // `room` bytes are copied back, keeping the terminator at fits.bytes inside capacity.
    const CharRun fits = wholeCharacters(converted, target, converted.size(), room);
    std::memcpy(buffer, converted.data(), fits.bytes);
    buffer[fits.bytes] = '\0';
    return fits.bytes;
}

namespace {

// Offsets where each of the first characters of `text` ends.
std::vector<std::size_t> characterEnds(std::string_view text, std::uint32_t encoding,
                                       std::size_t maxChars) {
    std::vector<std::size_t> ends;
    std::size_t offset = 0;
    // Each step advances at least one byte and never past the end of the text, so the last end is
    // at most text.size().
    while (offset < text.size() && ends.size() < maxChars) {
        offset += firstCharacterBytes(text.substr(offset), encoding);
        ends.push_back(offset);
    }
    return ends;
}

// Writes one 32-bit unit in host byte order at unit index `index`; memcpy lets the destination be
// unaligned.
void storeWide(void* destination, std::size_t index, char32_t value) {
    const auto unit = static_cast<std::uint32_t>(value);
    std::memcpy(static_cast<char*>(destination) + index * sizeof unit, &unit, sizeof unit);
}

// Decodes whole characters into 4-byte units at `destination`, which has
// room for `run.chars` of them.
void decodeToWide(std::string_view text, const CharRun& run, std::uint32_t encoding,
                  void* destination) {
    const std::string_view piece = text.substr(0, run.bytes);
    // UTF-8 is decoded here character by character, stray bytes becoming U+FFFD.
    if (encoding == kEncodingUtf8) {
        std::size_t offset = 0;
        for (std::size_t i = 0; i < run.chars; ++i) {
            const auto rest = piece.substr(offset);
            const std::size_t length = utf8SequenceBytes(rest);
            storeWide(destination, i, decodeUtf8(rest, length));
            offset += length;
        }
    } else if (encoding == kEncodingIsoLatin1) {
        // Latin-1 bytes are their own code points, so character i is byte i.
        for (std::size_t i = 0; i < run.chars; ++i) {
            storeWide(destination, i, byteAt(piece, i));
        }
    } else {
        // Other encodings go through UTF-32LE; copying is capped at run.chars units, the room the
        // caller gave.
        const std::string wide = convertText(piece, encoding, kEncodingUtf32LE);
        std::memcpy(destination, wide.data(), std::min(wide.size(), run.chars * kWideCharBytes));
    }
}

// The six characters the C locale treats as white space.
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t skipSpaces(std::string_view text, std::size_t position) {
    while (position < text.size() && isCSpace(text[position])) {
        ++position;
    }
    return position;
}

// Sign and magnitude of the integer at the start of a text; the magnitude
// saturates. `found` is false when no digit follows the sign.
struct SignedMagnitude {
    bool found = false;
    bool negative = false;
    bool saturated = false;
    std::uint64_t magnitude = 0;
};

// Skips white space and one sign, then reads decimal digits; text after the digits is ignored.
// Example: " -42abc" gives negative with magnitude 42, and a magnitude past 2^64 - 1 is marked
// saturated.
SignedMagnitude readSignedMagnitude(std::string_view text) {
    SignedMagnitude result;
    std::size_t position = skipSpaces(text, 0);
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        result.negative = text[position] == '-';
        ++position;
    }
    const char* first = text.data() + position;
    const char* last = text.data() + text.size();
    // from_chars for an unsigned type takes no sign of its own, so "+-5" finds no digits.
    const auto [end, error] = std::from_chars(first, last, result.magnitude, 10);
    result.found = end != first;
    if (error == std::errc::result_out_of_range) {
        result.saturated = true;
        result.magnitude = std::numeric_limits<std::uint64_t>::max();
    }
    return result;
}

// Reads an integer field for the date scanner: white space, sign, digits;
// saturates at the int range.
bool scanInt(std::string_view text, std::size_t& position, int& value) {
    std::size_t at = skipSpaces(text, position);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t digitsStart = at;
    long long magnitude = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // The magnitude is clamped at INT_MAX after each digit, so a long run cannot overflow:
        // "-99999999999" gives -INT_MAX.
        magnitude = std::min<long long>(magnitude * 10 + (text[at] - '0'), INT_MAX);
        ++at;
    }
    // With no digits, position and value stay as they were and the caller stops.
    if (at == digitsStart) {
        return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    position = at;
    return true;
}

// scanf-like: 'd' reads an integer into the next field, ' ' skips any white
// space, any other character must match itself. Stops at the first mismatch.
void scanFields(std::string_view text, std::string_view pattern, int* const* fields,
                std::size_t& position, std::size_t& fieldsRead) {
    // fieldsRead counts integers stored, so callers learn how far the pattern matched; `fields`
    // needs one pointer per 'd', and fields read before a mismatch keep their values.
    for (const char step : pattern) {
        if (step == 'd') {
            if (!scanInt(text, position, *fields[fieldsRead])) {
                return;
            }
            ++fieldsRead;
        } else if (step == ' ') {
            position = skipSpaces(text, position);
        } else if (position < text.size() && text[position] == step) {
            ++position;
        } else {
            return;
        }
    }
}

// Up to nine digits after the point, in nanoseconds; reading stops at the
// first other character (a time-zone suffix, for instance).
std::uint32_t readFraction(std::string_view digits) {
    std::uint32_t value = 0;
    std::size_t count = 0;
    while (count < digits.size() && count < 9 && digits[count] >= '0' && digits[count] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(digits[count] - '0');
        ++count;
    }
    // Pads to nine digits: "5" gives 500000000 ns and "123" gives 123000000; no digits gives 0,
    // and digits past the ninth are ignored.
    for (std::size_t i = count; i < 9 && count > 0; ++i) {
        value *= 10;
    }
    return value;
}

enum class DateLayout { None, Date, Time, Timestamp };

struct DateLayoutRow {
    SQLSMALLINT sqlType;
    DateLayout layout;
};

// Both the ODBC 3 and the older ODBC 2 type codes map to the same layout.
constexpr DateLayoutRow kDateLayouts[] = {
    {SQL_TYPE_DATE, DateLayout::Date},           {SQL_DATE, DateLayout::Date},
    {SQL_TYPE_TIME, DateLayout::Time},           {SQL_TIME, DateLayout::Time},
    {SQL_TYPE_TIMESTAMP, DateLayout::Timestamp}, {SQL_TIMESTAMP, DateLayout::Timestamp},
};

// Any other type gives None, and parseDateTimeText then reads no fields.
DateLayout layoutOf(SQLSMALLINT sqlType) {
    for (const auto& row : kDateLayouts) {
        if (row.sqlType == sqlType) {
            return row.layout;
        }
    }
    return DateLayout::None;
}

// A null target stores nothing, so callers can get the parsed value alone; memcpy lets the target
// be unaligned.
template <typename Value>
void storeBytes(SQLPOINTER target, const Value& value) {
    if (target != nullptr) {
        std::memcpy(target, &value, sizeof value);
    }
}

// Parsing clamps to Integer's own range, so the cast cannot change the value: "300" for int8_t
// stores 127 and sets outOfRange.
template <typename Integer>
StoredNumber storeSigned(std::string_view text, SQLPOINTER target, bool& outOfRange) {
    const auto value =
        static_cast<Integer>(parseLeadingInteger(text, std::numeric_limits<Integer>::min(),
                                                 std::numeric_limits<Integer>::max(), outOfRange));
    storeBytes(target, value);
    return static_cast<std::int64_t>(value);
}

// "-1" stores 0 with outOfRange set; "-0" gives 0 without it, since zero is returned before the
// sign is checked.
template <typename Integer>
StoredNumber storeUnsigned(std::string_view text, SQLPOINTER target, bool& outOfRange) {
    const auto value = static_cast<Integer>(
        parseLeadingUnsigned(text, std::numeric_limits<Integer>::max(), outOfRange));
    storeBytes(target, value);
    return static_cast<std::uint64_t>(value);
}

StoredNumber storeFloat(std::string_view text, SQLPOINTER target, bool& outOfRange) {
    const double parsed = parseLeadingDouble(text, outOfRange);
    float value = 0;
    // Finite values beyond FLT_MAX are clamped with the flag set, e.g. 1e300 stores FLT_MAX;
    // non-finite values pass through the cast.
    if (std::isfinite(parsed) && std::fabs(parsed) > FLT_MAX) {
        outOfRange = true;
        value = parsed < 0 ? -FLT_MAX : FLT_MAX;
    } else {
        value = static_cast<float>(parsed);
    }
    storeBytes(target, value);
    return static_cast<double>(value);
}

StoredNumber storeDouble(std::string_view text, SQLPOINTER target, bool& outOfRange) {
    const double value = parseLeadingDouble(text, outOfRange);
    storeBytes(target, value);
    return value;
}

// Any non-zero integer is true.
StoredNumber storeBit(std::string_view text, SQLPOINTER target, bool& outOfRange) {
    bool clamped = false;
    const std::int64_t number =
        parseLeadingInteger(text, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max(), clamped);
    // A number beyond the int64 range still means true, so the clamp flag from parsing is dropped
    // and a bit never reports a range error.
    outOfRange = false;
    const unsigned char value = number != 0 ? 1 : 0;
    storeBytes(target, value);
    return static_cast<std::int64_t>(value);
}

// Each row pairs a C type with its size in bytes, message text and the store function that parses
// text into it; the plain and signed forms of tiny, short and long share one handler and message.
const NumericTarget kNumericTargets[] = {
    {SQL_C_UTINYINT, 1, true, " to SQL_C_UTINYINT: ", storeUnsigned<std::uint8_t>},
    {SQL_C_STINYINT, 1, true, " to SQL_C_TINYINT: ", storeSigned<std::int8_t>},
    {SQL_C_TINYINT, 1, true, " to SQL_C_TINYINT: ", storeSigned<std::int8_t>},
    {SQL_C_USHORT, 2, true, " to SQL_C_USHORT: ", storeUnsigned<std::uint16_t>},
    {SQL_C_SSHORT, 2, true, " to SQL_C_SHORT: ", storeSigned<std::int16_t>},
    {SQL_C_SHORT, 2, true, " to SQL_C_SHORT: ", storeSigned<std::int16_t>},
    {SQL_C_ULONG, 4, true, " to SQL_C_ULONG: ", storeUnsigned<std::uint32_t>},
    {SQL_C_SLONG, 4, true, " to SQL_C_LONG: ", storeSigned<std::int32_t>},
    {SQL_C_LONG, 4, true, " to SQL_C_LONG: ", storeSigned<std::int32_t>},
    {SQL_C_UBIGINT, 8, true, " to SQL_C_BIGINT: ", storeUnsigned<std::uint64_t>},
    {SQL_C_SBIGINT, 8, true, " to SQL_C_BIGINT: ", storeSigned<std::int64_t>},
    {SQL_C_FLOAT, 4, true, " to SQL_C_FLOAT: ", storeFloat},
    {SQL_C_DOUBLE, 8, true, " to SQL_C_DOUBLE: ", storeDouble},
    {SQL_C_BIT, 1, false, " to SQL_C_BIT: ", storeBit},
};

// Both the ODBC 2 and ODBC 3 C type codes map to the same struct shape and byte size.
constexpr DateTarget kDateTargets[] = {
    {SQL_C_DATE, DateStruct::Date, sizeof(SQL_DATE_STRUCT)},
    {SQL_C_TYPE_DATE, DateStruct::Date, sizeof(SQL_DATE_STRUCT)},
    {SQL_C_TIME, DateStruct::Time, sizeof(SQL_TIME_STRUCT)},
    {SQL_C_TYPE_TIME, DateStruct::Time, sizeof(SQL_TIME_STRUCT)},
    {SQL_C_TIMESTAMP, DateStruct::Timestamp, sizeof(SQL_TIMESTAMP_STRUCT)},
    {SQL_C_TYPE_TIMESTAMP, DateStruct::Timestamp, sizeof(SQL_TIMESTAMP_STRUCT)},
};

// Linear search on cType over a fixed table; a type it lacks gives null.
template <typename Row, std::size_t N>
const Row* findTarget(const Row (&rows)[N], SQLSMALLINT cType) {
    for (const Row& row : rows) {
        if (row.cType == cType) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// Always at least 1 and never past the end of a non-empty text, 0 for an empty one; bytes that are
// not valid in the encoding count as one-byte characters, so scanning always advances.
std::size_t firstCharacterBytes(std::string_view text, std::uint32_t encoding) {
    if (text.empty()) {
        return 0;
    }
    switch (schemeOf(encoding)) {
        case CharScheme::Utf8:
            return utf8SequenceBytes(text);
        case CharScheme::ShiftJis:
            return shiftJisBytes(text);
        case CharScheme::LeadByte:
            return leadByteBytes(text);
        case CharScheme::SingleByte:
            break;
    }
    return 1;
}

// Takes characters from the start until maxChars are taken or the next would pass maxBytes,
// stopping before a character that straddles the limit. Example: UTF-8 "aé" (61 C3 A9) with
// maxBytes 2 takes only "a": bytes 1, chars 1.
CharRun wholeCharacters(std::string_view text, std::uint32_t encoding, std::size_t maxChars,
                        std::size_t maxBytes) {
    CharRun run;
    while (run.bytes < text.size() && run.chars < maxChars) {
        const std::size_t length = firstCharacterBytes(text.substr(run.bytes), encoding);
        if (run.bytes + length > maxBytes) {
            break;
        }
        run.bytes += length;
        ++run.chars;
    }
    return run;
}

// Single-byte encodings count bytes directly; others walk the whole text.
std::size_t characterCount(std::string_view text, std::uint32_t encoding) {
    if (schemeOf(encoding) == CharScheme::SingleByte) {
        return text.size();
    }
    return wholeCharacters(text, encoding, text.size(), text.size()).chars;
}

// Copies whole characters unchanged into at most bufferLength - 1 bytes and terminates them; below
// 1 nothing is copied, but truncation and length are still reported. Example: bufferLength 4 and
// UTF-8 "aéb" copy "aé" (3 bytes, 2 chars), truncated, with lengthValue 3, the characters of all
// of rest.
TextPiece copyCharacterPiece(std::string_view rest, std::uint32_t encoding, char* destination,
                             SQLLEN bufferLength) {
    TextPiece piece;
    if (bufferLength >= 1) {
        // Room caps both characters and bytes; since each character takes at least one byte, the
        // byte cap is the one that binds.
        const std::size_t room = clampToSize(bufferLength - 1);
        const CharRun run = wholeCharacters(rest, encoding, room, room);
        piece.sourceBytes = run.bytes;
        piece.chars = run.chars;
        piece.written = run.bytes;
        if (destination != nullptr) {
            std::memcpy(destination, rest.data(), run.bytes);
            destination[run.bytes] = '\0';
        }
    }
    piece.truncated = piece.sourceBytes < rest.size();
    piece.lengthValue =
        static_cast<SQLLEN>(piece.truncated ? characterCount(rest, encoding) : piece.chars);
    return piece;
}

// The same copy, but the length value is the byte size of all of rest, cut or not.
TextPiece copyBytePiece(std::string_view rest, std::uint32_t encoding, char* destination,
                        SQLLEN bufferLength) {
    TextPiece piece = copyCharacterPiece(rest, encoding, destination, bufferLength);
    piece.lengthValue = static_cast<SQLLEN>(rest.size());
    return piece;
}

// Converts the longest run of whole source characters whose converted text fits in bufferLength -
// 1 bytes, then terminates it. When cut, the length value is the remaining source size in bytes,
// otherwise the bytes written.
TextPiece convertCharacterPiece(std::string_view rest, std::uint32_t sourceEncoding,
                                std::uint32_t targetEncoding, char* destination,
                                SQLLEN bufferLength) {
    TextPiece piece;
    if (bufferLength >= 1) {
        const std::size_t room = clampToSize(bufferLength - 1);
        // Every character converts to at least one byte, so no more than
        // `room` of them can fit.
        const std::vector<std::size_t> ends = characterEnds(rest, sourceEncoding, room);
        std::size_t fitting = ends.size();
        std::string converted =
            convertText(rest.substr(0, fitting ? ends.back() : 0), sourceEncoding, targetEncoding);
        if (converted.size() > room) {
            // The most characters whose conversion fits: conversion lengths
            // grow with the prefix, so halve the range.
            std::size_t low = 0;
            // The text is non-empty here, so fitting is at least one; the full run of `fitting`
            // characters is already known not to fit.
            std::size_t high = fitting - 1;
            while (low < high) {
                // Rounding the middle up makes low = middle always progress. Example: room 5, five
                // characters of two bytes each: middle 2 gives 4 bytes (low 2), middle 3 gives 6
                // (high 2), so 2 fit.
                const std::size_t middle = (low + high + 1) / 2;
                if (convertText(rest.substr(0, ends[middle - 1]), sourceEncoding, targetEncoding)
                        .size() <= room) {
                    low = middle;
                } else {
                    high = middle - 1;
                }
            }
            fitting = low;
            converted = convertText(rest.substr(0, fitting ? ends[fitting - 1] : 0), sourceEncoding,
                                    targetEncoding);
        }
        piece.sourceBytes = fitting ? ends[fitting - 1] : 0;
        piece.chars = fitting;
        piece.written = converted.size();
        if (destination != nullptr) {
            std::memcpy(destination, converted.data(), converted.size());
            destination[converted.size()] = '\0';
        }
    }
    piece.truncated = piece.sourceBytes < rest.size();
    piece.lengthValue = static_cast<SQLLEN>(piece.truncated ? rest.size() : piece.written);
    return piece;
}

// Decodes whole characters into 4-byte units, keeping one unit for a terminator; a buffer under
// four bytes gets nothing. Example: bufferLength 12 holds 12 / 4 - 1 = 2 characters, and 10 holds
// 1.
TextPiece copyWidePiece(std::string_view rest, std::uint32_t encoding, void* destination,
                        SQLLEN bufferLength) {
    TextPiece piece;
    if (bufferLength >= kWideCharBytes) {
        const std::size_t capacity = clampToSize(bufferLength);
        const CharRun run =
            wholeCharacters(rest, encoding, capacity / kWideCharBytes - 1, rest.size());
        piece.sourceBytes = run.bytes;
        piece.chars = run.chars;
        piece.written = run.chars * kWideCharBytes;
        if (destination != nullptr) {
            // The whole buffer is zeroed first, so the terminator and any slack are zero.
            std::memset(destination, 0, capacity);
            decodeToWide(rest, run, encoding, destination);
        }
    }
    piece.truncated = piece.sourceBytes < rest.size();
    // A length in bytes: four per character copied, or per character of all of rest when cut.
    piece.lengthValue =
        kWideCharBytes *
        static_cast<SQLLEN>(piece.truncated ? characterCount(rest, encoding) : piece.chars);
    return piece;
}

// Raw bytes up to bufferLength with no terminator; the length value is always the full remaining
// size, so a caller can tell how much is left.
TextPiece copyBinaryPiece(std::string_view rest, void* destination, SQLLEN bufferLength) {
    TextPiece piece;
    piece.sourceBytes = std::min(rest.size(), clampToSize(bufferLength));
    piece.written = piece.sourceBytes;
    if (destination != nullptr && piece.sourceBytes > 0) {
        std::memcpy(destination, rest.data(), piece.sourceBytes);
    }
    piece.truncated = piece.sourceBytes < rest.size();
    piece.lengthValue = static_cast<SQLLEN>(rest.size());
    return piece;
}

// No digits and zero both give 0 without the flag; values above maximum or below minimum are
// clamped to that bound with outOfRange set. Example: "-200" with int8 limits gives -128.
std::int64_t parseLeadingInteger(std::string_view text, std::int64_t minimum, std::int64_t maximum,
                                 bool& outOfRange) {
    const SignedMagnitude number = readSignedMagnitude(text);
    outOfRange = false;
    if (!number.found || number.magnitude == 0) {
        return 0;
    }
    if (!number.negative) {
        if (number.saturated || number.magnitude > static_cast<std::uint64_t>(maximum)) {
            outOfRange = true;
            return maximum;
        }
        return static_cast<std::int64_t>(number.magnitude);
    }
    // The magnitude of the minimum, computed without overflowing.
    const std::uint64_t limit = minimum < 0 ? static_cast<std::uint64_t>(-(minimum + 1)) + 1 : 0;
    if (number.saturated || number.magnitude > limit) {
        outOfRange = true;
        return minimum;
    }
    // The unsigned subtraction wraps and converting back gives the negative value, which also
    // covers a magnitude equal to the minimum's, such as 2^63 for int64.
    return static_cast<std::int64_t>(0 - number.magnitude);
}

// A non-zero negative number gives 0 with the flag; "-0" gives 0 without it.
std::uint64_t parseLeadingUnsigned(std::string_view text, std::uint64_t maximum, bool& outOfRange) {
    const SignedMagnitude number = readSignedMagnitude(text);
    outOfRange = false;
    if (!number.found || number.magnitude == 0) {
        return 0;
    }
    if (number.negative) {
        outOfRange = true;
        return 0;
    }
    if (number.saturated || number.magnitude > maximum) {
        outOfRange = true;
        return maximum;
    }
    return number.magnitude;
}

double parseLeadingDouble(std::string_view text, bool& outOfRange) {
    outOfRange = false;
    std::size_t position = skipSpaces(text, 0);
    // from_chars accepts a '-' but no '+', so one '+' is skipped here and "+-" reads as no number;
    // text after the number is ignored.
    if (position < text.size() && text[position] == '+') {
        ++position;
        if (position < text.size() && text[position] == '-') {
            return 0;
        }
    }
    const char* first = text.data() + position;
    const char* last = text.data() + text.size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end == first) {
        return 0;
    }
    // Only a value past double's range reaches the steps below, which tell overflow from
    // underflow.
    if (error != std::errc::result_out_of_range) {
        return value;
    }
    // Beyond the double range: a wider type tells overflow from underflow.
    long double wide = 0;
    const auto [wideEnd, wideError] = std::from_chars(first, last, wide);
    const bool negative = *first == '-';
    bool overflow = false;
    // When long double holds the value, overflow is a magnitude above DBL_MAX; otherwise the value
    // is rounded to double.
    if (wideError == std::errc()) {
        overflow = std::fabs(wide) > DBL_MAX;
        value = overflow ? 0 : static_cast<double>(wide);
    } else {
        // When long double overflows too, an exponent followed by '-' means underflow to 0; any
        // other form counts as overflow.
        const std::string_view number(first, static_cast<std::size_t>(end - first));
        const std::size_t exponent = number.find_first_of("eE");
        overflow = exponent == std::string_view::npos || exponent + 1 >= number.size() ||
                   number[exponent + 1] != '-';
        value = 0;
    }
    // Overflow saturates at plus or minus DBL_MAX with the flag set; underflow returns 0 without
    // it.
    if (overflow) {
        outOfRange = true;
        value = negative ? -DBL_MAX : DBL_MAX;
    }
    return value;
}

// Dates read year-month-day with '-', times hour:minute:second with ':', timestamps both joined by
// white space; fields not reached keep DateTimeFields' defaults.
DateTimeFields parseDateTimeText(std::string_view text, SQLSMALLINT sqlType) {
    DateTimeFields fields;
    int* const dateFields[] = {&fields.year, &fields.month, &fields.day};
    int* const timeFields[] = {&fields.hour, &fields.minute, &fields.second};
    int* const stampFields[] = {&fields.year, &fields.month,  &fields.day,
                                &fields.hour, &fields.minute, &fields.second};
    std::size_t position = 0;
    std::size_t read = 0;
    switch (layoutOf(sqlType)) {
        case DateLayout::Date:
            scanFields(text, "d-d-d", dateFields, position, read);
            break;
        case DateLayout::Time:
            scanFields(text, "d:d:d", timeFields, position, read);
            break;
        case DateLayout::Timestamp:
            scanFields(text, "d-d-d d:d:d", stampFields, position, read);
            // The fraction is read only after all six timestamp fields and a '.' right after them:
            // ".25" gives 250000000.
            if (read == 6 && position < text.size() && text[position] == '.') {
                fields.fraction = readFraction(text.substr(position + 1));
            }
            break;
        case DateLayout::None:
            break;
    }
    return fields;
}

// Lowercase hex digits with no prefix or padding; 16 characters hold any 64-bit value, e.g. 255
// gives "ff".
std::string hexText(std::uint64_t value) {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return std::string(digits.data(), result.ptr);
}

const NumericTarget* findNumericTarget(SQLSMALLINT cType) {
    return findTarget(kNumericTargets, cType);
}

const DateTarget* findDateTarget(SQLSMALLINT cType) {
    return findTarget(kDateTargets, cType);
}

// Narrows the fields by plain casts into the struct the shape names, writes it when the target is
// non-null, and returns its text only when wantText is set.
std::string storeDateStruct(DateStruct shape, const DateTimeFields& fields, SQLPOINTER target,
                            bool wantText) {
    switch (shape) {
        case DateStruct::Date: {
            const SQL_DATE_STRUCT value{static_cast<SQLSMALLINT>(fields.year),
                                        static_cast<SQLUSMALLINT>(fields.month),
                                        static_cast<SQLUSMALLINT>(fields.day)};
            storeBytes(target, value);
            return wantText ? dateToString(value) : std::string();
        }
        case DateStruct::Time: {
            const SQL_TIME_STRUCT value{static_cast<SQLUSMALLINT>(fields.hour),
                                        static_cast<SQLUSMALLINT>(fields.minute),
                                        static_cast<SQLUSMALLINT>(fields.second)};
            storeBytes(target, value);
            return wantText ? timeToString(value) : std::string();
        }
        // A timestamp leaves the switch and is built after it.
        case DateStruct::Timestamp:
            break;
    }
    const SQL_TIMESTAMP_STRUCT value{static_cast<SQLSMALLINT>(fields.year),
                                     static_cast<SQLUSMALLINT>(fields.month),
                                     static_cast<SQLUSMALLINT>(fields.day),
                                     static_cast<SQLUSMALLINT>(fields.hour),
                                     static_cast<SQLUSMALLINT>(fields.minute),
                                     static_cast<SQLUSMALLINT>(fields.second),
                                     fields.fraction};
    storeBytes(target, value);
    return wantText ? timestampToString(value) : std::string();
}
