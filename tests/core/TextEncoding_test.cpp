/*
 * Exercises the text-encoding helpers: choosing the host encoding from locale variables, matching
 * encoding names, deriving language identifiers and preference lists, and converting between wide,
 * UTF-16, UTF-8 and other encodings. Most tests loop over a table of cases and set environment
 * variables through ScopedEnv objects that live for one row. Buffer tests pass a heap block of
 * exactly the stated size, prefilled with a marker byte, and compare the whole block, so any byte
 * the converter leaves unwritten shows up.
 */
#include <gtest/gtest.h>

#include <sql.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/TextEncoding.h"
#include "platform/PreferredLanguages.h"
#include "tests/support/ScopedEnv.h"

namespace {

// A heap block of exactly `size` bytes, filled with a marker first so that
// zero-filling is visible.
std::unique_ptr<unsigned char[]> exactBlock(std::size_t size) {
    // A zero size still allocates one byte so the pointer is a real block. The memset then writes
    // nothing, and bytesOf reads nothing.
    std::unique_ptr<unsigned char[]> block(new unsigned char[size == 0 ? 1 : size]);
    std::memset(block.get(), 0xAB, size);
    return block;
}

// Built with an explicit size so embedded zero bytes, such as terminators and zero-fill, take part
// in the comparison.
std::string bytesOf(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The host's encoding is its locale's codeset, never a Mac encoding chosen
// by language: a French or Japanese UTF-8 host is UTF-8.
TEST(TextEncoding, HostEncodingIsTheCodesetTheLocaleVariablesName) {
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        StringEncoding encoding;
    };
    // Locales with no codeset, with an ASCII codeset, or with no variable set all expect UTF-8.
    // Codeset spelling is matched loosely, as "utf8" and "iso88591" show, and a modifier after @
    // does not change the result. The last three rows set the precedence: LC_ALL over LC_CTYPE
    // over LANG, with an empty value passed over like an unset one.
    const Case cases[] = {
        {nullptr, nullptr, "C.UTF-8", kEncodingUtf8},
        {nullptr, nullptr, "fr_FR.UTF-8", kEncodingUtf8},
        {nullptr, nullptr, "ja_JP.utf8", kEncodingUtf8},
        {nullptr, nullptr, nullptr, kEncodingUtf8},
        {nullptr, nullptr, "C", kEncodingUtf8},
        {nullptr, nullptr, "POSIX", kEncodingUtf8},
        {nullptr, nullptr, "en_US", kEncodingUtf8},
        {nullptr, nullptr, "C.ANSI_X3.4-1968", kEncodingUtf8},
        {nullptr, nullptr, "de_DE.ISO-8859-15@euro", kEncodingIsoLatin9},
        {nullptr, nullptr, "fr_FR.ISO-8859-1", kEncodingIsoLatin1},
        {nullptr, nullptr, "de_DE.iso88591@euro", kEncodingIsoLatin1},
        {nullptr, nullptr, "ja_JP.SJIS", kEncodingDosJapanese},
        {nullptr, nullptr, "ja_JP.eucJP", kEncodingEucJp},
        {nullptr, nullptr, "ko_KR.EUC-KR", kEncodingMacKorean},
        {nullptr, nullptr, "zh_TW.BIG5", kEncodingMacChineseTrad},
        {nullptr, nullptr, "zh_HK.BIG5-HKSCS", kEncodingBig5Hkscs},
        {nullptr, nullptr, "zh_CN.GB2312", kEncodingMacChineseSimp},
        {nullptr, nullptr, "zh_CN.GBK", kEncodingGbk},
        {nullptr, nullptr, "zh_CN.GB18030", kEncodingGb18030},
        {nullptr, nullptr, "ru_RU.KOI8-R", kEncodingKoi8R},
        {nullptr, nullptr, "uk_UA.KOI8-U", kEncodingKoi8U},
        {nullptr, nullptr, "ru_RU.CP1251", kEncodingWindowsCyrillic},
        {nullptr, nullptr, "pl_PL.ISO-8859-2", kEncodingIsoLatin2},
        {nullptr, "fr_FR.ISO-8859-1", "ja_JP.SJIS", kEncodingIsoLatin1},
        {"C.UTF-8", "fr_FR.ISO-8859-1", "ja_JP.SJIS", kEncodingUtf8},
        {"", "", "ja_JP.SJIS", kEncodingDosJapanese},
    };
    // Held for the whole loop, so every row also shows that the language list does not pick the
    // encoding.
    const ScopedEnv language("LANGUAGE", "ja:zh_TW");
    for (const Case& c : cases) {
        // Declared in the loop body, so each object lives for one row only. A null value stands
        // for an unset variable, as the failure message prints.
        const ScopedEnv all("LC_ALL", c.lcAll);
        const ScopedEnv ctype("LC_CTYPE", c.lcCtype);
        const ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(getPreferredLanguageEncoding(), c.encoding) << (c.lang ? c.lang : "(unset)");
    }
}

TEST(TextEncoding, EncodingFromNameComparesOverTheNamesLength) {
    // Fixes the host encoding so the fallback is recognisable in every row that matches nothing.
    const ScopedEnv all("LC_ALL", "ja_JP.SJIS");
    struct Case {
        const char* name;
        StringEncoding encoding;
    };
    // Matching ignores case and runs over the given name's length only. So "utf" and "U" match
    // UTF-8 and "L" matches Latin-1, while "UTF8" differs at its fourth character and "UTF-8 " is
    // one character too long. Every unmatched name, the empty one included, gives the host
    // encoding.
    const Case cases[] = {
        {"UTF-8", kEncodingUtf8},
        {"utf-8", kEncodingUtf8},
        {"utf", kEncodingUtf8},
        {"U", kEncodingUtf8},
        {"LATIN-1", kEncodingIsoLatin1},
        {"latin", kEncodingIsoLatin1},
        {"L", kEncodingIsoLatin1},
        {"UTF8", kEncodingDosJapanese},
        {"UTF-16", kEncodingDosJapanese},
        {"LATIN1", kEncodingDosJapanese},
        {"UTF-8 ", kEncodingDosJapanese},
        {"", kEncodingDosJapanese},
        {"MacRoman", kEncodingDosJapanese},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodingFromName(c.name), c.encoding) << c.name;
    }
}

