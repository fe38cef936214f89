#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"

// Wide text at the driver manager is 32-bit (UTF-32, little-endian).
// Bytes of one SQLWCHAR: the driver manager's wide text is UTF-32.
inline constexpr int kWideCharBytes = 4;
static_assert(sizeof(SQLWCHAR) == kWideCharBytes, "the driver is built for 4-byte SQLWCHAR");
// The most bytes one character takes in UTF-8.
inline constexpr int kMostUtf8CharBytes = 4;

// The 8-bit encoding of a locale name's codeset ("ja_JP.SJIS" gives Shift
// JIS): UTF-8 where it names none, plain ASCII or one without a codec here.
StringEncoding codesetEncoding(std::string_view locale);

// The 8-bit encoding of the host's text: the codeset of the locale its
// environment names for character types (LC_ALL, LC_CTYPE, LANG).
StringEncoding getPreferredLanguageEncoding();

// "UTF-8" or "LATIN-1", compared without case over the given name's length
// (so "utf" is UTF-8); an empty or any other name gives the language encoding.
StringEncoding encodingFromName(std::string_view name);

// Converts `source` (bytes, or SQL_NTS for up to a zero unit of the source
// encoding) into `dest` of `destSize` bytes, which is zero-filled and always
// terminated within its size. Whole characters only; what the destination
// cannot hold becomes "?"; bytes that are not valid in the source encoding
// are copied raw. Out values (each may be null): whether the text was cut,
// characters converted and characters in the whole source, counted in
// UTF-16 units. Returns the bytes written; a null or empty destination is a
// sizing call that returns the source length.
std::int64_t convertEncoding(void* dest, std::int64_t destSize, bool* truncated,
                             std::int64_t* charsConverted, std::int64_t* sourceChars,
                             StringEncoding destEncoding, const void* source,
                             std::int64_t sourceLength, StringEncoding sourceEncoding);

// Wide text (a unit count, or SQL_NTS; a zero unit ends it early) in
// `target`; `outBytes` (may be null) receives the byte count.
std::string wideToEncoding(const SQLWCHAR* text, std::int64_t length, std::int64_t* outBytes,
                           StringEncoding target);

// Wide text as UTF-8. The byte count saturates at the width of its field.
std::string wideToUtf8(const SQLWCHAR* text, std::int64_t length);
std::string wideToUtf8(const SQLWCHAR* text, std::int64_t length, SQLSMALLINT* outBytes);
std::string wideToUtf8(const SQLWCHAR* text, std::int64_t length, SQLINTEGER* outBytes);

// Wide text as ISO Latin-1 bytes ("?" for what Latin-1 lacks).
std::string wideToLatin1(const SQLWCHAR* text, std::int64_t length);
std::string wideToLatin1(const SQLWCHAR* text, std::int64_t length, SQLSMALLINT* outBytes);
std::string wideToLatin1(const SQLWCHAR* text, std::int64_t length, SQLINTEGER* outBytes);

// Wide text as UTF-8 after a pass through the 8-bit `through` encoding:
// what that encoding cannot hold becomes "?", as where the host's own
// conversion to it had gone first.
std::string wideToUtf8Via(const SQLWCHAR* text, std::int64_t length, SQLSMALLINT* outBytes,
                          StringEncoding through);
std::string wideToUtf8Via(const SQLWCHAR* text, std::int64_t length, SQLINTEGER* outBytes,
                          StringEncoding through);
// UTF-8 text after the same pass.
std::string utf8Via(std::string_view text, StringEncoding through);

// 8-bit text of `from` as UTF-8, every byte of it (NULs included); nothing
// when it is not valid text in that encoding.
std::optional<std::string> textToUtf8(std::string_view text, StringEncoding from);

// Wide text as UTF-8, at most `limit` bytes, ending before a character
// that is no Unicode scalar value or would not fit.
std::string wideToUtf8Bounded(std::wstring_view wide, std::size_t limit);
// UTF-8 as wide text, at most `limit` characters, ending before an invalid
// or incomplete sequence.
std::wstring utf8ToWideBounded(std::string_view text, std::size_t limit);

// UTF-8 into a wide buffer of `destBytes` bytes (zero-filled, terminated by
// a zero unit within it); the whole characters that fit are converted.
// Returns the characters of the whole source in UTF-16 units, fitted or not
// (also when there is no buffer); invalid UTF-8 is copied raw and its byte
// length returned.
std::int64_t utf8ToWide(std::string_view text, void* dest, std::int64_t destBytes);
std::int64_t utf8ToWide(const char* text, void* dest, std::int64_t destBytes);
std::int64_t utf8ToWide(const char* text, std::int64_t length, void* dest, std::int64_t destBytes);
// UTF-8 as a whole wide string, sized to the text (a NUL ends it early).
std::wstring utf8ToWideString(std::string_view text);

// 16-bit wide text (units in host order, any alignment; a count or SQL_NTS,
// stopping at a zero unit) as UTF-8. Surrogate pairs are joined; a lone
// surrogate becomes U+FFFD. Null text gives nothing and an out count of -1.
std::optional<std::string> utf16ToUtf8(const void* text, std::int64_t length,
                                       std::int64_t* outBytes);

// `count` 16-bit units as UTF-8 into `dest` while whole characters fit,
// without a terminator; with a null `dest` only counts. Returns the bytes
// written (or needed).
std::size_t utf16ToUtf8Buffer(const void* units, std::size_t count, char* dest,
                              std::size_t destSize);

// Units before the zero terminator (0 for null text).
std::size_t utf32Length(const SQLWCHAR* text);
std::size_t utf16Length(const void* text);
