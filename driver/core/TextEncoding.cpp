/*
 * Picks the host's text encoding from the locale's codeset and converts text between encodings
 * through TextCodec. Conversion decodes the source into 16-bit units and encodes those into the
 * target. convertEncoding applies the buffer rules: zero-filled buffer, room for a terminator, a
 * truncation flag, and a raw byte copy when the source does not decode. Wide SQLWCHAR text is read
 * as UTF-32LE. Pure-ASCII wide text skips conversion whenever every encoding it passes through
 * keeps ASCII unchanged, and that answer is cached per encoding under a mutex. Hand-written UTF-8
 * and UTF-16 helpers cover the bounded conversions that need no codec.
 */
#include "driver/core/TextEncoding.h"

#include <sql.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>

#include "driver/sql/SqlTextScanner.h"
#include "platform/PreferredLanguages.h"

namespace {

// Locale codesets, spelled without case, "-" or "_", and the encoding
// each names: those glibc gives locales, by its names and the locale
// names' spellings. Korean, Big5 and GB2312 of old share the Mac
// encodings' codecs; any other codeset is taken as UTF-8.
struct CodesetRow {
    // Held in the normalised form codesetKey produces, lower case with no "-" or "_", so "UTF-8"
    // matches "utf8".
    std::string_view codeset;
    StringEncoding encoding;
};

// Scanned in order and the first equal key wins; a codeset missing from the table falls back to
// UTF-8 in codesetEncoding.
constexpr CodesetRow kCodesetEncodings[] = {
    {"utf8", kEncodingUtf8},
    {"iso88591", kEncodingIsoLatin1},
    {"latin1", kEncodingIsoLatin1},
    {"iso88592", kEncodingIsoLatin2},
    {"iso88593", kEncodingIsoLatin3},
    {"iso88594", kEncodingIsoLatin4},
    {"iso88595", kEncodingIsoLatinCyrillic},
    {"iso88596", kEncodingIsoLatinArabic},
    {"iso88597", kEncodingIsoLatinGreek},
    {"iso88598", kEncodingIsoLatinHebrew},
    {"iso88599", kEncodingIsoLatin5},
    {"iso885910", kEncodingIsoLatin6},
    {"iso885911", kEncodingIsoLatinThai},
    {"iso885913", kEncodingIsoLatin7},
    {"iso885914", kEncodingIsoLatin8},
    {"iso885915", kEncodingIsoLatin9},
    {"iso885916", kEncodingIsoLatin10},
    {"cp1250", kEncodingWindowsLatin2},
    {"cp1251", kEncodingWindowsCyrillic},
    {"cp1252", kEncodingWindowsLatin1},
    {"cp1253", kEncodingWindowsGreek},
    {"cp1254", kEncodingWindowsLatin5},
    {"cp1255", kEncodingWindowsHebrew},
    {"cp1256", kEncodingWindowsArabic},
    {"cp1257", kEncodingWindowsBalticRim},
    {"cp1258", kEncodingWindowsVietnamese},
    {"koi8r", kEncodingKoi8R},
    {"koi8u", kEncodingKoi8U},
    // Shift JIS as Windows-31J reads it, and MySQL: bytes below 0x80 are
    // ASCII (glibc's Shift JIS makes 0x5C a yen sign, and so a backslash
    // that escapes a quote a character that does not).
    {"sjis", kEncodingDosJapanese},
    {"shiftjis", kEncodingDosJapanese},
    {"cp932", kEncodingDosJapanese},
    {"windows31j", kEncodingDosJapanese},
    {"eucjp", kEncodingEucJp},
    {"ujis", kEncodingEucJp},
    {"euckr", kEncodingMacKorean},
    {"big5", kEncodingMacChineseTrad},
    {"big5hkscs", kEncodingBig5Hkscs},
    {"gb2312", kEncodingMacChineseSimp},
    {"euccn", kEncodingMacChineseSimp},
    {"gbk", kEncodingGbk},
    {"gb18030", kEncodingGb18030},
};

// The codeset a locale name spells; for a name without one ("de_DE"), the
// codeset glibc gives that locale where it is installed.
std::string codesetOf(std::string_view locale) {
    // Example: "de_DE.UTF-8@euro" gives "UTF-8". Without an "@", find returns npos and substr
    // stops at the end of the name.
    const std::size_t dot = locale.find('.');
    if (dot != std::string_view::npos) {
        return std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
    }
    // With no spelled codeset the locale is loaded for LC_CTYPE. An empty name or a locale that is
    // not installed gives "", which maps to UTF-8.
    const std::string name(locale);
    const locale_t loaded =
        name.empty() ? nullptr : newlocale(LC_CTYPE_MASK, name.c_str(), nullptr);
    if (loaded == nullptr) {
        return {};
    }
    // The string nl_langinfo_l returns belongs to the loaded locale, so it is copied before
    // freelocale releases it.
    std::string codeset = nl_langinfo_l(CODESET, loaded);
    freelocale(loaded);
    return codeset;
}

std::string codesetKey(std::string_view locale) {
    const std::string codeset = codesetOf(locale);
    std::string key;
    for (char c : codeset) {
        if (c != '-' && c != '_') {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

// Bytes of the zero terminator behind converted text: one unit of the
// encoding, and four for Mac Simplified Chinese as the driver always did.
std::size_t terminatorWidth(StringEncoding encoding, const TextCodec* codec) {
    if (encoding == kEncodingMacChineseSimp) {
        return 4;
    }
    return codec == nullptr ? 1 : codec->unitWidth();
}

// Byte length of text up to its first zero unit of `width` bytes.
std::size_t terminatedLength(const void* source, std::size_t width) {
    // Steps one whole unit at a time and stops only at an aligned all-zero unit, so the source
    // must contain one. Example: width 4 over 41 00 00 00 00 00 00 00 returns 4.
    const auto* bytes = static_cast<const unsigned char*>(source);
    for (std::size_t at = 0;; at += width) {
        if (std::all_of(bytes + at, bytes + at + width, [](unsigned char b) { return b == 0; })) {
            return at;
        }
    }
}

template <typename Count>
void storeSaturated(Count* out, std::int64_t value) {
    if (out != nullptr) {
        *out = static_cast<Count>(std::min<std::int64_t>(value, std::numeric_limits<Count>::max()));
    }
}

template <typename T>
void store(T* out, T value) {
    if (out != nullptr) {
        *out = value;
    }
}

// Units of wide text for a count or SQL_NTS; a zero unit ends it early.
std::int64_t wideUnits(const SQLWCHAR* text, std::int64_t length) {
    // A null text has no units, whatever length is passed.
    if (text == nullptr) {
        return 0;
    }
    if (length == SQL_NTS) {
        return static_cast<std::int64_t>(wideLength(text));
    }
    return wideLengthBounded(text, length);
}

// Raw copy of bytes that are not valid in their encoding, leaving room for
// the terminator; for wide destinations only whole units, so that the
// zero unit behind them lies inside the buffer.
std::int64_t copyRaw(char* dest, std::size_t destSize, std::size_t termWidth,
                     std::string_view bytes, bool* truncated, std::int64_t* charsConverted,
                     std::int64_t* sourceChars) {
    // Example: destSize 10 and termWidth 4 give room 6, rounded down to 4. The zero bytes after
    // the copy come from convertEncoding's memset of the whole buffer.
    std::size_t room = destSize > termWidth ? destSize - termWidth : 0;
    room -= room % termWidth;
    const std::size_t copied = std::min(room, bytes.size());
    std::memcpy(dest, bytes.data(), copied);
    store(truncated, copied < bytes.size());
    // Here the counts are bytes, since nothing was decoded into characters.
    store(charsConverted, static_cast<std::int64_t>(copied));
    store(sourceChars, static_cast<std::int64_t>(bytes.size()));
    return static_cast<std::int64_t>(copied);
}

// Whether ASCII reads and writes as itself in `encoding`: not in every Mac
// or CJK encoding, so each is tried once and the answer kept.
bool checkKeepsAscii(StringEncoding encoding) {
    const TextCodec* codec = TextCodec::forEncoding(encoding);
    // Only one-byte-unit codecs can pass, because the test compares the text byte for byte with
    // its 16-bit units.
    if (codec == nullptr || codec->unitWidth() != 1) {
        return false;
    }
    std::string bytes;
    std::u16string units;
    // Covers 1 through 0x7E in the loop and adds 0x7F after it, since a loop that reached 0x7F
    // would have to step a plain char past 0x7F. NUL is left out.
    for (char c = 1; c < 0x7F; ++c) {
        bytes += c;
        units += static_cast<char16_t>(c);
    }
    bytes += '\x7F';
    units += u'\x7F';
    const std::optional<std::u16string> decoded = codec->decode(bytes);
    if (!decoded || *decoded != units) {
        return false;
    }
    std::string encoded(bytes.size(), '\0');
    const TextCodec::Encoded done = codec->encode(units, encoded.data(), encoded.size());
    // ASCII counts as kept only if the round trip consumed every unit, wrote exactly as many
    // bytes, and reproduced them.
    return done.units == units.size() && done.bytes == bytes.size() && encoded == bytes;
}

bool keepsAscii(StringEncoding encoding) {
    static std::mutex mutex;
    static std::map<StringEncoding, bool> known;
    const std::lock_guard lock(mutex);
    // The entry is added first and filled while the lock is still held, so each encoding is tested
    // once and concurrent callers wait for the answer.
    const auto [entry, added] = known.try_emplace(encoding, false);
    if (added) {
        entry->second = checkKeepsAscii(encoding);
    }
    return entry->second;
}

// Wide text that is all ASCII, as its bytes, when every encoding it passes
// through keeps ASCII as itself: the conversions would give the same bytes.
std::optional<std::string> unchangedAscii(const SQLWCHAR* text, std::int64_t length,
                                          std::initializer_list<StringEncoding> through) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::int64_t units = wideUnits(text, length);
    // A negative count from wideUnits sends the text down the full conversion path.
    if (units < 0) {
        return std::nullopt;
    }
    const SQLWCHAR* end = text + units;
    // SQLWCHAR may be signed, so negative units are excluded as well. Example: L"abc" through
    // Latin-1 returns "abc" without calling any codec.
    if (!std::all_of(text, end, [](SQLWCHAR c) { return c >= 0 && c < 0x80; }) ||
        !std::all_of(through.begin(), through.end(), keepsAscii)) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(units), '\0');
    std::transform(text, end, out.begin(), [](SQLWCHAR c) { return static_cast<char>(c); });
    return out;
}

std::string wideToUtf8Text(const SQLWCHAR* text, std::int64_t length, std::int64_t* outBytes) {
    return wideToEncoding(text, length, outBytes, kEncodingUtf8);
}

// Converts into a fresh buffer of `capacity` bytes and keeps what was written.
std::string convertToString(std::size_t capacity, StringEncoding destEncoding,
                            std::string_view source, StringEncoding sourceEncoding) {
    std::string out(capacity, '\0');
    const std::int64_t written = convertEncoding(
        out.data(), static_cast<std::int64_t>(out.size()), nullptr, nullptr, nullptr, destEncoding,
        source.data(), static_cast<std::int64_t>(source.size()), sourceEncoding);
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string latin1Text(const SQLWCHAR* text, std::int64_t length, std::int64_t* outBytes) {
    if (std::optional<std::string> ascii = unchangedAscii(text, length, {kEncodingIsoLatin1})) {
        store(outBytes, static_cast<std::int64_t>(ascii->size()));
        return std::move(*ascii);
    }
    const std::string utf8 = wideToUtf8Text(text, length, nullptr);
    // Goes through UTF-8 first. The capacity of four bytes per UTF-8 byte plus four covers the
    // converted text and its terminator.
    std::string latin1 =
        convertToString(4 * utf8.size() + 4, kEncodingIsoLatin1, utf8, kEncodingUtf8);
    store(outBytes, static_cast<std::int64_t>(latin1.size()));
    return latin1;
}

std::string viaText(const SQLWCHAR* text, std::int64_t length, std::int64_t* outBytes,
                    StringEncoding through) {
    if (std::optional<std::string> ascii = unchangedAscii(text, length, {through})) {
        store(outBytes, static_cast<std::int64_t>(ascii->size()));
        return std::move(*ascii);
    }
    // The text is turned into through's bytes and read back as UTF-8, so the result is UTF-8
    // holding only what through's codec carries across.
    std::string result = utf8Via(wideToUtf8Text(text, length, nullptr), through);
    store(outBytes, static_cast<std::int64_t>(result.size()));
    return result;
}

template <typename Count>
std::string viaCounted(const SQLWCHAR* text, std::int64_t length, Count* outBytes,
                       StringEncoding through) {
    std::int64_t bytes = 0;
    // The count is gathered in 64 bits and then saturated into the caller's narrower SQLSMALLINT
    // or SQLINTEGER.
    std::string out = viaText(text, length, &bytes, through);
    storeSaturated(outBytes, bytes);
    return out;
}

char16_t unitAt(const void* units, std::size_t index) {
    char16_t unit;
    // memcpy reads a unit at any alignment of the caller's buffer.
    std::memcpy(&unit, static_cast<const char*>(units) + index * sizeof unit, sizeof unit);
    return unit;
}

// One code point of 16-bit text: a joined pair, or U+FFFD for a lone half.
struct CodePoint {
    char32_t value;
    std::size_t units;
};

CodePoint codePointAt(const void* units, std::size_t count, std::size_t at) {
    const char32_t first = unitAt(units, at);
    if (first >= 0xD800 && first <= 0xDBFF && at + 1 < count) {
        const char32_t second = unitAt(units, at + 1);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, taking two units.
            return {0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 2};
        }
    }
    // A high half at the end of the text or before a non-low unit, or a lone low half, becomes
    // U+FFFD and consumes one unit.
    if (first >= 0xD800 && first <= 0xDFFF) {
        return {0xFFFD, 1};
    }
    return {first, 1};
}

// The caller supplies four bytes and a code point no higher than 0x10FFFF. Example: U+00E9 writes
// C3 A9.
std::size_t utf8Encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The character that starts UTF-8 text (its length in `units`), or nothing
// for an invalid, overlong or incomplete sequence.
std::optional<CodePoint> utf8CodePoint(std::string_view text) {
    // The text must not be empty; every caller checks that first.
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) {
        return CodePoint{lead, 1};
    }
    struct Form {
        unsigned char mask, lead;
        std::size_t length;
        char32_t least;
    };
    // Each form gives the lead-byte mask, the lead pattern under it, the sequence length, and the
    // smallest value that length may encode. A lead byte in 80 through BF or F8 through FF matches
    // no form.
    constexpr Form kForms[] = {
        {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    for (const Form& form : kForms) {
        if ((lead & form.mask) != form.lead) {
            continue;
        }
        if (text.size() < form.length) {
            return std::nullopt;
        }
        char32_t value = lead & static_cast<unsigned char>(~form.mask);
        for (std::size_t i = 1; i < form.length; ++i) {
            const auto next = static_cast<unsigned char>(text[i]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, such as C0 80 decoding to 0, as well as values above U+10FFFF
        // and surrogate halves.
        if (value < form.least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return std::nullopt;
        }
        return CodePoint{value, form.length};
    }
    return std::nullopt;
}

}  // namespace

StringEncoding codesetEncoding(std::string_view locale) {
    // Linear scan of the table. An empty or unknown codeset gives UTF-8.
    const std::string key = codesetKey(locale);
    for (const CodesetRow& row : kCodesetEncodings) {
        if (row.codeset == key) {
            return row.encoding;
        }
    }
    return kEncodingUtf8;
}

StringEncoding getPreferredLanguageEncoding() {
    return codesetEncoding(ctypeLocaleName());
}

StringEncoding encodingFromName(std::string_view name) {
    const StringEncoding language = getPreferredLanguageEncoding();
    // Only "UTF-8" and "LATIN-1", compared without regard to case, override the locale's encoding;
    // any other name gets the locale's encoding.
    if (name.empty()) {
        return language;
    }
    if (compareNoCase(name, "UTF-8") == 0) {
        return kEncodingUtf8;
    }
    if (compareNoCase(name, "LATIN-1") == 0) {
        return kEncodingIsoLatin1;
    }
    return language;
}

std::int64_t convertEncoding(void* dest, std::int64_t destSize, bool* truncated,
                             std::int64_t* charsConverted, std::int64_t* sourceChars,
                             StringEncoding destEncoding, const void* source,
                             std::int64_t sourceLength, StringEncoding sourceEncoding) {
    // Outputs are reset and the whole buffer is zeroed first, so every byte after the written text
    // is already zero, which copyRaw relies on.
    store(truncated, false);
    store(charsConverted, std::int64_t{0});
    store(sourceChars, std::int64_t{0});
    if (dest != nullptr && destSize > 0) {
        std::memset(dest, 0, static_cast<std::size_t>(destSize));
    }
    if (source == nullptr) {
        return 0;
    }
    const TextCodec* from = TextCodec::forEncoding(sourceEncoding);
    const TextCodec* to = TextCodec::forEncoding(destEncoding);
    // SQL_NTS is measured in source units, for example up to four zero bytes on a four-byte
    // boundary for UTF-32.
    if (sourceLength == SQL_NTS) {
        sourceLength = static_cast<std::int64_t>(
            terminatedLength(source, from == nullptr ? 1 : from->unitWidth()));
    }
    sourceLength = std::max<std::int64_t>(sourceLength, 0);
    // Without a buffer, the answer is the source length in bytes, not the converted length.
    if (dest == nullptr || destSize < 1) {
        return sourceLength;
    }

    const std::size_t size = static_cast<std::size_t>(destSize);
    const std::size_t termWidth = terminatorWidth(destEncoding, to);
    const std::string_view bytes(static_cast<const char*>(source),
                                 static_cast<std::size_t>(sourceLength));
    const std::optional<std::u16string> text = from == nullptr ? std::nullopt : from->decode(bytes);
    // An unknown source codec or undecodable bytes lead to a byte copy rather than a failure.
    if (!text) {
        return copyRaw(static_cast<char*>(dest), size, termWidth, bytes, truncated, charsConverted,
                       sourceChars);
    }
    // An unknown target codec writes nothing and leaves the buffer zeroed.
    if (to == nullptr) {
        return 0;
    }

    // A first encode with no destination measures the whole text, which gives sourceChars and the
    // truncation test.
    const TextCodec::Encoded whole =
        to->encode(*text, nullptr, std::numeric_limits<std::size_t>::max());
    store(sourceChars, static_cast<std::int64_t>(whole.units));
    // A text that needs exactly the room left beside the terminator counts as
    // cut as well, as callers have always been told.
    const std::size_t room = size > termWidth ? size - termWidth : 0;
    // Example: size 8, termWidth 1, whole text 7 bytes: 7 + 1 >= 8 flags a cut even though the
    // text fits.
    store(truncated, whole.bytes + termWidth >= size);
    const TextCodec::Encoded done = to->encode(*text, static_cast<char*>(dest), room);
    store(charsConverted, static_cast<std::int64_t>(done.units));
    // The terminator: zero bytes right behind the text, inside the buffer.
    std::memset(static_cast<char*>(dest) + done.bytes, 0, std::min(termWidth, size - done.bytes));
    return static_cast<std::int64_t>(done.bytes);
}

std::string wideToEncoding(const SQLWCHAR* text, std::int64_t length, std::int64_t* outBytes,
                           StringEncoding target) {
    const std::int64_t units = wideUnits(text, length);
    // The count is zeroed before the null check, so a null text reports 0 bytes.
    store(outBytes, std::int64_t{0});
    if (text == nullptr) {
        return {};
    }
    if (std::optional<std::string> ascii = unchangedAscii(text, length, {target})) {
        store(outBytes, static_cast<std::int64_t>(ascii->size()));
        return std::move(*ascii);
    }
    const std::size_t sourceBytes = static_cast<std::size_t>(units) * sizeof(SQLWCHAR);
    // For a UTF-8 target, each 4-byte UTF-32 unit needs at most 4 bytes, and the extra 4 bytes
    // hold the terminator.
    std::string out = convertToString(
        sourceBytes + 4, target, std::string_view(reinterpret_cast<const char*>(text), sourceBytes),
        kEncodingUtf32LE);
    store(outBytes, static_cast<std::int64_t>(out.size()));
    return out;
}

std::string wideToUtf8(const SQLWCHAR* text, std::int64_t length) {
    return wideToUtf8Text(text, length, nullptr);
}

std::string wideToUtf8(const SQLWCHAR* text, std::int64_t length, SQLSMALLINT* outBytes) {
    std::int64_t bytes = 0;
    std::string out = wideToUtf8Text(text, length, &bytes);
    storeSaturated(outBytes, bytes);
    return out;
}

std::string wideToUtf8(const SQLWCHAR* text, std::int64_t length, SQLINTEGER* outBytes) {
    std::int64_t bytes = 0;
    std::string out = wideToUtf8Text(text, length, &bytes);
    storeSaturated(outBytes, bytes);
    return out;
}

std::string wideToLatin1(const SQLWCHAR* text, std::int64_t length) {
    return latin1Text(text, length, nullptr);
}

std::string wideToLatin1(const SQLWCHAR* text, std::int64_t length, SQLSMALLINT* outBytes) {
    std::int64_t bytes = 0;
    std::string out = latin1Text(text, length, &bytes);
    storeSaturated(outBytes, bytes);
    return out;
}

std::string wideToLatin1(const SQLWCHAR* text, std::int64_t length, SQLINTEGER* outBytes) {
    std::int64_t bytes = 0;
    std::string out = latin1Text(text, length, &bytes);
    storeSaturated(outBytes, bytes);
    return out;
}

std::string wideToUtf8Via(const SQLWCHAR* text, std::int64_t length, SQLSMALLINT* outBytes,
                          StringEncoding through) {
    return viaCounted(text, length, outBytes, through);
}

std::string wideToUtf8Via(const SQLWCHAR* text, std::int64_t length, SQLINTEGER* outBytes,
                          StringEncoding through) {
    return viaCounted(text, length, outBytes, through);
}

std::string utf8Via(std::string_view text, StringEncoding through) {
    // UTF-8 through UTF-8 is the text itself, so no codec runs.
    if (through == kEncodingUtf8) {
        return std::string(text);
    }
    // Four bytes a UTF-8 byte and a terminator hold any 8-bit form and back.
    const std::size_t room = 4 * text.size() + 4;
    const std::string bytes = convertToString(room, through, text, kEncodingUtf8);
    // The second conversion reads through's bytes back, so the result is UTF-8 again.
    return convertToString(room, kEncodingUtf8, bytes, through);
}

std::optional<std::string> textToUtf8(std::string_view text, StringEncoding from) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // UTF-8 input is returned unchecked. ASCII input is returned as it is only when from keeps
    // ASCII.
    if (from == kEncodingUtf8 || (ascii && keepsAscii(from))) {
        return std::string(text);
    }
    const TextCodec* codec = TextCodec::forEncoding(from);
    const std::optional<std::u16string> units =
        codec == nullptr ? std::nullopt : codec->decode(text);
    if (!units) {
        return std::nullopt;
    }
    const TextCodec* utf8 = TextCodec::forEncoding(kEncodingUtf8);
    // One 16-bit unit never needs more than three UTF-8 bytes, and a surrogate pair needs four
    // from two units, so size times three is enough.
    std::string out(units->size() * 3, '\0');
    out.resize(utf8->encode(*units, out.data(), out.size()).bytes);
    return out;
}

std::string wideToUtf8Bounded(std::wstring_view wide, std::size_t limit) {
    std::string out;
    char bytes[kMostUtf8CharBytes];
    for (const wchar_t c : wide) {
        const auto point = static_cast<char32_t>(c);
        // Stops at a NUL or at a value that is no Unicode scalar, keeping what came before.
        if (c == L'\0' || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            break;
        }
        const std::size_t n = utf8Encode(point, bytes);
        // limit counts bytes, and a character that would cross it ends the text whole. Example:
        // limit 5 with "aé€": 1 + 2 = 3 bytes fit, the euro's 3 would make 6, so "aé" is returned.
        if (out.size() + n > limit) {
            break;
        }
        out.append(bytes, n);
    }
    return out;
}

std::wstring utf8ToWideBounded(std::string_view text, std::size_t limit) {
    std::wstring out;
    // Here limit counts wide characters, not bytes. An invalid sequence or a NUL ends the text.
    while (!text.empty() && out.size() < limit) {
        const std::optional<CodePoint> point = utf8CodePoint(text);
        if (!point || point->value == 0) {
            break;
        }
        out.push_back(static_cast<wchar_t>(point->value));
        text.remove_prefix(point->units);
    }
    return out;
}

std::int64_t utf8ToWide(std::string_view text, void* dest, std::int64_t destBytes) {
    return utf8ToWide(text.data(), static_cast<std::int64_t>(text.size()), dest, destBytes);
}

std::wstring utf8ToWideString(std::string_view text) {
    // A UTF-8 byte never yields more than one wide character.
    std::wstring wide(text.size() + 1, L'\0');
    utf8ToWide(text, wide.data(), static_cast<std::int64_t>(wide.size() * sizeof(wchar_t)));
    // The buffer size passed to utf8ToWide is in bytes. wcslen then trims the unused zero tail.
    wide.resize(std::wcslen(wide.c_str()));
    return wide;
}

std::int64_t utf8ToWide(const char* text, void* dest, std::int64_t destBytes) {
    return utf8ToWide(text, SQL_NTS, dest, destBytes);
}

std::int64_t utf8ToWide(const char* text, std::int64_t length, void* dest, std::int64_t destBytes) {
    std::int64_t total = 0;
    // total receives the count convertEncoding reports as source characters. It stays 0 when no
    // buffer was given, because convertEncoding returns before counting.
    convertEncoding(dest, destBytes, nullptr, nullptr, &total, kEncodingUtf32LE, text, length,
                    kEncodingUtf8);
    if (text == nullptr || (dest != nullptr && destBytes > 0)) {
        return total;
    }
    // No buffer: the caller still learns the length of the whole text.
    const std::string_view bytes(
        text, length == SQL_NTS ? std::strlen(text)
                                : static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
    const std::optional<std::u16string> decoded =
        TextCodec::forEncoding(kEncodingUtf8)->decode(bytes);
    // When the text does not decode, its byte count is returned instead.
    return static_cast<std::int64_t>(decoded ? decoded->size() : bytes.size());
}

std::optional<std::string> utf16ToUtf8(const void* text, std::int64_t length,
                                       std::int64_t* outBytes) {
    if (text == nullptr) {
        // A null text is reported as -1 bytes with no string, so the caller can tell it apart from
        // an empty one.
        store(outBytes, std::int64_t{-1});
        return std::nullopt;
    }
    std::size_t count = 0;
    if (length == SQL_NTS) {
        count = utf16Length(text);
    } else {
        // An explicit length is still cut short at the first zero unit.
        while (static_cast<std::int64_t>(count) < length && unitAt(text, count) != 0) {
            ++count;
        }
    }
    std::string out;
    out.reserve(kMostUtf8CharBytes * count + 1);
    char bytes[kMostUtf8CharBytes];
    for (std::size_t at = 0; at < count;) {
        const CodePoint cp = codePointAt(text, count, at);
        // Lone surrogate halves come out as U+FFFD, which is EF BF BD in UTF-8.
        out.append(bytes, utf8Encode(cp.value, bytes));
        at += cp.units;
    }
    store(outBytes, static_cast<std::int64_t>(out.size()));
    return out;
}

std::size_t utf16ToUtf8Buffer(const void* units, std::size_t count, char* dest,
                              std::size_t destSize) {
    // No terminator is written. With a null dest, the return is the byte count the whole text
    // would need.
    if (units == nullptr) {
        return 0;
    }
    std::size_t written = 0;
    char bytes[4];
    for (std::size_t at = 0; at < count;) {
        const CodePoint cp = codePointAt(units, count, at);
        const std::size_t length = utf8Encode(cp.value, bytes);
        if (dest != nullptr) {
            // Stop at the first character that does not fit: writing later,
            // shorter ones would leave a hole in the text.
            if (length > destSize - written) {
                // written never exceeds destSize here, so the subtraction cannot wrap.
                break;
            }
            std::memcpy(dest + written, bytes, length);
        }
        written += length;
        at += cp.units;
    }
    return written;
}

std::size_t utf32Length(const SQLWCHAR* text) {
    return wideLength(text);
}

std::size_t utf16Length(const void* text) {
    std::size_t length = 0;
    if (text != nullptr) {
        // Reads through unitAt, so the text may sit at any alignment, but it must end with a zero
        // unit.
        while (unitAt(text, length) != 0) {
            ++length;
        }
    }
    return length;
}