TEST(TextEncoding, LocaleNamesBecomeLanguageIdentifiers) {
    struct Case {
        const char* locale;
        const char* identifier;
    };
    // The codeset after the dot and the modifier after @ are dropped, and the underscore becomes a
    // hyphen. Chinese gains a script: Hant for TW, HK and MO, Hans for CN, SG and bare zh. C and
    // POSIX, with or without a codeset, and the empty name all give an empty identifier.
    const Case cases[] = {
        {"zh_TW.UTF-8", "zh-Hant-TW"},
        {"zh_HK", "zh-Hant-HK"},
        {"zh_MO.UTF-8", "zh-Hant-MO"},
        {"zh_CN.GB2312", "zh-Hans-CN"},
        {"zh_SG", "zh-Hans-SG"},
        {"zh", "zh-Hans"},
        {"zh-Hant-TW", "zh-Hant-TW"},
        {"de_DE@euro", "de-DE"},
        {"sr_RS@latin", "sr-RS"},
        {"en_US.UTF-8", "en-US"},
        {"fr", "fr"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageIdentifierFromLocale(c.locale), c.identifier) << c.locale;
    }
}

TEST(TextEncoding, PreferredLanguagesComeFromTheEnvironment) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> expected;
    };
    // LANGUAGE entries come first, followed by one locale, so the first row yields three
    // identifiers. Empty LANGUAGE and LC_ALL are passed over, so LC_MESSAGES beats LANG in the
    // third row. C and POSIX entries are dropped, and a repeated language is listed once.
    const Case cases[] = {
        {"fr_CA:zh_TW", nullptr, nullptr, "ja_JP.UTF-8", {"fr-CA", "zh-Hant-TW", "ja-JP"}},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", {"zh-Hant-TW"}},
        {"", "", "ru_RU", "ja_JP", {"ru-RU"}},
        {nullptr, "C.UTF-8", nullptr, "ja_JP", {}},  // LC_ALL wins and names no language
        {"C:POSIX", nullptr, nullptr, nullptr, {}},
        {"ko_KR:ko_KR", nullptr, nullptr, "ko_KR.UTF-8", {"ko-KR"}},
    };
    for (const Case& c : cases) {
        const ScopedEnv language("LANGUAGE", c.language);
        const ScopedEnv all("LC_ALL", c.lcAll);
        const ScopedEnv messages("LC_MESSAGES", c.lcMessages);
        const ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(preferredLanguages(), c.expected) << (c.language ? c.language : "(unset)");
    }
}

// written is the expected return value; truncated, converted and total are the expected
// out-parameters.
struct ConvertCase {
    const char* name;
    std::size_t destSize;
    StringEncoding destEncoding;
    std::string source;
    StringEncoding sourceEncoding;
    std::int64_t written;
    bool truncated;
    std::int64_t converted;
    std::int64_t total;
    std::string expected;  // the whole destination afterwards
};

// The ASCII rows show the terminator rule: 10 bytes keep 9 characters plus a zero, 11 bytes hold
// all 10 plus a zero yet still report truncation, and only 12 bytes clear the flag. The UTF-32
// rows keep whole four-byte units: a 10-byte buffer takes one character and a four-byte zero, with
// the last two bytes zeroed, and buffers under four bytes get only zeros.
const ConvertCase kConvertCases[] = {
    {"10 ascii into 10 bytes", 10, kEncodingUtf8, "abcdefghij", kEncodingUtf8, 9, true, 9, 10,
     std::string("abcdefghi\0", 10)},
    {"10 ascii into 11 bytes is flagged too", 11, kEncodingUtf8, "abcdefghij", kEncodingUtf8, 10,
     true, 10, 10, std::string("abcdefghij\0", 11)},
    {"10 ascii into 12 bytes", 12, kEncodingUtf8, "abcdefghij", kEncodingUtf8, 10, false, 10, 10,
     std::string("abcdefghij\0\0", 12)},
    {"euro into latin1", 4, kEncodingIsoLatin1, "\xE2\x82\xAC", kEncodingUtf8, 1, false, 1, 1,
     std::string("?\0\0\0", 4)},
    {"utf8 into utf32 whole chars only", 10, kEncodingUtf32LE, "\xC3\xA9xy", kEncodingUtf8, 4, true,
     1, 3, std::string("\xE9\0\0\0\0\0\0\0\0\0", 10)},
    {"utf32 terminator in a 1-byte buffer", 1, kEncodingUtf32LE, "ab", kEncodingUtf8, 0, true, 0, 2,
     std::string(1, '\0')},
    {"utf32 terminator in a 3-byte buffer", 3, kEncodingUtf32LE, "ab", kEncodingUtf8, 0, true, 0, 2,
     std::string(3, '\0')},
    {"utf32 exactly one char and terminator", 8, kEncodingUtf32LE, "a", kEncodingUtf8, 4, true, 1,
     1, std::string("a\0\0\0\0\0\0\0", 8)},
    {"mac chinese simp has a wide terminator", 6, kEncodingMacChineseSimp, "\xE4\xB8\xAD",
     kEncodingUtf8, 2, true, 1, 1, std::string("\xD6\xD0\0\0\0\0", 6)},
    {"invalid utf8 copied raw", 6, kEncodingUtf8,
     "\xFF\xFE"
     "A",
     kEncodingUtf8, 3, false, 3, 3,
     std::string("\xFF\xFE"
                 "A\0\0\0",
                 6)},
    {"invalid utf8 raw copy cut", 3, kEncodingUtf8,
     "\xFF\xFE"
     "A",
     kEncodingUtf8, 2, true, 2, 3, std::string("\xFF\xFE\0", 3)},
    {"raw copy into utf32 keeps a whole zero unit", 10, kEncodingUtf32LE, "\xFF\xFE\xFD\xFC\xFB",
     kEncodingUtf8, 4, true, 4, 5, std::string("\xFF\xFE\xFD\xFC\0\0\0\0\0\0", 10)},
    {"unknown source encoding copied raw", 4, kEncodingUtf8, "ab", 0x0500, 2, false, 2, 2,
     std::string("ab\0\0", 4)},
    {"utf32 source into utf8", 4, kEncodingUtf8, std::string("\x00\xF6\x01\x00", 4),
     kEncodingUtf32LE, 0, true, 0, 2, std::string(4, '\0')},
    {"utf32 pair into utf8 with room", 5, kEncodingUtf8, std::string("\x00\xF6\x01\x00", 4),
     kEncodingUtf32LE, 4, true, 2, 2, std::string("\xF0\x9F\x98\x80\0", 5)},
};

TEST(TextEncoding, ConvertEncodingStaysWithinItsDestination) {
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.name);
        auto dest = exactBlock(c.destSize);
        bool truncated = false;
        // converted and total start at -1, so an out-parameter the call never sets fails its
        // check.
        std::int64_t converted = -1;
        std::int64_t total = -1;
        const std::int64_t written =
            convertEncoding(dest.get(), static_cast<std::int64_t>(c.destSize), &truncated,
                            &converted, &total, c.destEncoding, c.source.data(),
                            static_cast<std::int64_t>(c.source.size()), c.sourceEncoding);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(truncated, c.truncated);
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(bytesOf(dest.get(), c.destSize), c.expected);
    }
}

TEST(TextEncoding, ConvertEncodingSizingAndMissingSource) {
    // Each out-parameter starts at a value the call must change, so clearing it is visible.
    bool truncated = true;
    std::int64_t converted = 7;
    std::int64_t total = 7;
    // With no destination and a size of zero, the return is the length needed, 3 for "abc". Both
    // counts report zero and truncated is cleared.
    EXPECT_EQ(convertEncoding(nullptr, 0, &truncated, &converted, &total, kEncodingUtf8, "abc",
                              SQL_NTS, kEncodingUtf8),
              3);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(converted, 0);
    EXPECT_EQ(total, 0);

    char dest[4] = {'x', 'x', 'x', 'x'};
    // A missing source with a nonzero length returns 0, accepts null out-parameters and zero-fills
    // the whole destination.
    EXPECT_EQ(convertEncoding(dest, sizeof dest, nullptr, nullptr, nullptr, kEncodingUtf8, nullptr,
                              5, kEncodingUtf8),
              0);
    EXPECT_EQ(std::string(dest, 4), std::string(4, '\0'));
}

TEST(TextEncoding, ConvertEncodingNtsCountsWholeSourceUnits) {
    const SQLWCHAR wide[] = {L'A', L'B', 0};
    char dest[8];
    std::int64_t total = 0;
    // With a UTF-32 source, SQL_NTS scans four-byte units up to the zero unit, so total is 2
    // characters, not a byte count.
    EXPECT_EQ(convertEncoding(dest, sizeof dest, nullptr, nullptr, &total, kEncodingUtf8, wide,
                              SQL_NTS, kEncodingUtf32LE),
              2);
    EXPECT_EQ(std::string(dest), "AB");
    EXPECT_EQ(total, 2);
}

TEST(TextEncoding, WideToUtf8ConvertsAndCounts) {
    struct Case {
        std::vector<SQLWCHAR> text;  // terminated
        std::int64_t length;
        std::string expected;
    };
    // The length is in units and may stop short of the zero. A zero unit inside the length still
    // ends the text, and a zero length or a negative length other than SQL_NTS gives an empty
    // result.
    const Case cases[] = {
        {{0xE9, 0}, SQL_NTS, "\xC3\xA9"},
        {{0x1F600, 0}, SQL_NTS, "\xF0\x9F\x98\x80"},
        {{L'a', L'b', L'c', 0}, 2, "ab"},
        {{L'a', 0, L'c', 0}, 3, "a"},  // a zero unit ends the text early
        {{L'a', 0}, -7, ""},
        {{L'a', 0}, 0, ""},
        {{0}, SQL_NTS, ""},
    };
    for (const Case& c : cases) {
        SQLINTEGER longCount = -1;
        SQLSMALLINT shortCount = -1;
        EXPECT_EQ(wideToUtf8(c.text.data(), c.length, &longCount), c.expected);
        EXPECT_EQ(wideToUtf8(c.text.data(), c.length, &shortCount), c.expected);
        EXPECT_EQ(longCount, static_cast<SQLINTEGER>(c.expected.size()));
        EXPECT_EQ(shortCount, static_cast<SQLSMALLINT>(c.expected.size()));
    }
    // A null text gives an empty result and a zero count.
    SQLINTEGER count = -1;
    EXPECT_EQ(wideToUtf8(nullptr, SQL_NTS, &count), "");
    EXPECT_EQ(count, 0);
}

TEST(TextEncoding, WideToUtf8ShortCountSaturates) {
    // 40000 units make 40000 bytes, more than a SQLSMALLINT holds, so the short count stops at
    // 32767 while the string stays whole.
    const std::vector<SQLWCHAR> text(40000, L'a');
    SQLSMALLINT count = 0;
    EXPECT_EQ(wideToUtf8(text.data(), static_cast<std::int64_t>(text.size()), &count).size(),
              40000u);
    EXPECT_EQ(count, 32767);
}

TEST(TextEncoding, WideToLatin1ReplacesWhatLatin1Lacks) {
    struct Case {
        std::vector<SQLWCHAR> text;
        std::string expected;
    };
    // Each character above 0xFF becomes one question mark, including the one beyond 16 bits, and
    // the count is of output bytes.
    const Case cases[] = {
        {{0x20AC, 0}, "?"},
        {{L'a', 0xE9, 0xFF, 0}, "a\xE9\xFF"},
        {{0x1F600, L'x', 0}, "?x"},
    };
    for (const Case& c : cases) {
        SQLINTEGER count = -1;
        EXPECT_EQ(wideToLatin1(c.text.data(), SQL_NTS, &count), c.expected);
        EXPECT_EQ(count, static_cast<SQLINTEGER>(c.expected.size()));
    }
}

TEST(TextEncoding, WideToUtf8ViaKeepsWhatTheEncodingHolds) {
    struct Case {
        StringEncoding through;
        std::vector<SQLWCHAR> text;
        std::string expected;
    };
    // "é日本€" and plain ASCII through UTF-8, Latin-1 and the CJK encodings.
    const std::vector<SQLWCHAR> mixed = {0xE9, 0x65E5, 0x672C, 0x20AC, 0};
    // Characters the middle encoding lacks come back as one question mark each. Through Latin-1
    // only the first of the four survives; through the Japanese encoding only the middle two
    // survive.
    const Case cases[] = {
        {kEncodingUtf8, mixed, "\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\xE2\x82\xAC"},
        {kEncodingIsoLatin1, mixed, "\xC3\xA9???"},
        {kEncodingMacJapanese, mixed, "?\xE6\x97\xA5\xE6\x9C\xAC?"},
        {kEncodingMacGreek, {0x3A9, 0x3B1, 0}, "\xCE\xA9\xCE\xB1"},
        {kEncodingMacRoman, {'S', 'E', 'L', 0}, "SEL"},
        // ASCII that Shift_JIS does not keep: the yen sign and the overline.
        {kEncodingMacJapanese, {'a', '\\', '~', 0}, "a\xC2\xA5\xE2\x80\xBE"},
    };
    for (const Case& c : cases) {
        SQLINTEGER count = -1;
        EXPECT_EQ(wideToUtf8Via(c.text.data(), SQL_NTS, &count, c.through), c.expected)
            << c.through;
        EXPECT_EQ(count, static_cast<SQLINTEGER>(c.expected.size()));
    }
}

TEST(TextEncoding, ConversionsThroughIconvRunInParallel) {
    const std::vector<SQLWCHAR> text = {0x65E5, 0x672C, 'x', 0};
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    // Four threads make 200 calls each on the same input, and every wrong result adds to the
    // atomic counter, so the expected total is zero.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (wideToUtf8Via(text.data(), SQL_NTS, static_cast<SQLINTEGER*>(nullptr),
                                  kEncodingMacJapanese) != "\xE6\x97\xA5\xE6\x9C\xACx") {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TextEncoding, Utf8ToWideFitsWholeCharactersAndCountsTheWholeText) {
    struct Case {
        const char* name;
        std::string source;
        std::size_t destBytes;
        std::int64_t result;
        std::vector<SQLWCHAR> units;  // the whole buffer afterwards, in units
    };
    // The result is the whole text's length, whatever the room. A 12-byte buffer holds three
    // units, so the cut row keeps two characters and a zero yet returns 5. The four-byte character
    // counts two in the result but fills one unit, so a one-unit buffer keeps only the zero.
    const Case cases[] = {
        {"fits", "h\xC3\xA9", 12, 2, {L'h', 0xE9, 0}},
        {"cut to what fits beside the terminator", "h\xC3\xA9llo", 12, 5, {L'h', 0xE9, 0}},
        {"pair counts two", "\xF0\x9F\x98\x80", 8, 2, {0x1F600, 0}},
        {"pair does not fit", "\xF0\x9F\x98\x80", 4, 2, {0}},
        {"invalid copied raw", "ab\xFF", 12, 3, {static_cast<SQLWCHAR>(0x00FF6261), 0, 0}},
        {"empty", "", 4, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = exactBlock(c.destBytes);
        EXPECT_EQ(utf8ToWide(c.source, dest.get(), static_cast<std::int64_t>(c.destBytes)),
                  c.result);
        // Reads the block back unit by unit, so a unit left unwritten keeps the marker and fails
        // the match.
        std::vector<SQLWCHAR> units(c.destBytes / sizeof(SQLWCHAR));
        std::memcpy(units.data(), dest.get(), units.size() * sizeof(SQLWCHAR));
        EXPECT_EQ(units, c.units);
    }
}

TEST(TextEncoding, Utf8ToWideFormsAgreeAndSizeWithoutABuffer) {
    SQLWCHAR buffer[8];
    // The string, pointer-and-length and SQL_NTS forms agree; a length of 3 on "abcdef" converts
    // only the first three characters.
    EXPECT_EQ(utf8ToWide("abc", buffer, sizeof buffer), 3);
    EXPECT_EQ(utf8ToWide("abcdef", 3, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    EXPECT_EQ(utf8ToWide("abc", SQL_NTS, buffer, sizeof buffer), 3);
    // Without a buffer the caller still learns the whole length.
    EXPECT_EQ(utf8ToWide("h\xC3\xA9llo", nullptr, 0), 5);
    // Without a buffer, an invalid byte still counts toward the length, giving 3 for three bytes.
    EXPECT_EQ(utf8ToWide("ab\xFF", nullptr, 0), 3);
    // A null source returns 0 and still writes a zero into the first unit.
    EXPECT_EQ(utf8ToWide(static_cast<const char*>(nullptr), buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST(TextEncoding, Utf16ToUtf8EncodesUnits) {
    struct Case {
        std::vector<char16_t> units;  // terminated
        std::int64_t length;
        std::string expected;
    };
    // A surrogate pair becomes one four-byte sequence, and a lone half of either kind becomes a
    // replacement character. So every row succeeds, and each count equals the output's byte
    // length.
    const Case cases[] = {
        {{0x8A9E, 0}, SQL_NTS, "\xE8\xAA\x9E"},
        {{0x00E9, 0}, SQL_NTS, "\xC3\xA9"},
        {{0}, SQL_NTS, ""},
        {{u'a', u'b', u'c', 0}, 2, "ab"},
        {{u'a', 0, u'c', 0}, 3, "a"},
        {{0xD83D, 0xDE00, 0}, SQL_NTS, "\xF0\x9F\x98\x80"},  // a pair is one character
        {{0xD800, u'x', 0},
         SQL_NTS,
         "\xEF\xBF\xBD"
         "x"},  // a lone half is replaced
        {{0xDE00, 0}, SQL_NTS, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::int64_t count = -5;
        const std::optional<std::string> out = utf16ToUtf8(c.units.data(), c.length, &count);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, c.expected);
        EXPECT_EQ(count, static_cast<std::int64_t>(c.expected.size()));
    }
    std::int64_t count = 0;
    // Only a null input fails: no value is returned, and the count is set to -1.
    EXPECT_FALSE(utf16ToUtf8(nullptr, SQL_NTS, &count).has_value());
    EXPECT_EQ(count, -1);
}

TEST(TextEncoding, Utf16ToUtf8ReadsUnalignedUnits) {
    // Conversion starts at bytes + 1, an odd address, so the units are read without char16_t
    // alignment.
    const unsigned char bytes[] = {0, 0xE9, 0x00, 0x41, 0x00, 0, 0};
    std::int64_t count = 0;
    EXPECT_EQ(utf16ToUtf8(bytes + 1, SQL_NTS, &count), std::optional<std::string>("\xC3\xA9"
                                                                                  "A"));
}

TEST(TextEncoding, Utf16ToUtf8BufferStopsAtTheFirstCharacterThatDoesNotFit) {
    const char16_t units[] = {u'a', 0x20AC, 0xD83D, 0xDE00, u'b'};
    struct Case {
        std::size_t destSize;
        std::string expected;
    };
    // The whole text needs 9 bytes, and each size keeps whole characters only. Size 8 drops the
    // last character; size 5 fits the first two (1 + 3 bytes) but not the four-byte pair; size 3
    // keeps just the first.
    const Case cases[] = {{10,
                           "a\xE2\x82\xAC\xF0\x9F\x98\x80"
                           "b"},
                          {8, "a\xE2\x82\xAC\xF0\x9F\x98\x80"},
                          {5, "a\xE2\x82\xAC"},
                          {3, "a"},
                          {0, ""}};
    EXPECT_EQ(utf16ToUtf8Buffer(units, 5, nullptr, 0), 9u);
    for (const Case& c : cases) {
        auto dest = exactBlock(c.destSize);
        const std::size_t written =
            utf16ToUtf8Buffer(units, 5, reinterpret_cast<char*>(dest.get()), c.destSize);
        EXPECT_EQ(bytesOf(dest.get(), written), c.expected) << c.destSize;
    }
}

// The installer's text: UTF-8 both ways in any locale, cut at whole
// characters, at a zero and before what is not text.
TEST(TextEncoding, BoundedConversionsStopAtEachLimit) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::wstring wide;  // of the text, within limit characters
        std::size_t bytes;  // of that text back, within as many bytes
    };
    // limit counts characters toward the wide text and bytes back toward UTF-8. The "character
    // limit" row keeps two characters, but back within 2 bytes only the first fits, since the
    // second takes two more. A cut, invalid, overlong or surrogate sequence, or a zero byte, ends
    // the text at that point.
    const Case cases[] = {
        {"all", "a\xC3\xA9\xE2\x82\xAC", 10, L"a\u00E9\u20AC", 6},
        {"character limit", "a\xC3\xA9\xE2\x82\xAC", 2, L"a\u00E9", 1},
        {"cut character", "a\xC3\xA9\xE2\x82", 10, L"a\u00E9", 3},
        {"invalid sequence",
         "a\xFF"
         "b",
         10, L"a", 1},
        {"overlong form", "a\xC0\xAF", 10, L"a", 1},
        {"surrogate", "a\xED\xA0\x80", 10, L"a", 1},
        {"zero character", std::string("a\0b", 3), 10, L"a", 1},
        {"four bytes", "\xF0\x9F\x98\x80", 1, L"\U0001F600", 0},
        {"nothing wanted", "abc", 0, L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToWideBounded(c.text, c.limit), c.wide);
        // Converts the expected wide text rather than the result, so each direction is checked on
        // its own.
        EXPECT_EQ(wideToUtf8Bounded(c.wide, c.limit).size(), c.bytes);
    }
    // A lone high surrogate ends the UTF-8 output, so "y" is lost even with room left.
    EXPECT_EQ(wideToUtf8Bounded(std::wstring{L'x', static_cast<wchar_t>(0xD800), L'y'}, 9), "x");
}

}  // namespace
